// Since when each interface has been seen up. Without a state machine of
// its own the manager learns an interface is up when a dump finds it so;
// its uptime counts from that first sighting and restarts after it is seen
// down.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class uptime_tracker
{
      public:
	// Records the state seen at `now` (seconds); returns the uptime.
	int64_t seen(const std::string &name, bool up, int64_t now);

      private:
	std::map<std::string, int64_t> since_;
};
