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

namespace bench
{

// The same exchange through a bare relay process (epoll, read, write, no
// parsing): what any daemon in the middle costs before it does anything.
caller_setup relay_caller(size_t bytes);

} // namespace bench
