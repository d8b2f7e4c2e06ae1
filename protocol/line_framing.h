// Varn protocol line framing: a line is its text, then (checksum on) two
// upper-case hex digits of the sum of the text's bytes modulo 256, then a
// carriage return. The one implementation of the checksum for every library
// that sends or reads lines (the serial transport, the SDK's point operations,
// the driver, the HART I/O library).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varn::protocol {

constexpr char kLineEnd = '\r';
constexpr std::size_t kChecksumDigits = 2;

// Printable ASCII: the bytes a reply line starts with. Everything else before
// a line's first printable byte is line noise.
constexpr bool isPrintable(unsigned char c) {
  return c >= 0x20 && c < 0x7F;
}
// C0 controls and DEL, which never belong inside a line (bytes above 0x7F may).
constexpr bool isControlCharacter(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// The sum of the text's bytes modulo 256.
uint8_t checksumOf(std::string_view text);

// Appends the two checksum digits of text to out.
void appendChecksum(std::string_view text, std::string& out);

// The line as it goes on the wire.
std::string frameLine(std::string_view text, bool checksum);

// True when line (carriage return already cut) ends in the two checksum
// digits of everything before them. Lines shorter than two characters fail.
bool checksumMatches(std::string_view line);

// The text of a line with its checksum digits verified and cut; false (text
// untouched) when they do not hold.
bool stripChecksum(std::string_view line, std::string_view& text);

}  // namespace varn::protocol
