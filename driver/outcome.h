// What serving a tag or an export call comes to, and the failure rule for
// SDK results.
#pragma once

#include <cstdint>

namespace varn::driver {

struct Outcome {
  bool failed = false;
  int32_t status = 0;  // the host's status; a failure may carry status 0 (SDK last error 0)

  static constexpr Outcome success() { return {}; }
  static constexpr Outcome failure(int32_t status) { return {true, status}; }
};

// The SDK's last error as the driver keeps it, and the last SDK result.
struct ErrorRecord {
  int32_t lastError = 0;
  int16_t lastResult = 0;
};

// Failure rule: the SDK's boolean result counts by its low byte. A zero low
// byte fetches qor_GetLastError, records it as the driver's last error and
// fails with it as the status. Every result is kept as the last result.
Outcome sdkOutcome(ErrorRecord& errors, int result);

}  // namespace varn::driver
