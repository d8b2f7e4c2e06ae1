/*
 * Keeps one OsFailure per thread in a thread_local. Record, clear, take and restore overwrite or
 * move that slot, and lastOsFailure returns a reference whose contents the thread's next such call
 * changes.
 */
#include "os_failure.h"

#include <cstring>

namespace varn::serial {
namespace {
thread_local OsFailure tFailure;
}

void recordOsFailure(int code, const std::string& what, int osError) {
  tFailure.code = code;
  tFailure.osError = osError;
  tFailure.text = osError != 0 ? what + ": " + std::strerror(osError) : what;
}

void clearOsFailure() {
  tFailure = OsFailure{};
}

OsFailure takeOsFailure() {
  OsFailure taken = std::move(tFailure);
  tFailure = OsFailure{};
  return taken;
}

const OsFailure& lastOsFailure() {
  return tFailure;
}

void restoreOsFailure(OsFailure failure) {
  tFailure = std::move(failure);
}

}  // namespace varn::serial
