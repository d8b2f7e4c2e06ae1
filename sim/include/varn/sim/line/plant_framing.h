// How the simulated modules frame the lines they read and write. Written
// apart from the libraries' own framing on purpose: the plant is the check on
// that code, so a fault there must not be mirrored here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "varn/sim/export.h"

namespace varn::sim::framing {

constexpr char kCarriageReturn = '\r';

// The two upper-case hex digits of the line checksum: the sum of the text's
// bytes, taken as unsigned, modulo 256.
std::string checksumDigits(std::string_view text);

// Two hex digits that do not match text's checksum (for the wrong-checksum fault).
std::string wrongChecksumDigits(std::string_view text);

// text, its checksum digits when checksum is on, then a carriage return.
VARN_SIM_API std::string framed(std::string_view text, bool checksum);

// The text of a line read without its carriage return: with checksum on, the
// line minus its last two characters when they are that text's checksum
// digits, nothing otherwise; without it, the line itself.
VARN_SIM_API std::optional<std::string_view> verifiedText(std::string_view line, bool checksum);

}  // namespace varn::sim::framing
