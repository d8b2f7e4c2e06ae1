// The controller SDK's last error, for the platform libraries that report
// through it (the board SDK and the slot-module libraries link libqorsdk).
// Each thread has its own; qor_GetLastError reads it.
#pragma once

#include "qor_errors.h"

namespace varn::qorsdk {

// Records code as the calling thread's last error and returns 0 (failure).
int fail(int code);
// Records QOR_OK and returns 1 (success).
int succeed();
int lastError();
// Maps a code to the SDK result: 1, or 0 with the last error set.
inline int result(int code) {
  return code == QOR_OK ? succeed() : fail(code);
}

// Runs f, a C export's body, so that no exception crosses the C boundary: an
// exception (out of memory, a failing system call) becomes QOR_ERR_DEVICE.
template <class F>
auto guarded(F f, decltype(f()) onException) noexcept -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    fail(QOR_ERR_DEVICE);
    return onException;
  }
}

}  // namespace varn::qorsdk
