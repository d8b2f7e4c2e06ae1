// The controller SDK's last error as the platform libraries record it: each
// thread has its own; qor_GetLastError reads it and qor_SetLastError, the
// SDK's one export for its sibling libraries, writes it.
#pragma once

#include "qor_errors.h"
#include "qorsdk.h"

namespace varn::qorsdk {

// Records code as the calling thread's last error and returns 0 (failure).
inline int fail(int code) {
  qor_SetLastError(code);
  return 0;
}
// Records QOR_OK and returns 1 (success).
inline int succeed() {
  qor_SetLastError(QOR_OK);
  return 1;
}
inline int lastError() {
  return qor_GetLastError();
}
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
