// One-shot timers. Armed timers form a list sorted by expiry (equal
// expiries in the order they were armed); an ordered index beside the list
// finds a new timer's place in logarithmic time, so arming many timers with
// mixed delays stays cheap.
#include "uloop_internal.h"

#include <new>
#include <set>
#include <utility>

using namespace uloop_internal;

namespace {

bool earlier(const timeval &a, const timeval &b)
{
	return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_usec < b.tv_usec);
}

// Key: expiry, then arming order, so that the index order is the list order.
struct index_key {
	timeval time;
	uint64_t seq;
	uloop_timeout *t;
};

struct key_less {
	bool operator()(const index_key &a, const index_key &b) const
	{
		if (earlier(a.time, b.time))
			return true;
		if (earlier(b.time, a.time))
			return false;
		return a.seq < b.seq;
	}
};

struct timer_index {
	std::set<index_key, key_less> keys;
	// The sequence number of each armed timer, to find its key again.
	std::set<std::pair<uloop_timeout *, uint64_t>> seqs;
	uint64_t next_seq = 0;
};

timer_index &index()
{
	static timer_index *idx = new timer_index; // outlives static destructors
	return *idx;
}

uint64_t seq_of(uloop_timeout *t)
{
	auto &seqs = index().seqs;
	auto it = seqs.lower_bound({t, 0});
	return it != seqs.end() && it->first == t ? it->second : 0;
}

void unlink(uloop_timeout *t)
{
	timer_index &idx = index();
	uint64_t seq = seq_of(t);
	idx.keys.erase(index_key{t->time, seq, t});
	idx.seqs.erase({t, seq});
	list_del(&t->list);
	t->pending = false;
}

} // namespace

int uloop_timeout_add(uloop_timeout *t)
{
	if (t->pending)
		return -1;
	timer_index &idx = index();
	uint64_t seq = ++idx.next_seq;
	try {
		auto pos = idx.keys.insert(index_key{t->time, seq, t}).first;
		idx.seqs.insert({t, seq});
		auto after = std::next(pos);
		list_head *before = after == idx.keys.end() ? &loop.timeouts : &after->t->list;
		list_add_tail(&t->list, before);
	} catch (const std::bad_alloc &) {
		idx.keys.erase(index_key{t->time, seq, t});
		return -1;
	}
	t->pending = true;
	return 0;
}

int uloop_timeout_set(uloop_timeout *t, int msecs)
{
	if (t->pending)
		unlink(t);
	if (msecs < 0)
		msecs = 0;
	timeval at = now();
	at.tv_sec += msecs / 1000;
	at.tv_usec += (msecs % 1000) * 1000;
	if (at.tv_usec >= 1000000) {
		at.tv_sec++;
		at.tv_usec -= 1000000;
	}
	t->time = at;
	return uloop_timeout_add(t);
}

int uloop_timeout_cancel(uloop_timeout *t)
{
	if (!t->pending)
		return -1;
	unlink(t);
	return 0;
}

int64_t uloop_timeout_remaining64(uloop_timeout *t)
{
	if (!t->pending)
		return -1;
	int64_t ms = diff_ms(t->time, now());
	return ms < 0 ? 0 : ms;
}

int uloop_timeout_remaining(uloop_timeout *t)
{
	int64_t ms = uloop_timeout_remaining64(t);
	return ms > INT32_MAX ? INT32_MAX : (int)ms;
}

namespace uloop_internal {

void run_due_timers(const timeval &at)
{
	while (!list_empty(&loop.timeouts)) {
		uloop_timeout *t = list_first_entry(&loop.timeouts, uloop_timeout, list);
		if (earlier(at, t->time))
			break;
		// Disarmed before the callback, which may re-arm or free it.
		unlink(t);
		if (t->cb)
			t->cb(t);
		if (uloop_cancelled)
			break;
	}
}

int next_timer_ms(const timeval &at)
{
	if (list_empty(&loop.timeouts))
		return -1;
	uloop_timeout *t = list_first_entry(&loop.timeouts, uloop_timeout, list);
	int64_t us = ((int64_t)t->time.tv_sec - at.tv_sec) * 1000000 + ((int64_t)t->time.tv_usec - at.tv_usec);
	if (us <= 0)
		return 0;
	// Rounded up, so that the wait does not end just before the expiry.
	int64_t ms = (us + 999) / 1000;
	return ms > INT32_MAX ? INT32_MAX : (int)ms;
}

void drop_all_timers()
{
	while (!list_empty(&loop.timeouts))
		unlink(list_first_entry(&loop.timeouts, uloop_timeout, list));
	index().keys.clear();
	index().seqs.clear();
}

} // namespace uloop_internal
