// The monotonic clock, the one time base of time-outs, deadlines and
// durations: it never jumps when the wall clock is set, so a deadline
// taken from it cannot pass early or late because of an adjustment.
#pragma once

#include <stdint.h>
#include <sys/time.h>
#include <time.h>

static inline struct timespec monotonic_now(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts;
}

// Milliseconds and microseconds since an arbitrary fixed point (the boot).
static inline int64_t monotonic_ms(void)
{
	struct timespec ts = monotonic_now();
	return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static inline int64_t monotonic_us(void)
{
	struct timespec ts = monotonic_now();
	return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

// The same instant as a timeval, the form of the loop's timer expiries.
static inline struct timeval monotonic_timeval(void)
{
	struct timespec ts = monotonic_now();
	struct timeval tv;
	tv.tv_sec = ts.tv_sec;
	tv.tv_usec = (suseconds_t)(ts.tv_nsec / 1000);
	return tv;
}
