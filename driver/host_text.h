// Host texts (the build's host character type) and the 8-bit texts of the
// serial line: views, comparisons with ASCII keywords and bounded copies.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "build_traits.h"

namespace varn::driver {

using HostView = std::basic_string_view<HostChar>;

// A null host text reads as empty.
inline HostView hostView(const HostChar* text) {
  return text != nullptr ? HostView(text) : HostView();
}

// 8-bit to host: bytes keep their value (Latin-1 when the host is 16-bit).
inline HostChar toHostChar(char c) {
  return static_cast<HostChar>(static_cast<unsigned char>(c));
}

// Host to 8-bit: characters past 0xFF have no 8-bit form and become '?'.
struct ToNarrowChar {
  char operator()(char c) const { return c; }
  char operator()(char16_t c) const { return c <= 0xFF ? static_cast<char>(c) : '?'; }
};
inline constexpr ToNarrowChar toNarrowChar{};

inline bool sameChar(HostChar h, char k) {
  return h == toHostChar(k);
}

inline bool hostEquals(HostView text, std::string_view keyword) {
  return std::equal(text.begin(), text.end(), keyword.begin(), keyword.end(), sameChar);
}

inline bool hostContains(HostView text, std::string_view keyword) {
  return std::search(text.begin(), text.end(), keyword.begin(), keyword.end(), sameChar) !=
         text.end();
}

// Copies text into out, which holds capacity characters including the
// terminator, converting each character; returns true when the text was cut.
template <typename To, typename From, typename Convert>
bool copyBounded(std::basic_string_view<From> text, To* out, std::size_t capacity,
                 Convert convert) {
  if (capacity == 0) return !text.empty();
  const std::size_t length = std::min(text.size(), capacity - 1);
  for (std::size_t i = 0; i < length; ++i) out[i] = convert(text[i]);
  out[length] = To{};
  return length < text.size();
}

}  // namespace varn::driver
