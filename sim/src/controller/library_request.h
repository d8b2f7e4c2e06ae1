// What the library-module models share: the text of a request as the
// models record it ("Name(a, b, ...)"), and an index check.
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace varn::sim::library_request {

inline std::string argText(int value) {
  return std::to_string(value);
}
inline std::string argText(uint32_t value) {
  return std::to_string(value);
}
inline std::string argText(float value) {
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), result.ptr);
}

// "Name(a, b, ...)".
template <class... Args>
std::string request(std::string_view name, Args... args) {
  std::string text(name);
  text += '(';
  bool first = true;
  ((text += (first ? "" : ", ") + argText(args), first = false), ...);
  text += ')';
  return text;
}

template <class Values>
bool inRange(int index, const Values& values) {
  return index >= 0 && static_cast<size_t>(index) < values.size();
}

}  // namespace varn::sim::library_request
