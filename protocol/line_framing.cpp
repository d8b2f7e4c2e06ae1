/*
 * Frames outgoing lines and checks incoming ones with the modulo-256 byte sum written as two
 * upper-case hex digits. frameLine appends the digits and the carriage return, and stripChecksum
 * builds on checksumMatches.
 */
#include "line_framing.h"

namespace varn::protocol {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

// Example: "AB" sums to 0x41 + 0x42 = 0x83, which is written as "83".
uint8_t checksumOf(std::string_view text) {
  unsigned sum = 0;
  for (const char c : text) sum += static_cast<unsigned char>(c);
  return static_cast<uint8_t>(sum & 0xFFu);
}

void appendChecksum(std::string_view text, std::string& out) {
  const uint8_t sum = checksumOf(text);
  out.push_back(kHexDigits[sum >> 4]);
  out.push_back(kHexDigits[sum & 0x0F]);
}

std::string frameLine(std::string_view text, bool checksum) {
  std::string line;
  line.reserve(text.size() + kChecksumDigits + 1);
  line.append(text);
  if (checksum) appendChecksum(text, line);
  line.push_back(kLineEnd);
  return line;
}

bool checksumMatches(std::string_view line) {
  if (line.size() < kChecksumDigits) return false;
  const std::string_view text = line.substr(0, line.size() - kChecksumDigits);
  const uint8_t sum = checksumOf(text);
  const std::string_view digits = line.substr(text.size());
  // The comparison is against upper-case digits only, so a line ending in "8f" fails where "8F"
  // would match.
  return digits[0] == kHexDigits[sum >> 4] && digits[1] == kHexDigits[sum & 0x0F];
}

bool stripChecksum(std::string_view line, std::string_view& text) {
  if (!checksumMatches(line)) return false;
  text = line.substr(0, line.size() - kChecksumDigits);
  return true;
}

}  // namespace varn::protocol
