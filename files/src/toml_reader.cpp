/*
 * Implements TomlReader's checks: parse yields the tree, and each other accessor takes one node of
 * it and returns its value in the requested shape. Any mismatch goes through fail, which throws
 * FileError at the line where the node or key begins. The message is worded by the reader's
 * Wording.
 */
#include "varn/files/toml_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "varn/files/toml_messages.h"

namespace varn::files {

// Every check ends here, so each error names this reader's source as its file.
void TomlReader::fail(uint32_t line, const std::string& problem) const {
  throw FileError(source_, line, problem);
}

toml::table TomlReader::parse(std::string_view text) const {
  // A syntax error arrives as toml::parse_error and is rethrown as FileError at the line its
  // region begins, with toml++'s description as the problem.
  try {
    return toml::parse(text, source_);
  } catch (const toml::parse_error& error) {
    fail(error.source().begin.line, std::string(error.description()));
  }
}

const toml::table& TomlReader::tableOf(const toml::node& node, std::string_view what) const {
  const toml::table* table = node.as_table();
  if (table == nullptr) {
    fail(node, std::string(what) + " must be a table, not " + std::string(typeName(node)));
  }
  return *table;
}

const toml::array& TomlReader::tablesOf(const toml::node& node, std::string_view what,
                                        std::string_view form) const {
  const toml::array* entries = node.as_array();
  // A node that is not an array and an array whose elements are not all tables fail alike.
  if (entries == nullptr || !entries->is_array_of_tables()) {
    std::string problem = std::string(what) + " must be an array of tables";
    if (!form.empty()) problem += " (" + std::string(form) + ")";
    // Only host wording names the type found; plant messages end with the form, as in "lines must
    // be an array of tables ([[line]])".
    if (wording_.tablesNameFoundType) problem += ", not " + std::string(typeName(node));
    fail(node, problem);
  }
  return *entries;
}

std::string TomlReader::choices(const std::vector<std::string_view>& names) const {
  if (wording_.choicesJoinedWithOr) return joined(names);
  std::string text;
  // Plain comma list: {a, b, c} gives "a, b, c", and an empty list gives an empty string.
  for (auto name : names) text += (text.empty() ? "" : ", ") + std::string(name);
  return text;
}

void TomlReader::checkKeys(const toml::table& table, std::string_view where,
                           const std::vector<std::string_view>& allowed) const {
  // Keys are checked in the table's order; the first unknown one fails at the key's own line, not
  // its value's.
  for (auto&& [key, value] : table) {
    if (std::find(allowed.begin(), allowed.end(), key.str()) == allowed.end()) {
      fail(lineOf(key), "unknown key " + quoted(key.str()) + " in " + std::string(where) +
                            " (expected " + choices(allowed) + ")");
    }
  }
}

int64_t TomlReader::integer(const toml::node& node, std::string_view what, int64_t low,
                            int64_t high) const {
  const toml::value<int64_t>* value = node.as_integer();
  if (value == nullptr) {
    fail(node, quoted(what) + " must be an integer, not " + std::string(typeName(node)));
  }
  // Both bounds are inclusive; with host wording 9 against 1 to 8 gives "x" = 9 is out of range (1
  // to 8).
  if (value->get() < low || value->get() > high) {
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    fail(node, quoted(what) + " = " + std::to_string(value->get()) + " is out of range " +
                   (wording_.rangeInParentheses ? "(" + range + ")" : range));
  }
  return value->get();
}

double TomlReader::real(const toml::node& node, std::string_view what, bool allowInfinite) const {
  double result = 0.0;
  if (const toml::value<double>* value = node.as_floating_point()) {
    result = value->get();
  } else if (const toml::value<int64_t>* whole = node.as_integer()) {
    result = static_cast<double>(whole->get());
  } else {
    fail(node, quoted(what) + " must be a number, not " + std::string(typeName(node)));
  }
  // NaN is refused whatever allowInfinite says; infinities only when it is false.
  if (std::isnan(result) || (!allowInfinite && std::isinf(result))) {
    fail(node, quoted(what) + " must be a finite number");
  }
  // isfinite lets an allowed infinity through; a finite 3.5e38 fails, being above float's largest
  // value of about 3.4e38.
  if (std::isfinite(result) && std::fabs(result) > std::numeric_limits<float>::max()) {
    fail(node, quoted(what) + " is out of the single-precision range");
  }
  return result;
}

bool TomlReader::boolean(const toml::node& node, std::string_view what) const {
  const toml::value<bool>* value = node.as_boolean();
  if (value == nullptr) {
    fail(node, quoted(what) + " must be " + std::string(wording_.booleanExpected) + ", not " +
                   std::string(typeName(node)));
  }
  return value->get();
}

std::string TomlReader::text(const toml::node& node, std::string_view what) const {
  const toml::value<std::string>* value = node.as_string();
  if (value == nullptr) {
    fail(node, quoted(what) + " must be a string, not " + std::string(typeName(node)));
  }
  return value->get();
}

const toml::array& TomlReader::arrayOf(const toml::node& node, std::string_view what,
                                       size_t maxSize, std::string_view limit) const {
  const toml::array* array = node.as_array();
  if (array == nullptr) {
    fail(node, quoted(what) + " must be an array, not " + std::string(typeName(node)));
  }
  // maxSize entries are still accepted; one more fails, naming the count, maxSize and limit.
  if (array->size() > maxSize) {
    fail(node, quoted(what) + " has " + std::to_string(array->size()) + " entries, more than the " +
                   std::to_string(maxSize) + " " + std::string(limit));
  }
  return *array;
}

}  // namespace varn::files
