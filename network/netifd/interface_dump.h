// The reply of `network.interface` `dump`: one table per configured
// interface, in the configuration's name order, with the kernel's state of
// its device.
#pragma once

#include <cstdint>
#include <vector>

#include "blob.h"
#include "interface_config.h"
#include "kernel_snapshot.h"
#include "uptime_tracker.h"

// Appends {"interface": [...]} to `b`. `now` is the monotonic time in
// seconds, for the uptimes. Returns 0 or a negative errno (out of memory).
int build_interface_dump(blob_buf *b, const std::vector<interface_config> &configs, const kernel_snapshot &kernel,
                         uptime_tracker &uptimes, int64_t now);
