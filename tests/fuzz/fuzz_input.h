// A fuzz input read piece by piece by a harness: bytes, words, reals and
// lines, in the order the harness asks for them. Past the end of the input
// every read gives zero or an empty line, so any input drives a whole run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace varn::fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : text_(reinterpret_cast<const char*>(data), size) {}

  bool empty() const { return text_.empty(); }

  uint8_t byte() {
    if (text_.empty()) return 0;
    const auto value = static_cast<uint8_t>(text_.front());
    text_.remove_prefix(1);
    return value;
  }

  // Four bytes, least significant first (missing bytes are zero).
  uint32_t word() {
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= uint32_t{byte()} << shift;
    return value;
  }

  // The bytes up to the next end byte (which is taken and dropped), or the rest.
  std::string_view line(char end = '\n') {
    const size_t at = text_.find(end);
    const std::string_view taken = text_.substr(0, at);
    text_.remove_prefix(at == std::string_view::npos ? text_.size() : at + 1);
    return taken;
  }

  std::string_view rest() {
    const std::string_view taken = text_;
    text_ = {};
    return taken;
  }

 private:
  std::string_view text_;
};

// A word or a real made of the bytes of text at a position (zero past its end):
// a reply record's payload feeds every kind of output a function has.
inline uint32_t wordAt(std::string_view text, size_t position) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    const size_t at = position + i;
    if (at < text.size()) value |= uint32_t{static_cast<uint8_t>(text[at])} << (8 * i);
  }
  return value;
}

inline float realAt(std::string_view text, size_t position) {
  const uint32_t bits = wordAt(text, position);
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace varn::fuzz
