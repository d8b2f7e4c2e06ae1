// Input behaviours over plant time, where a plant file gives an input a table
// instead of a constant, and the [[remote.wire]] entries.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "loaders.h"
#include "varn/files/toml_messages.h"

namespace varn::sim::plant_file {
namespace {

using files::joined;
using files::quoted;

// Periods, steps and times: up to a day, to the microsecond.
constexpr double kLongestMs = 86'400'000.0;
constexpr double kShortestMs = 0.001;
constexpr double kHighestHertz = 10'000'000.0;
// Caps the number of characters a pattern's "bits" string may have.
constexpr size_t kLongestPattern = 256;

// A number as a plant file would write it: 0.5, 90000, 1e+09.
std::string shortNumber(double value) {
  // The stream's default formatting keeps six significant digits, which gives the short forms
  // above; for example, 1e9 prints as 1e+09.
  std::ostringstream text;
  text << value;
  return text.str();
}

const toml::node& required(const Reader& reader, const toml::table& table, std::string_view key,
                           std::string_view kind) {
  // Looks up a key that must be there, and reports a missing one with the behaviour kind named in
  // the message.
  const toml::node* node = table.get(key);
  if (node == nullptr) {
    reader.fail(table, "behaviour " + quoted(kind) + " needs " + quoted(key));
  }
  return *node;
}

double number(const Reader& reader, const toml::table& table, std::string_view key,
              std::string_view kind, std::optional<double> fallback = std::nullopt) {
  const toml::node* node = table.get(key);
  // The fallback is used only when the key is absent. A key that is present is always read, so a
  // value of the wrong type is still reported.
  if (node == nullptr && fallback) return *fallback;
  return reader.real(node != nullptr ? *node : required(reader, table, key, kind), key);
}

// A time in milliseconds; a period or step must be above 0, a moment may be 0.
PlantTime duration(const Reader& reader, const toml::table& table, std::string_view key,
                   std::string_view kind, std::optional<double> fallbackMs = std::nullopt,
                   bool zeroAllowed = false) {
  const toml::node* node = table.get(key);
  // Takes the key's own value first, then the fallback; with neither, the key is required and a
  // missing one is reported.
  const double ms = node != nullptr ? reader.real(*node, key)
                    : fallbackMs    ? *fallbackMs
                                    : reader.real(required(reader, table, key, kind), key);
  // A moment (zeroAllowed, as for a step's at_ms) may be 0. A period or step must be at least
  // 0.001 ms, which is 1000 ticks after the scaling below.
  const double shortest = zeroAllowed ? 0.0 : kShortestMs;
  if (ms < shortest || ms > kLongestMs) {
    // The error points at the key when it is present. Otherwise it points at the table, because
    // the value came from a fallback.
    reader.fail(node != nullptr ? *node : static_cast<const toml::node&>(table),
                quoted(key) + " = " + shortNumber(ms) + " is out of range " +
                    (zeroAllowed ? "0" : "0.001") + " to 86400000 (a day)");
  }
  // Scales milliseconds by 1e6 and rounds to the nearest tick: period_ms = 2.5 gives 2,500,000,
  // 0.0015 gives 1500, and a day gives 8.64e13.
  return PlantTime(std::llround(ms * 1e6));
}

// ---- analog ----

AnalogBehaviour loadSine(const Reader& reader, const toml::table& table, uint32_t) {
  SineWave wave;
  wave.offset = number(reader, table, "offset", "sine", 0.0);
  wave.amplitude = number(reader, table, "amplitude", "sine");
  wave.period = duration(reader, table, "period_ms", "sine");
  wave.phaseDegrees = number(reader, table, "phase", "sine", 0.0);
  // phase defaults to 0, which is in range, so this check can only fail when "phase" is present
  // and the lookup below finds it.
  if (wave.phaseDegrees < 0.0 || wave.phaseDegrees >= 360.0) {
    reader.fail(*table.get("phase"), "\"phase\" must be 0 to below 360 degrees");
  }
  return wave;
}

AnalogBehaviour loadRamp(const Reader& reader, const toml::table& table, uint32_t) {
  // The braces are evaluated left to right, so "from", "to" and "period_ms" are read, and any
  // errors reported, in that order.
  return Ramp{number(reader, table, "from", "ramp"), number(reader, table, "to", "ramp"),
              duration(reader, table, "period_ms", "ramp")};
}

AnalogBehaviour loadStep(const Reader& reader, const toml::table& table, uint32_t) {
  return Step{number(reader, table, "from", "step"), number(reader, table, "to", "step"),
              duration(reader, table, "at_ms", "step", std::nullopt, true)};
}

// Shared by noise and drift. The key is required, so a negative value always has a node to point
// at.
double amplitude(const Reader& reader, const toml::table& table, std::string_view kind) {
  const double value = number(reader, table, "amplitude", kind);
  if (value < 0.0) reader.fail(*table.get("amplitude"), "\"amplitude\" must not be negative");
  return value;
}

AnalogBehaviour loadNoise(const Reader& reader, const toml::table& table, uint32_t seed) {
  // step_ms defaults to 1000 ms, and the seed is stored in the behaviour as given.
  return BoundedNoise{number(reader, table, "center", "noise", 0.0),
                      amplitude(reader, table, "noise"),
                      duration(reader, table, "step_ms", "noise", 1000.0), seed};
}

AnalogBehaviour loadDrift(const Reader& reader, const toml::table& table, uint32_t seed) {
  // Unlike noise, drift has no default "center"; its period_ms defaults to 60,000 ms.
  return Drift{number(reader, table, "center", "drift"), amplitude(reader, table, "drift"),
               duration(reader, table, "period_ms", "drift", 60'000.0), seed};
}

// Describes one analog behaviour kind: its name as written in "kind", the other keys it accepts,
// and the function that reads its table.
struct AnalogShape {
  std::string_view name;
  std::vector<std::string_view> keys;  // beside "kind"
  AnalogBehaviour (*load)(const Reader& reader, const toml::table& table, uint32_t seed);
};
// shapeOf searches these entries by name in this order, and lists the names in this order when a
// kind is unknown.
const std::array<AnalogShape, 5> kAnalogShapes{{
    {"sine", {"offset", "amplitude", "period_ms", "phase"}, &loadSine},
    {"ramp", {"from", "to", "period_ms"}, &loadRamp},
    {"step", {"from", "to", "at_ms"}, &loadStep},
    {"noise", {"center", "amplitude", "step_ms"}, &loadNoise},
    {"drift", {"center", "amplitude", "period_ms"}, &loadDrift},
}};

// ---- digital ----

DigitalBehaviour loadSquare(const Reader& reader, const toml::table& table) {
  const PlantTime period = duration(reader, table, "period_ms", "square");
  const double duty = number(reader, table, "duty", "square", 50.0);
  // duty defaults to 50, so only a "duty" that is present can fail here.
  if (duty <= 0.0 || duty >= 100.0) {
    reader.fail(*table.get("duty"), "\"duty\" must be above 0 and below 100 (percent)");
  }
  // The high time is period × duty / 100, rounded. A 10 ms period (10,000,000 ticks) at duty 25 is
  // high for 2,500,000 ticks.
  const auto high = PlantTime(std::llround(static_cast<double>(period.count()) * duty / 100.0));
  // Clamping keeps both levels at least one tick long. A 0.001 ms period at duty 0.01 rounds to 0
  // and becomes 1. The shortest period, 1000 ticks, keeps the clamp bounds in order.
  return SquareWave{period, std::clamp(high, PlantTime(1), period - PlantTime(1))};
}

DigitalBehaviour loadPattern(const Reader& reader, const toml::table& table) {
  const std::string bits = reader.text(required(reader, table, "bits", "pattern"), "bits");
  // Rejects an empty string, more than kLongestPattern characters, or any character other than 0
  // and 1, as in "0102".
  if (bits.empty() || bits.size() > kLongestPattern ||
      bits.find_first_not_of("01") != std::string::npos) {
    reader.fail(*table.get("bits"), "\"bits\" must be 1 to 256 characters 0 or 1");
  }
  return BitPattern{bits, duration(reader, table, "step_ms", "pattern")};
}

// The digital counterpart of AnalogShape; its load takes no seed.
struct DigitalShape {
  std::string_view name;
  std::vector<std::string_view> keys;
  DigitalBehaviour (*load)(const Reader& reader, const toml::table& table);
};
const std::array<DigitalShape, 2> kDigitalShapes{{
    {"square", {"period_ms", "duty"}, &loadSquare},
    {"pattern", {"bits", "step_ms"}, &loadPattern},
}};

// The behaviour table's kind among the shapes, with its keys checked.
template <class Shapes>
const auto& shapeOf(const Reader& reader, const toml::table& table, const Shapes& shapes,
                    std::string_view input) {
  // "kind" must be present and must be text before any shape is matched.
  const toml::node* kindNode = table.get("kind");
  if (kindNode == nullptr) reader.fail(table, "behaviour without \"kind\"");
  const std::string kind = reader.text(*kindNode, "kind");
  for (const auto& shape : shapes) {
    if (shape.name != kind) continue;
    // "kind" is always allowed beside the matched shape's own keys, so a key of another shape,
    // such as "duty" in a pattern table, is rejected by checkKeys.
    std::vector<std::string_view> allowed{"kind"};
    allowed.insert(allowed.end(), shape.keys.begin(), shape.keys.end());
    reader.checkKeys(table, "behaviour " + quoted(kind), allowed);
    return shape;
  }
  // No shape matched, so the message lists every name in the table the caller passed.
  std::vector<std::string_view> names;
  for (const auto& shape : shapes) names.push_back(shape.name);
  reader.fail(*kindNode, "unknown behaviour " + quoted(kind) + " for " + std::string(input) +
                             " (expected " + joined(names) + ")");
}

}  // namespace

uint32_t behaviourSeed(uint8_t address, size_t input) {
  // The address fills bits 8 to 15 and the input's low byte fills bits 0 to 7. Address 0x12 with
  // input 3 gives 0x1203, and input 259 gives the same seed as input 3.
  return static_cast<uint32_t>(address) << 8 | static_cast<uint32_t>(input & 0xFF);
}

AnalogInput loadAnalogInput(const Reader& reader, const toml::node& node, std::string_view what,
                            uint32_t seed) {
  const toml::table* table = node.as_table();
  // A table-less value is read as a constant number, with no behaviour.
  if (table == nullptr) return AnalogInput{reader.real(node, what), std::nullopt};
  const AnalogShape& shape = shapeOf(reader, *table, kAnalogShapes, "an analog input");
  AnalogBehaviour behaviour = shape.load(reader, *table, seed);
  // A behaviour whose largest magnitude exceeds the float maximum is rejected by name, for example
  // a sine with amplitude 1e39.
  if (largestMagnitude(behaviour) > std::numeric_limits<float>::max()) {
    reader.fail(node, "behaviour " + quoted(shape.name) + " leaves the single-precision range");
  }
  // The starting value is the behaviour's value at plant time 0, and the behaviour itself is kept
  // alongside it.
  return AnalogInput{valueAt(behaviour, PlantTime(0)), std::move(behaviour)};
}

DigitalInput loadDigitalInput(const Reader& reader, const toml::node& node, std::string_view what) {
  // Accepts, in this order: a boolean, then a table-less value read as an integer 0 or 1, then a
  // behaviour table.
  if (const toml::value<bool>* on = node.as_boolean()) return DigitalInput{on->get(), std::nullopt};
  const toml::table* table = node.as_table();
  if (table == nullptr) return DigitalInput{reader.integer(node, what, 0, 1) == 1, std::nullopt};
  DigitalBehaviour behaviour =
      shapeOf(reader, *table, kDigitalShapes, "a digital input").load(reader, *table);
  return DigitalInput{levelAt(behaviour, PlantTime(0)), std::move(behaviour)};
}

CounterInput loadCounterInput(const Reader& reader, const toml::node& node, std::string_view what) {
  const toml::table* table = node.as_table();
  if (table == nullptr) {
    return CounterInput{static_cast<uint32_t>(reader.integer(node, what, 0, 0xFFFFFFFFLL)),
                        std::nullopt};
  }
  // A one-entry list with no loader. It exists only so that shapeOf checks "kind" = "rate" and the
  // keys; its load is never called.
  static const std::array<DigitalShape, 1> kRate{{{"rate", {"hertz", "start"}, nullptr}}};
  shapeOf(reader, *table, kRate, "a counter");
  const double hertz = number(reader, *table, "hertz", "rate");
  // hertz is required, so a value out of range always has its node to point at.
  if (hertz <= 0.0 || hertz > kHighestHertz) {
    reader.fail(*table->get("hertz"), "\"hertz\" must be above 0 and at most 10000000");
  }
  // start defaults to 0 and may be any 32-bit unsigned value.
  uint32_t start = 0;
  if (const toml::node* n = table->get("start")) {
    start = static_cast<uint32_t>(reader.integer(*n, "start", 0, 0xFFFFFFFFLL));
  }
  return CounterInput{start, CountRate{hertz}};
}

void loadWires(const Reader& reader, const toml::node& node, ModuleLine& line) {
  // Reads each [[remote.wire]] table in file order and adds it to the line as soon as it is read.
  for (const toml::node& entry : reader.tablesOf(node, "\"wire\" ([[remote.wire]])")) {
    const toml::table& table = *entry.as_table();
    reader.checkKeys(table, "[[remote.wire]]", {"from", "output", "to", "input"});
    // Fetches a required key, reporting a missing one against the wire's own table.
    const auto get = [&](std::string_view key) -> const toml::node& {
      const toml::node* n = table.get(key);
      if (n == nullptr) reader.fail(table, "wire without " + quoted(key));
      return *n;
    };
    Wire wire;
    wire.fromAddress = loadAddress(reader, get("from"));
    // Outputs and inputs are both numbered 0 to 31.
    wire.output = static_cast<int>(reader.integer(get("output"), "output", 0, 31));
    wire.toAddress = loadAddress(reader, get("to"));
    wire.input = static_cast<int>(reader.integer(get("input"), "input", 0, 31));
    // addWire rejects a wire with std::invalid_argument. Its message is passed on through
    // reader.fail on this wire's table, so the error is tied to this entry.
    try {
      line.addWire(wire);
    } catch (const std::invalid_argument& error) {
      reader.fail(table, error.what());
    }
  }
}

}  // namespace varn::sim::plant_file
