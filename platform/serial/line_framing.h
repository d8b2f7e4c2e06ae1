// Varn protocol line framing, shared by the SDK, the PC serial library and the
// module simulator: a line is its text, then (checksum on) two upper-case hex
// digits of the sum of the text's bytes modulo 256, then a carriage return.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varn::serial {

constexpr char kLineEnd = '\r';

uint8_t checksumOf(std::string_view text);

// Appends the two checksum digits of text to out.
void appendChecksum(std::string_view text, std::string& out);

// The line as it goes on the wire.
std::string frameLine(std::string_view text, bool checksum);

// True when line (carriage return already cut) ends in the two checksum
// digits of everything before them. Lines shorter than two characters fail.
bool checksumMatches(std::string_view line);

// The text of a line with its checksum digits cut; empty when it fails.
bool stripChecksum(std::string_view line, std::string_view& text);

}  // namespace varn::serial
