// The reply layer between a transport and the code that reads module replies
// (the driver's "TH" and "BRG" families, the HART I/O library's exchanges).
// A transport hands a reply line back with its two checksum digits still on
// when the port's checksum is on, and some transports leave the carriage
// return on; readers take the body from here and parse bodies only, so
// checksum digits are never read as data.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace varn::reply {

// The protocol's checksum: the sum of the text's bytes modulo 256.
uint8_t checksumOf(std::string_view text);

// The line without one trailing carriage return, if it has one.
std::string_view withoutReturn(std::string_view line);

// The body of a reply line. With the checksum on, the line must end in the
// two upper-case hex digits of the checksum of everything before them; they
// are verified and cut. Nothing when they do not hold (a line too short to
// carry them included). Without the checksum the line is the body.
std::optional<std::string_view> bodyOf(std::string_view line, bool checksum);

}  // namespace varn::reply
