// Host texts (the build's host character type) and the 8-bit texts of the
// serial line: views, comparisons with ASCII keywords and bounded copies.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "build_traits.h"
#include "text_copy.h"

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

inline bool isEmptyAddress(const HostChar* address) {
  return address == nullptr || address[0] == HostChar{};
}

}  // namespace varn::driver
