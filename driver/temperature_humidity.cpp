// "TH": the remote temperature/humidity module, read with commands the driver
// builds. Served on the on-board branch (its field 2 is a measurement, never
// negative), over the remote-line port.
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>

#include "families.h"
#include "tag_grammar.h"
#include "udrv_status.h"

namespace varn::driver {
namespace {

// By field 2: the command body, and the quantity letter its reply carries.
struct Measurement {
  const char* command;
  char letter;
};
constexpr std::array<Measurement, 3> kMeasurements{{
    {"C0TC", 'C'},  // degrees Celsius
    {"C0TF", 'F'},  // degrees Fahrenheit
    {"C0H", 'H'},   // relative humidity, percent
}};

constexpr char kAcceptLead = '>';
constexpr std::size_t kValueStart = 2;  // after the lead and the quantity letter
constexpr std::size_t kDecimals = 4;    // the module writes "%+.4f"

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// A real of the module's exact shape: sign, digits, point, four digits, and
// nothing after it. A cut or garbled value is no value.
std::optional<float> parseModuleReal(std::string_view text) {
  if (text.size() < 1 + 1 + 1 + kDecimals || (text[0] != '+' && text[0] != '-')) {
    return std::nullopt;
  }
  const std::size_t point = text.size() - kDecimals - 1;
  if (text[point] != '.') return std::nullopt;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (i != point && !isDigit(text[i])) return std::nullopt;
  }
  double value = 0.0;
  const std::string_view magnitude = text.substr(1);
  const auto [end, error] = std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(),
                                            value, std::chars_format::fixed);
  if (error != std::errc() || end != magnitude.data() + magnitude.size()) {
    return std::nullopt;
  }
  return narrowToFloat(text[0] == '-' ? -value : value);
}

}  // namespace

Outcome readTemperatureHumidity(const ReadTag& tag) {
  DriverState& st = state();
  const Fields& f = st.fields;
  if (f.slot < 0 || f.slot >= static_cast<int>(kMeasurements.size())) {
    return Outcome::failure(UDRV_STATUS_BAD_FIELD);
  }
  const Measurement& measurement = kMeasurements[static_cast<std::size_t>(f.slot)];
  std::snprintf(st.command.data(), st.command.size(), "#%02X%s", low8(f.moduleAddress),
                measurement.command);
  std::string_view body;
  if (const Outcome outcome = exchangeForBody(st.remoteHandle, st.checksum != 0, body);
      outcome.failed) {
    return outcome;
  }
  // ">", the quantity letter of the command, then the value.
  if (body.size() <= kValueStart || body[0] != kAcceptLead || body[1] != measurement.letter) {
    return unacceptedReply(body);
  }
  const std::optional<float> value = parseModuleReal(body.substr(kValueStart));
  if (!value) return unacceptedReply(body);
  storeTh(tag.position, *value);
  return Outcome::success();
}

}  // namespace varn::driver
