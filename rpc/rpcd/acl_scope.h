// The access-control entries of one scope of one session, indexed by the
// literal prefix of their object pattern (the text before the first "*",
// "?" or "["). A check walks the entries whose prefix sorts at or before the
// object, nearest first; an entry whose prefix is not a prefix of the object
// tells how much of the object it shares, and the walk jumps straight to the
// entries no longer than that shared part, so a check costs about one step
// per matching prefix length rather than one per entry.
#pragma once

#include <map>
#include <string>

struct rpc_acl_entry {
	std::string object;
	std::string function;
};

class rpc_acl_scope
{
      public:
	// False when the pair was already there.
	bool add(const std::string &object, const std::string &function);
	// False when the pair was not there.
	bool remove(const std::string &object, const std::string &function);
	bool matches(const std::string &object, const std::string &function) const;
	bool empty() const
	{
		return entries_.empty();
	}
	size_t size() const
	{
		return entries_.size();
	}

	template <typename F>
	void for_each(F &&f) const
	{
		for (auto &[prefix, entry] : entries_)
			f(entry);
	}

      private:
	std::multimap<std::string, rpc_acl_entry> entries_;
};

std::string rpc_acl_literal_prefix(const std::string &pattern);
