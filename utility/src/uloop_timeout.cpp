// One-shot timers, kept in a radix heap so that arming, cancelling and
// dispatching stay cheap however many timers there are and in whatever
// order their expiries come.
//
// A timer's key is its expiry in microseconds. `base` is a lower bound of
// every key, raised as timers are taken out. Bucket 0 holds keys equal to
// base; the others are indexed by the highest 8-bit digit in which a key
// differs from base and by the key's value of that digit, which orders the
// buckets the way their keys are ordered. Finding the next timer empties
// the first non-empty bucket into lower ones around its smallest key, so a
// timer moves at most once per digit of its distance from base. Buckets are
// the timers' own list nodes, appended at the tail, so timers with equal
// expiry leave in the order they were armed, and cancelling is an unlink.
// Keys below base (a timer armed at an explicit time already past while
// others wait) sit in a small sorted list of their own.
#include "uloop_internal.h"

using namespace uloop_internal;

namespace
{

constexpr int digit_bits = 8;
constexpr int digits = 64 / digit_bits;
constexpr int radix = 1 << digit_bits;
constexpr int bucket_count = 1 + digits * radix;
constexpr int bitmap_words = (bucket_count + 63) / 64;

struct radix_heap {
	list_head buckets[bucket_count];
	uint64_t bucket_min[bucket_count]; // lower bound of the keys in each bucket
	uint64_t occupied[bitmap_words] = {};
	list_head overdue; // keys below base, sorted
	uint64_t base = 0;
	size_t size = 0;

	radix_heap()
	{
		for (int i = 0; i < bucket_count; i++) {
			INIT_LIST_HEAD(&buckets[i]);
			bucket_min[i] = UINT64_MAX;
		}
		INIT_LIST_HEAD(&overdue);
	}
};

radix_heap heap;

uint64_t key_of(const timeval &tv)
{
	int64_t us = (int64_t)tv.tv_sec * 1000000 + tv.tv_usec;
	return us < 0 ? 0 : (uint64_t)us;
}

uint64_t key_of(const uloop_timeout *t)
{
	return key_of(t->time);
}

int bucket_of(uint64_t key)
{
	uint64_t diff = key ^ heap.base;
	if (!diff)
		return 0;
	int digit_pos = (63 - __builtin_clzll(diff)) / digit_bits;
	int digit = (int)((key >> (digit_pos * digit_bits)) & (radix - 1));
	return 1 + digit_pos * radix + digit;
}

void put_in_bucket(uloop_timeout *t, uint64_t key)
{
	int b = bucket_of(key);
	list_add_tail(&t->list, &heap.buckets[b]);
	heap.occupied[b / 64] |= 1ull << (b % 64);
	if (key < heap.bucket_min[b])
		heap.bucket_min[b] = key;
}

void mark_empty(int b)
{
	heap.occupied[b / 64] &= ~(1ull << (b % 64));
	heap.bucket_min[b] = UINT64_MAX;
}

int first_occupied()
{
	for (int w = 0; w < bitmap_words; w++) {
		if (heap.occupied[w])
			return w * 64 + __builtin_ctzll(heap.occupied[w]);
	}
	return -1;
}

void insert_overdue(uloop_timeout *t)
{
	uint64_t key = key_of(t);
	list_head *p = heap.overdue.prev;
	while (p != &heap.overdue && key_of(container_of(p, uloop_timeout, list)) > key)
		p = p->prev;
	list_add(&t->list, p);
}

void insert(uloop_timeout *t)
{
	uint64_t key = key_of(t);
	// An empty heap may start again from the bottom, so that no key
	// counts as overdue.
	if (heap.size == 0)
		heap.base = 0;
	heap.size++;
	if (key < heap.base)
		insert_overdue(t);
	else
		put_in_bucket(t, key);
}

void remove(uloop_timeout *t)
{
	// The only member of a bucket has the bucket head on both sides.
	list_head *neighbour = t->list.next;
	if (neighbour == t->list.prev && neighbour >= heap.buckets && neighbour < heap.buckets + bucket_count)
		mark_empty((int)(neighbour - heap.buckets));
	list_del(&t->list);
	heap.size--;
	t->pending = false;
}

// Deals the timers of bucket b out into lower buckets around their smallest key.
void redistribute(int b)
{
	heap.base = heap.bucket_min[b];
	list_head moving;
	moving.next = heap.buckets[b].next;
	moving.prev = heap.buckets[b].prev;
	moving.next->prev = &moving;
	moving.prev->next = &moving;
	INIT_LIST_HEAD(&heap.buckets[b]);
	mark_empty(b);
	while (!list_empty(&moving)) {
		uloop_timeout *m = list_first_entry(&moving, uloop_timeout, list);
		list_del(&m->list);
		put_in_bucket(m, key_of(m));
	}
}

// The earliest timer, or NULL.
uloop_timeout *peek()
{
	if (!list_empty(&heap.overdue))
		return list_first_entry(&heap.overdue, uloop_timeout, list);
	// A bucket's minimum may be stale after a cancel, so that no key equals
	// the new base; the next bucket in order is dealt out then.
	while (list_empty(&heap.buckets[0])) {
		int b = first_occupied();
		if (b < 0)
			return nullptr;
		redistribute(b);
	}
	return list_first_entry(&heap.buckets[0], uloop_timeout, list);
}

} // namespace

int uloop_timeout_add(uloop_timeout *t)
{
	if (t->pending)
		return -1;
	insert(t);
	t->pending = true;
	return 0;
}

int uloop_timeout_set(uloop_timeout *t, int msecs)
{
	if (t->pending)
		remove(t);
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
	remove(t);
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

namespace uloop_internal
{

void run_due_timers(const timeval &at)
{
	while (uloop_timeout *t = peek()) {
		if (key_of(t) > key_of(at))
			break;
		// Disarmed before the callback, which may re-arm or free it.
		remove(t);
		if (t->cb)
			t->cb(t);
		if (uloop_cancelled)
			break;
	}
}

int next_timer_ms(const timeval &at)
{
	uloop_timeout *t = peek();
	if (!t)
		return -1;
	int64_t us = ((int64_t)t->time.tv_sec - at.tv_sec) * 1000000 + ((int64_t)t->time.tv_usec - at.tv_usec);
	if (us <= 0)
		return 0;
	// Rounded up, so that the wait does not end just before the expiry.
	int64_t ms = (us + 999) / 1000;
	return ms > INT32_MAX ? INT32_MAX : (int)ms;
}

void drop_all_timers()
{
	while (uloop_timeout *t = peek())
		remove(t);
}

} // namespace uloop_internal
