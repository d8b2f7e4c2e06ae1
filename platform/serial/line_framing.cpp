/*
 * Builds and checks Varn line checksums. checksumOf keeps the low byte of the unsigned byte sum,
 * and appendChecksum writes it as two upper-case hex digits. frameLine adds those digits and the
 * CR; checksumMatches recomputes the sum over all but a line's last two characters.
 */
#include "line_framing.h"

namespace varn::serial {
namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
}

uint8_t checksumOf(std::string_view text) {
  unsigned sum = 0;
  for (char c : text) sum += static_cast<unsigned char>(c);
  // Example: "AB" sums 65 + 66 = 131, which is 0x83, so frameLine("AB", true) gives "AB83\r".
  return static_cast<uint8_t>(sum & 0xFFu);
}

void appendChecksum(std::string_view text, std::string& out) {
  const uint8_t sum = checksumOf(text);
  out.push_back(kHexDigits[sum >> 4]);
  out.push_back(kHexDigits[sum & 0x0F]);
}

std::string frameLine(std::string_view text, bool checksum) {
  std::string line;
  line.reserve(text.size() + 3);
  line.append(text);
  if (checksum) appendChecksum(text, line);
  line.push_back(kLineEnd);
  return line;
}

bool checksumMatches(std::string_view line) {
  if (line.size() < 2) return false;
  const std::string_view text = line.substr(0, line.size() - 2);
  const uint8_t sum = checksumOf(text);
  // Compared against upper-case digits only, so a reply ending in lower-case "8f" fails.
  return line[line.size() - 2] == kHexDigits[sum >> 4] &&
         line[line.size() - 1] == kHexDigits[sum & 0x0F];
}

bool stripChecksum(std::string_view line, std::string_view& text) {
  if (!checksumMatches(line)) return false;
  text = line.substr(0, line.size() - 2);
  return true;
}

}  // namespace varn::serial
