/*
 * Stores a start time for each interface last seen up and subtracts it from `now`.
 */
#include "uptime_tracker.h"

int64_t uptime_tracker::seen(const std::string &name, bool up, int64_t now)
{
	if (!up) {
		since_.erase(name);
		return 0;
	}
	// try_emplace keeps an existing start time, so repeated sightings do not reset it.
	auto it = since_.try_emplace(name, now).first;
	return now - it->second;
}
