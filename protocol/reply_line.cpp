#include "reply_line.h"

namespace varn::reply {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::size_t kChecksumDigits = 2;

}  // namespace

uint8_t checksumOf(std::string_view text) {
  unsigned sum = 0;
  for (const char c : text) sum += static_cast<unsigned char>(c);
  return static_cast<uint8_t>(sum & 0xFFu);
}

std::string_view withoutReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::optional<std::string_view> bodyOf(std::string_view line, bool checksum) {
  if (!checksum) return line;
  if (line.size() < kChecksumDigits) return std::nullopt;
  const std::string_view body = line.substr(0, line.size() - kChecksumDigits);
  const uint8_t sum = checksumOf(body);
  const std::string_view digits = line.substr(body.size());
  if (digits[0] != kHexDigits[sum >> 4] || digits[1] != kHexDigits[sum & 0x0F]) {
    return std::nullopt;
  }
  return body;
}

}  // namespace varn::reply
