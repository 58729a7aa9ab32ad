#include "acl_scope.h"

#include "glob_match.h"

std::string rpc_acl_literal_prefix(const std::string &pattern)
{
	return pattern.substr(0, pattern.find_first_of("*?["));
}

bool rpc_acl_scope::add(const std::string &object, const std::string &function)
{
	std::string prefix = rpc_acl_literal_prefix(object);
	auto [first, last] = entries_.equal_range(prefix);
	for (auto it = first; it != last; ++it)
		if (it->second.object == object && it->second.function == function)
			return false;
	entries_.emplace(std::move(prefix), rpc_acl_entry{object, function});
	return true;
}

bool rpc_acl_scope::remove(const std::string &object, const std::string &function)
{
	auto [first, last] = entries_.equal_range(rpc_acl_literal_prefix(object));
	for (auto it = first; it != last; ++it) {
		if (it->second.object == object && it->second.function == function) {
			entries_.erase(it);
			return true;
		}
	}
	return false;
}

static size_t shared_length(const std::string &a, const std::string &b)
{
	size_t n = 0;
	while (n < a.size() && n < b.size() && a[n] == b[n])
		n++;
	return n;
}

bool rpc_acl_scope::matches(const std::string &object, const std::string &function) const
{
	auto it = entries_.upper_bound(object);
	while (it != entries_.begin()) {
		--it;
		const std::string &prefix = it->first;
		if (object.compare(0, prefix.size(), prefix) == 0) {
			const rpc_acl_entry &e = it->second;
			if (rpc_glob_match(e.object.c_str(), object.c_str()) &&
			    rpc_glob_match(e.function.c_str(), function.c_str()))
				return true;
			continue;
		}
		// This prefix sorts before the object and leaves it after `shared`
		// characters; every prefix of the object still unvisited is at most
		// that long, so none lies between here and the shared part.
		size_t shared = shared_length(prefix, object);
		it = entries_.upper_bound(object.substr(0, shared));
	}
	return false;
}
