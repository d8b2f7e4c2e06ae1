// Opening and closing the driver: settings, ports, slot scan, board start-up.
#pragma once

#include <cstdint>

#include "build_traits.h"
#include "outcome.h"

namespace varn::driver {

Outcome openDriver(const Settings* settings, HostChar* version);
// The result of the last port close performed.
int32_t closeDriver();

}  // namespace varn::driver
