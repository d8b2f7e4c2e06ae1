// Texts of either host width to the 8-bit texts of the serial line, and
// bounded copies between them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace varn::driver {

// Host to 8-bit: characters past 0xFF have no 8-bit form and become '?'.
struct ToNarrowChar {
  char operator()(char c) const { return c; }
  char operator()(char16_t c) const { return c <= 0xFF ? static_cast<char>(c) : '?'; }
};
inline constexpr ToNarrowChar toNarrowChar{};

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
