/*
 * Checks single values of a parsed TOML tree and returns them in the types the loaders need. Each
 * method takes a node and the name to use in messages, checks the type and then the limits. On the
 * first failure it calls fail, which throws PlantError with the reader's source name and the line
 * of the node or key. The methods keep no state beyond that source name, so they can be called in
 * any order.
 */
#include "plant_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "varn/sim/plant/plant.h"
#include "varn/sim/plant/toml_messages.h"

namespace varn::sim::plant_file {

using toml_messages::joined;
using toml_messages::quoted;
using toml_messages::typeName;

void Reader::fail(uint32_t line, const std::string& problem) const {
  throw PlantError(source_, line, problem);
}

const toml::table& Reader::tableOf(const toml::node& node, std::string_view what) const {
  const toml::table* table = node.as_table();
  if (table == nullptr) {
    fail(node, std::string(what) + " must be a table, not " + std::string(typeName(node)));
  }
  return *table;
}

const toml::array& Reader::tablesOf(const toml::node& node, std::string_view what) const {
  const toml::array* entries = node.as_array();
  // A node that is not an array, or an array holding anything other than tables, fails at the
  // node's line.
  if (entries == nullptr || !entries->is_array_of_tables()) {
    fail(node, std::string(what) + " must be an array of tables");
  }
  return *entries;
}

void Reader::checkKeys(const toml::table& table, std::string_view where,
                       const std::vector<std::string_view>& allowed) const {
  // Keys are checked in the table's order, and the first unknown one fails at its own line with
  // the allowed names listed. A table with no keys passes.
  for (auto&& [key, value] : table) {
    if (std::find(allowed.begin(), allowed.end(), key.str()) == allowed.end()) {
      fail(lineOf(key), "unknown key " + quoted(key.str()) + " in " + std::string(where) +
                            " (expected " + joined(allowed) + ")");
    }
  }
}

int64_t Reader::integer(const toml::node& node, std::string_view what, int64_t low,
                        int64_t high) const {
  const toml::value<int64_t>* value = node.as_integer();
  if (value == nullptr) {
    fail(node, quoted(what) + " must be an integer, not " + std::string(typeName(node)));
  }
  // Both bounds are inclusive: with 0 to 255, 255 passes and 256 fails.
  if (value->get() < low || value->get() > high) {
    fail(node, quoted(what) + " = " + std::to_string(value->get()) + " is out of range " +
                   std::to_string(low) + " to " + std::to_string(high));
  }
  return value->get();
}

double Reader::real(const toml::node& node, std::string_view what, bool allowInfinite) const {
  double result = 0.0;
  if (const toml::value<double>* value = node.as_floating_point()) {
    result = value->get();
  } else if (const toml::value<int64_t>* whole = node.as_integer()) {
    result = static_cast<double>(whole->get());
  } else {
    fail(node, quoted(what) + " must be a number, not " + std::string(typeName(node)));
  }
  if (std::isnan(result) || (!allowInfinite && std::isinf(result))) {
    fail(node, quoted(what) + " must be a finite number");
  }
  // Infinities skip this check when they are allowed. A finite value must also fit a float, so
  // 1e39 fails while 3e38 passes.
  if (std::isfinite(result) && std::fabs(result) > std::numeric_limits<float>::max()) {
    fail(node, quoted(what) + " is out of the single-precision range");
  }
  return result;
}

bool Reader::boolean(const toml::node& node, std::string_view what) const {
  const toml::value<bool>* value = node.as_boolean();
  if (value == nullptr) {
    fail(node, quoted(what) + " must be true or false, not " + std::string(typeName(node)));
  }
  return value->get();
}

std::string Reader::text(const toml::node& node, std::string_view what) const {
  const toml::value<std::string>* value = node.as_string();
  if (value == nullptr) {
    fail(node, quoted(what) + " must be a string, not " + std::string(typeName(node)));
  }
  return value->get();
}

namespace {

// Value of one hex digit, -1 for anything else.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

uint8_t Reader::address(const toml::node& node) const {
  if (const toml::value<std::string>* hex = node.as_string()) {
    std::string_view digits = hex->get();
    // A 0x or 0X prefix is removed only when more text follows it. So "0x1A" reads as "1A", while
    // "0x" alone stays whole and fails on its x.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
      digits.remove_prefix(2);
    }
    unsigned value = 0;
    bool ok = !digits.empty() && digits.size() <= 2;
    // The loop runs on past a bad digit, counting it as 0, and the ok flag alone decides the
    // result. Example: "1A" gives 1 * 16 + 10 = 26, and "123" fails on its length.
    for (char c : digits) {
      const int digit = hexDigit(c);
      if (digit < 0) ok = false;
      value = value * 16 + static_cast<unsigned>(digit < 0 ? 0 : digit);
    }
    if (!ok) {
      fail(node, "\"address\" " + quoted(hex->get()) +
                     " is not one or two hexadecimal digits (00 to FF)");
    }
    return static_cast<uint8_t>(value);
  }
  // A node that is neither text nor an integer fails here with a hint that hex text is also
  // accepted, before integer can give its plainer message.
  if (node.as_integer() == nullptr) {
    fail(node, "\"address\" must be an integer or a hex text such as \"1A\", not " +
                   std::string(typeName(node)));
  }
  return static_cast<uint8_t>(integer(node, "address", 0, 255));
}

const toml::array& Reader::arrayOf(const toml::node& node, std::string_view what, size_t maxSize,
                                   std::string_view limit) const {
  const toml::array* array = node.as_array();
  if (array == nullptr) {
    fail(node, quoted(what) + " must be an array, not " + std::string(typeName(node)));
  }
  // Only the count is bounded here, and callers check each entry's type. Example: 9 entries
  // against a maxSize of 8 fail, naming 8 and the limit text.
  if (array->size() > maxSize) {
    fail(node, quoted(what) + " has " + std::to_string(array->size()) + " entries, more than the " +
                   std::to_string(maxSize) + " " + std::string(limit));
  }
  return *array;
}

}  // namespace varn::sim::plant_file
