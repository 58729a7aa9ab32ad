#include "session_timer.h"

#include <climits>
#include <loop_watch.h>

namespace
{

// The loop counts milliseconds in an int; a longer time-out (callers choose
// theirs at login) would wrap negative and expire the session at once, so
// it is held to the longest the loop and remaining() can count.
constexpr int longest_timeout_s = (INT_MAX - 999) / 1000;

class loop_timer : public rpc_session_timer
{
      public:
	loop_timer(rpc_session_store &store, std::string id) : store_(store), id_(std::move(id)) {}

	void restart(int seconds) override
	{
		if (seconds > longest_timeout_s)
			seconds = longest_timeout_s;
		timer_.set(seconds * 1000);
	}
	int remaining() const override
	{
		int64_t ms = timer_.remaining();
		return ms < 0 ? 0 : int((ms + 999) / 1000);
	}

      private:
	// Destroying the session frees this timer; the loop has already
	// disarmed it and does not touch it after the callback.
	void expire()
	{
		store_.destroy(id_);
	}

	rpc_session_store &store_;
	std::string id_;
	timer_watch<loop_timer> timer_{this, &loop_timer::expire};
};

} // namespace

std::unique_ptr<rpc_session_timer> rpc_session_loop_timer(rpc_session_store &store, const std::string &id)
{
	return std::make_unique<loop_timer>(store, id);
}
