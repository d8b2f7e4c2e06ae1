// What differs between the three builds of the HART I/O library besides the
// transport unit each links (transport.h) and the port type of its exports.
#pragma once

#include <cstdint>

namespace varn::hart {

struct BuildTraits {
  // Controller builds (morvelhart, tindarhart): module address codes 256 to 273
  // name slots, slot modules get the time-out and slot selection before each
  // command, replies may still end in a carriage return, and failures are read
  // from the last-error code.
  bool controller;
  // Every exchange uses the fixed time-out of its command where the command
  // table gives one (varnhart); otherwise the caller's time-out.
  bool fixedTimeouts;
  // Result of hart_ReadAllfVal and hart_ReadAllChHLfVal without a marker, and
  // of hart_ReadChfVal and hart_ReadChhVal on a reply without ">" (controller
  // builds; varnhart answers that reply with 12 instead).
  int32_t valueReadSuccess;
};

inline constexpr BuildTraits kMorvelhart{true, false, 1};
inline constexpr BuildTraits kTindarhart{true, false, 1};
inline constexpr BuildTraits kVarnhart{false, true, 0};

}  // namespace varn::hart
