// "TH": the remote temperature/humidity module, read with commands the driver
// builds. Served on the on-board branch (its field 2 is a measurement, never
// negative), over the remote-line port.
#include <array>
#include <charconv>
#include <cstdio>
#include <limits>
#include <string_view>
#include <system_error>

#include "families.h"
#include "tag_grammar.h"
#include "udrv_status.h"

namespace varn::driver {
namespace {

// Command body by field 2: Celsius, Fahrenheit, humidity.
constexpr std::array<const char*, 3> kMeasurements = {"C0TC", "C0TF", "C0H"};

// Index of the first reply character the value is read from; the lead
// character and the one after it are not looked at.
constexpr std::size_t kValueStart = 2;

// The decimal real at the start of text, up to the first character that cannot
// continue it; no number gives 0.
float parseDecimalReal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Only digits or a point may start the number: no "inf", "nan" or sign here.
  if (text.empty() || !((text[0] >= '0' && text[0] <= '9') || text[0] == '.')) {
    return 0.0f;
  }
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    // Too small for a double is 0, too large is infinite.
    const std::string_view number(text.data(), static_cast<std::size_t>(end - text.data()));
    const std::size_t exponent = number.find_first_of("eE");
    const bool tiny = exponent != std::string_view::npos && exponent + 1 < number.size() &&
                      number[exponent + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (error != std::errc()) {
    value = 0.0;
  }
  return narrowToFloat(negative ? -value : value);
}

}  // namespace

Outcome readTemperatureHumidity(const ReadTag& tag) {
  DriverState& st = state();
  const Fields& f = st.fields;
  if (f.slot < 0 || f.slot >= static_cast<int>(kMeasurements.size())) {
    return Outcome::failure(UDRV_STATUS_BAD_FIELD);
  }
  std::snprintf(st.command.data(), st.command.size(), "#%02X%s", low8(f.moduleAddress),
                kMeasurements[static_cast<std::size_t>(f.slot)]);
  if (const Outcome outcome = sdkOutcome(sendCommand(st.remoteHandle)); outcome.failed) {
    return outcome;
  }
  const std::string_view reply(st.reply.data());
  if (reply.size() <= kValueStart) return Outcome::failure(UDRV_STATUS_SHORT_REPLY);
  st.th[tag.position] = parseDecimalReal(reply.substr(kValueStart));
  return Outcome::success();
}

}  // namespace varn::driver
