// Reading one plant file's TOML tree: typed values with their limits, and the
// checks of keys and tables. Every failure throws PlantError naming the file
// and the line of the offending key or value, worded as toml_messages.h has it
// for every TOML file of the project.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <toml++/toml.h>

namespace varn::sim::plant_file {

class Reader {
 public:
  explicit Reader(std::string source) : source_(std::move(source)) {}

  const std::string& source() const { return source_; }

  [[noreturn]] void fail(uint32_t line, const std::string& problem) const;
  [[noreturn]] void fail(const toml::node& node, const std::string& problem) const {
    fail(lineOf(node), problem);
  }
  static uint32_t lineOf(const toml::node& node) { return node.source().begin.line; }
  static uint32_t lineOf(const toml::key& key) { return key.source().begin.line; }

  const toml::table& tableOf(const toml::node& node, std::string_view what) const;
  const toml::array& tablesOf(const toml::node& node, std::string_view what) const;
  // Fails on the first key of table that is not among allowed.
  void checkKeys(const toml::table& table, std::string_view where,
                 const std::vector<std::string_view>& allowed) const;

  int64_t integer(const toml::node& node, std::string_view what, int64_t low, int64_t high) const;
  // An integer or a float, finite (or also infinite when allowed) and within
  // single precision.
  double real(const toml::node& node, std::string_view what, bool allowInfinite = false) const;
  bool boolean(const toml::node& node, std::string_view what) const;
  std::string text(const toml::node& node, std::string_view what) const;
  // A module address: an integer 0 to 255, or one or two hex digits as text.
  uint8_t address(const toml::node& node) const;
  // An array of at most maxSize entries; limit names what bounds it.
  const toml::array& arrayOf(const toml::node& node, std::string_view what, size_t maxSize,
                             std::string_view limit) const;

 private:
  std::string source_;
};

}  // namespace varn::sim::plant_file
