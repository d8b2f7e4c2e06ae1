/*
 * Holds the single DriverState, built on the first call and then kept for the process.
 */
#include "driver_state.h"

namespace varn::driver {

DriverState& state() {
  static DriverState instance;
  return instance;
}

}  // namespace varn::driver
