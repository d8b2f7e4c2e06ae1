/*
 * Frames protocol lines and checks received ones. Each framed line ends with a carriage return and
 * may carry two uppercase hex checksum digits, the byte sum of the text modulo 256.
 */
#include "varn/sim/line/plant_framing.h"

#include <cstdio>

namespace varn::sim::framing {
namespace {

unsigned byteSum(std::string_view text) {
  unsigned sum = 0;
  // Reducing at each step keeps the sum within one byte: "AB" is 65+66 = 131, framed with checksum
  // as "AB83".
  for (const unsigned char byte : text) sum = (sum + byte) % 256;
  return sum;
}

std::string hexPair(unsigned value) {
  char digits[3] = {};
  std::snprintf(digits, sizeof digits, "%02X", value & 0xFFu);
  return digits;
}

}  // namespace

std::string checksumDigits(std::string_view text) {
  return hexPair(byteSum(text));
}

std::string wrongChecksumDigits(std::string_view text) {
  // The complement differs from the sum in every bit of the low byte, so these digits never match
  // and verifiedText rejects the line.
  return hexPair(~byteSum(text));
}

std::string framed(std::string_view text, bool checksum) {
  std::string line(text);
  if (checksum) line += checksumDigits(text);
  line += kCarriageReturn;
  return line;
}

std::optional<std::string_view> verifiedText(std::string_view line, bool checksum) {
  if (!checksum) return line;
  if (line.size() < 2) return std::nullopt;
  const std::string_view text = line.substr(0, line.size() - 2);
  // The comparison is exact, so lowercase checksum digits fail.
  if (line.substr(text.size()) != checksumDigits(text)) return std::nullopt;
  return text;
}

}  // namespace varn::sim::framing
