// Wording shared by the messages about TOML files (plant files, host files):
// what a value is, a quoted name, a list of choices.
#pragma once

#include <string>
#include <string_view>

#include <toml++/toml.h>

namespace varn::files {

inline std::string_view typeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a float";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time:
      return "a date/time";
    case toml::node_type::none:
      break;
  }
  return "nothing";
}

inline std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// "a, b or c".
template <typename Names>
std::string joined(const Names& names) {
  std::string text;
  size_t i = 0;
  for (const auto& name : names) {
    if (i > 0) text += (i + 1 == std::size(names)) ? " or " : ", ";
    text += name;
    ++i;
  }
  return text;
}

}  // namespace varn::files
