// Reading one TOML file's tree: typed values with their limits, and the
// checks of keys and tables. Every failure throws FileError naming the file
// and the line of the offending key or value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "varn/files/file_error.h"

namespace varn::files {

// How a kind of file words the reader's messages. Plant files and host files
// were written apart and their users know their messages as they are; the
// differences stand here, side by side.
struct Wording {
  bool rangeInParentheses;           // "out of range (1 to 8)" or "out of range 1 to 8"
  std::string_view booleanExpected;  // "a boolean" or "true or false"
  bool choicesJoinedWithOr;          // "(expected a, b or c)" or "(expected a, b, c)"
  bool tablesNameFoundType;          // "must be an array of tables ..., not an integer"
};

inline constexpr Wording kPlantWording{false, "true or false", true, false};
inline constexpr Wording kHostWording{true, "a boolean", false, true};

class TomlReader {
 public:
  TomlReader(std::string source, const Wording& wording)
      : source_(std::move(source)), wording_(wording) {}

  const std::string& source() const { return source_; }

  [[noreturn]] void fail(uint32_t line, const std::string& problem) const;
  [[noreturn]] void fail(const toml::node& node, const std::string& problem) const {
    fail(lineOf(node), problem);
  }
  static uint32_t lineOf(const toml::node& node) { return node.source().begin.line; }
  static uint32_t lineOf(const toml::key& key) { return key.source().begin.line; }

  // The file's tree; a syntax error fails at its line.
  toml::table parse(std::string_view text) const;

  const toml::table& tableOf(const toml::node& node, std::string_view what) const;
  // form: how the file writes the tables ("[[line]]"), said in the message
  // when not empty.
  const toml::array& tablesOf(const toml::node& node, std::string_view what,
                              std::string_view form = {}) const;
  // Fails on the first key of table that is not among allowed.
  void checkKeys(const toml::table& table, std::string_view where,
                 const std::vector<std::string_view>& allowed) const;

  int64_t integer(const toml::node& node, std::string_view what, int64_t low, int64_t high) const;
  // An integer or a float, finite (or also infinite when allowed) and within
  // single precision.
  double real(const toml::node& node, std::string_view what, bool allowInfinite = false) const;
  bool boolean(const toml::node& node, std::string_view what) const;
  std::string text(const toml::node& node, std::string_view what) const;
  // An array of at most maxSize entries; limit names what bounds it.
  const toml::array& arrayOf(const toml::node& node, std::string_view what, size_t maxSize,
                             std::string_view limit) const;

  // "a, b or c" or "a, b, c", as the file's wording lists choices.
  std::string choices(const std::vector<std::string_view>& names) const;

 private:
  std::string source_;
  Wording wording_;
};

}  // namespace varn::files
