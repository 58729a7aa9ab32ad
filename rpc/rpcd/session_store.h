// All sessions of the daemon, by id. The null session (32 zeros) exists from
// construction on, never expires and cannot be destroyed. Looking a session
// up by id restarts its expiry timer; an expired session is destroyed like
// one destroyed on request, and the destroy callbacks run for both.
#pragma once

#include "session.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class rpc_session_store
{
      public:
	using timer_factory = std::function<std::unique_ptr<rpc_session_timer>(const std::string &id)>;
	using session_callback = std::function<void(const std::string &id)>;

	explicit rpc_session_store(timer_factory timers);

	// A new session with a fresh id, or nullptr (with `error` set to a
	// negative errno) when no id could be drawn.
	rpc_session *create(int timeout, int *error = nullptr);
	// Adds a session with a given id (restoring saved sessions). nullptr
	// when the id is taken or malformed.
	rpc_session *adopt(const std::string &id, int timeout);
	// Finds the session and restarts its timer; nullptr when unknown.
	rpc_session *find(const std::string &id);
	rpc_session &null_session()
	{
		return *null_;
	}
	// False for an unknown id and for the null session.
	bool destroy(const std::string &id);

	bool access(const std::string &id, const std::string &scope, const std::string &object,
	            const std::string &function);

	void on_create(session_callback cb)
	{
		create_cbs_.push_back(std::move(cb));
	}
	void on_destroy(session_callback cb)
	{
		destroy_cbs_.push_back(std::move(cb));
	}

	template <typename F>
	void for_each(F &&f) const
	{
		for (auto &[id, s] : sessions_)
			f(*s);
	}
	size_t size() const
	{
		return sessions_.size();
	}

      private:
	rpc_session *insert(const std::string &id, int timeout);
	void touch(rpc_session &s);

	timer_factory timers_;
	std::map<std::string, std::unique_ptr<rpc_session>> sessions_;
	rpc_session *null_ = nullptr;
	std::vector<session_callback> create_cbs_;
	std::vector<session_callback> destroy_cbs_;
};
