#include "outcome.h"

#include "driver_state.h"
#include "qorsdk.h"

namespace varn::driver {

Outcome sdkOutcome(int result) {
  DriverState& st = state();
  st.lastResult = static_cast<int16_t>(result);
  if ((result & 0xFF) != 0) return Outcome::success();
  st.lastError = qor_GetLastError();
  return Outcome::failure(st.lastError);
}

}  // namespace varn::driver
