#include "written_values.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "host_text.h"
#include "udrv_status.h"

namespace varn::driver {
namespace {

// A decimal number that is the whole text: optional sign, digits, point,
// exponent. No blanks, "inf", "nan" or hex.
std::optional<double> parseWholeDecimal(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || text[0] == '+') return std::nullopt;
  const std::string_view digits = text[0] == '-' ? text.substr(1) : text;
  if (digits.empty() || !((digits[0] >= '0' && digits[0] <= '9') || digits[0] == '.')) {
    return std::nullopt;
  }
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// The text of a text value record, up to its terminator or the record's end.
std::string recordText(const Value& value) {
  std::string text;
  for (const HostChar c : value.value.text) {
    if (c == HostChar{}) break;
    text.push_back(toNarrowChar(c));
  }
  return text;
}

Outcome badValue() {
  return Outcome::failure(UDRV_STATUS_BAD_VALUE);
}

}  // namespace

Outcome writtenReal(const Value& value, double& real) {
  std::optional<double> converted;
  switch (value.type) {
    case 0:  // not set: the real, as this family always read it
    case UDRV_TYPE_REAL:
      converted = value.value.real;
      break;
    case UDRV_TYPE_INTEGER:
      converted = static_cast<double>(value.value.integer);
      break;
    case UDRV_TYPE_TEXT:
      converted = parseWholeDecimal(recordText(value));
      break;
    default:
      break;
  }
  if (!converted || !std::isfinite(*converted)) return badValue();
  real = *converted;
  return Outcome::success();
}

Outcome writtenInteger(const Value& value, int32_t& integer) {
  if (value.type == 0 || value.type == UDRV_TYPE_INTEGER) {
    integer = value.value.integer;  // not set: the integer, as this family always read it
    return Outcome::success();
  }
  double real = 0.0;
  if (const Outcome outcome = writtenReal(value, real); outcome.failed) return outcome;
  constexpr double kLowest = std::numeric_limits<int32_t>::min();
  constexpr double kHighest = std::numeric_limits<int32_t>::max();
  if (real != std::trunc(real) || real < kLowest || real > kHighest) return badValue();
  integer = static_cast<int32_t>(real);
  return Outcome::success();
}

float narrowToFloat(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

}  // namespace varn::driver
