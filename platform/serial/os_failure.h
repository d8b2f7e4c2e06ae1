// The operating system's side of a transport failure: which call failed, on
// which device, and errno. The transport's codes (qor_errors.h) say what went
// wrong; this says why, for a person reading the message. Each thread keeps
// its own, like the last error it goes with.
#pragma once

#include <string>

namespace varn::serial {

struct OsFailure {
  int code = 0;      // the qor_errors.h code the failure gave; 0: none recorded
  int osError = 0;   // errno of the failing call; 0 when the OS gave none
  std::string text;  // "open /dev/ttyUSB0: Permission denied"
};

// Records the calling thread's failure: what is the call and its object
// ("open /dev/ttyUSB0"); errno's text is appended when osError is not 0.
void recordOsFailure(int code, const std::string& what, int osError);
// Forgets it: each transport operation starts clean, so that a detail never
// outlives the failure it explains.
void clearOsFailure();
// The calling thread's detail, and forgets it: a detail is taken once, by the
// library call whose failure it explains.
OsFailure takeOsFailure();
// The calling thread's detail, left in place.
const OsFailure& lastOsFailure();
// Puts a detail taken earlier back (or one re-coded by a caller that reports
// the failure under another code).
void restoreOsFailure(OsFailure failure);

}  // namespace varn::serial
