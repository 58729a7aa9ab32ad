// The physical bound: the same exchange straight over a UNIX socket pair
// between two processes, with no daemon in between.
#pragma once

#include "procs.h"

namespace bench
{

// Each caller forks its own echo partner; messages are `bytes` long, the
// size of a bus call of the same echo.
caller_setup direct_caller(size_t bytes);

} // namespace bench
