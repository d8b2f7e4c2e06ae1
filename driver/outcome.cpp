/*
 * Turns an SDK call's result into an Outcome, recording it and any last error.
 */
#include "outcome.h"

#include "qorsdk.h"

namespace varn::driver {

Outcome sdkOutcome(ErrorRecord& errors, int result) {
  errors.lastResult = static_cast<int16_t>(result);
  // Only the low byte counts, so a result of 0x100 has low byte 0 and fails.
  if ((result & 0xFF) != 0) return Outcome::success();
  errors.lastError = qor_GetLastError();
  return Outcome::failure(errors.lastError);
}

}  // namespace varn::driver
