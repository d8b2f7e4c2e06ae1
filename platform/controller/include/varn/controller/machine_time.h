// The machine's own time, for backends whose controller keeps no clock of
// its own (the no-controller backend, the simulated controller).
#pragma once

#include <cstdint>

#include "varn/controller/backend.h"

namespace varn::controller {

// Milliseconds from the machine's monotonic clock; wraps after 2^32.
VARN_CONTROLLER_API uint32_t machineTickMs();
// Blocks the calling thread for at least ms milliseconds; 0 yields once.
VARN_CONTROLLER_API void machineSleepMs(uint32_t ms);

}  // namespace varn::controller
