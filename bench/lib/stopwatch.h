#pragma once
// The benchmarks' one clock: seconds on the monotonic clock, at its full
// resolution, so that a stretch timed across a wall-clock adjustment is
// still the time it took.

#include "mono_clock.h"

namespace bench
{

inline double now_seconds()
{
	timespec ts = monotonic_now();
	return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

inline double seconds_since(double start)
{
	return now_seconds() - start;
}

} // namespace bench
