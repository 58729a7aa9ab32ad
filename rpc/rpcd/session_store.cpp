#include "session_store.h"

#include "session_id.h"

#include <cerrno>

rpc_session_store::rpc_session_store(timer_factory timers) : timers_(std::move(timers))
{
	auto s = std::make_unique<rpc_session>();
	s->id = rpc_null_session_id;
	null_ = s.get();
	sessions_.emplace(s->id, std::move(s));
}

rpc_session *rpc_session_store::insert(const std::string &id, int timeout)
{
	auto s = std::make_unique<rpc_session>();
	s->id = id;
	s->timeout = timeout;
	if (timeout > 0 && timers_)
		s->timer = timers_(id);
	rpc_session *raw = s.get();
	sessions_.emplace(id, std::move(s));
	touch(*raw);
	for (auto &cb : create_cbs_)
		cb(id);
	return raw;
}

rpc_session *rpc_session_store::create(int timeout, int *error)
{
	std::string id;
	// A clash among 2^128 ids means a broken generator, not bad luck; a few
	// draws are enough to tell the two apart.
	for (int attempt = 0; attempt < 4; attempt++) {
		if (int rc = rpc_session_id_generate(id); rc < 0) {
			if (error)
				*error = rc;
			return nullptr;
		}
		if (!sessions_.count(id))
			return insert(id, timeout);
	}
	if (error)
		*error = -EAGAIN;
	return nullptr;
}

rpc_session *rpc_session_store::adopt(const std::string &id, int timeout)
{
	if (!rpc_session_id_valid(id.c_str()) || sessions_.count(id))
		return nullptr;
	return insert(id, timeout);
}

void rpc_session_store::touch(rpc_session &s)
{
	if (s.timer)
		s.timer->restart(s.timeout);
}

rpc_session *rpc_session_store::find(const std::string &id)
{
	auto it = sessions_.find(id);
	if (it == sessions_.end())
		return nullptr;
	touch(*it->second);
	return it->second.get();
}

bool rpc_session_store::destroy(const std::string &id)
{
	auto it = sessions_.find(id);
	if (it == sessions_.end() || it->second.get() == null_)
		return false;
	for (auto &cb : destroy_cbs_)
		cb(id);
	// The timer that fired may be the one being released here; the timer
	// implementation must not touch itself after calling destroy.
	sessions_.erase(it);
	return true;
}

bool rpc_session_store::access(const std::string &id, const std::string &scope, const std::string &object,
                               const std::string &function)
{
	rpc_session *s = find(id);
	return s && s->allows(scope, object, function);
}
