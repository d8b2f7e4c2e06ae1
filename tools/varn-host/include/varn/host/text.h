// Host text: the CE build's host characters are UTF-16 (char16_t), the x86
// build's are 8-bit. The host file and every output are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace varn::host {

// UTF-8 to UTF-16. Malformed bytes become U+FFFD, so nothing is dropped silently.
std::u16string utf8ToUtf16(std::string_view text);
// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

// Text in a build's host characters, and back.
template <class HostChar>
std::basic_string<HostChar> toHostText(std::string_view utf8);
template <class HostChar>
std::string fromHostText(std::basic_string_view<HostChar> text);

template <>
inline std::u16string toHostText<char16_t>(std::string_view utf8) {
  return utf8ToUtf16(utf8);
}
template <>
inline std::string toHostText<char>(std::string_view utf8) {
  return std::string(utf8);
}
template <>
inline std::string fromHostText<char16_t>(std::u16string_view text) {
  return utf16ToUtf8(text);
}
template <>
inline std::string fromHostText<char>(std::string_view text) {
  return std::string(text);
}

// Length of a text in host characters (UTF-16 units for char16_t).
template <class HostChar>
size_t hostLength(std::string_view utf8) {
  return toHostText<HostChar>(utf8).size();
}

}  // namespace varn::host
