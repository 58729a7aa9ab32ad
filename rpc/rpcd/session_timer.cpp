#include "session_timer.h"

#include <climits>
#include <uloop.h>

namespace
{

// The loop counts milliseconds in an int; a longer time-out (callers choose
// theirs at login) would wrap negative and expire the session at once, so
// it is held to the longest the loop and remaining() can count.
constexpr int longest_timeout_s = (INT_MAX - 999) / 1000;

class loop_timer;

// The loop record comes first so that the callback finds its owner.
struct timer_record {
	uloop_timeout timeout{};
	loop_timer *owner = nullptr;
};

class loop_timer : public rpc_session_timer
{
      public:
	loop_timer(rpc_session_store &store, std::string id) : store_(store), id_(std::move(id))
	{
		record_.owner = this;
		record_.timeout.cb = expire;
	}
	~loop_timer() override
	{
		uloop_timeout_cancel(&record_.timeout);
	}

	void restart(int seconds) override
	{
		if (seconds > longest_timeout_s)
			seconds = longest_timeout_s;
		uloop_timeout_set(&record_.timeout, seconds * 1000);
	}
	int remaining() const override
	{
		int ms = uloop_timeout_remaining(const_cast<uloop_timeout *>(&record_.timeout));
		return ms < 0 ? 0 : (ms + 999) / 1000;
	}

      private:
	// Destroying the session frees this timer; the loop has already
	// disarmed the record and does not touch it after the callback.
	static void expire(uloop_timeout *t)
	{
		loop_timer *self = reinterpret_cast<timer_record *>(t)->owner;
		self->store_.destroy(self->id_);
	}

	rpc_session_store &store_;
	std::string id_;
	timer_record record_;
};

} // namespace

std::unique_ptr<rpc_session_timer> rpc_session_loop_timer(rpc_session_store &store, const std::string &id)
{
	return std::make_unique<loop_timer>(store, id);
}
