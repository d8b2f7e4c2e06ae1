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

namespace varn::driver {
namespace {

// By field 2, the command's body. The module answers ">", the quantity
// letter and the value, but only the value is read: from index 2 on.
constexpr std::array<const char*, 3> kMeasurementCommands{{
    "C0TC",  // degrees Celsius
    "C0TF",  // degrees Fahrenheit
    "C0H",   // relative humidity, percent
}};

constexpr std::size_t kValueStart = 2;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The decimal real that starts the text: an optional sign, digits with an
// optional point and any number of decimals, read up to the first character
// that cannot continue it ("23.50", "+23.5000", "-9.95 C" and "23." all
// read). No digit where the number starts is no value, never a 0; nor is a
// number past the range of a double.
std::optional<float> leadingReal(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '+' || negative)) text.remove_prefix(1);
  const bool digitFirst = !text.empty() && isDigit(text[0]);
  const bool pointFirst = text.size() >= 2 && text[0] == '.' && isDigit(text[1]);
  if (!digitFirst && !pointFirst) return std::nullopt;
  double magnitude = 0.0;
  const std::from_chars_result read =
      std::from_chars(text.data(), text.data() + text.size(), magnitude, std::chars_format::fixed);
  if (read.ec != std::errc()) return std::nullopt;
  return narrowToFloat(negative ? -magnitude : magnitude);
}

}  // namespace

Outcome readTemperatureHumidity(TagContext& call, const ReadTag& tag) {
  const Fields& f = call.fields;
  SerialBuffers& buffers = call.buffers;
  // A measurement the module does not have: no command, and the tag gets no
  // value; the group goes on.
  if (f.slot < 0 || f.slot >= static_cast<int>(kMeasurementCommands.size())) {
    return Outcome::success();
  }
  std::snprintf(buffers.command.data(), buffers.command.size(), "#%02X%s", low8(f.moduleAddress),
                kMeasurementCommands[static_cast<std::size_t>(f.slot)]);
  std::string_view body;
  if (const Outcome outcome =
          exchangeForBody(buffers, call.errors, call.ports.remote, call.line.checksum != 0, body);
      outcome.failed) {
    return outcome;
  }
  // A "?" reject has no value, whatever follows it.
  if (body.size() <= kValueStart || isReject(body)) return unacceptedReply(call.errors, body);
  const std::optional<float> value = leadingReal(body.substr(kValueStart));
  if (!value) return unacceptedReply(call.errors, body);
  call.stores.storeTh(tag.position, *value);
  return Outcome::success();
}

}  // namespace varn::driver
