// The register-level slot modules of [[controller.slot]] entries (K690, K710,
// K720) and the scripted input sequences that drive their inputs.
#include <initializer_list>

#include "loaders.h"
#include "varn/sim/controller/counter_frequency_model.h"
#include "varn/sim/controller/edge_latch_model.h"
#include "varn/sim/controller/universal_dio_model.h"

namespace varn::sim::plant_file {
namespace {

// A script runs when the plant loads: its edges are bounded so that loading
// stays quick.
constexpr double kMaxScriptEdges = 10'000'000;
// Caps the entries of one "script" array; the size is checked before any step is read, so a long
// script fails on its size alone.
constexpr size_t kMaxScriptSteps = 10'000;
// Upper bound of "pulses" in one step. The lower bound is 1, so a pulse step always adds edges.
constexpr int64_t kMaxPulses = 1'000'000;
constexpr int64_t kMaxAdvanceUs = 3'600'000'000;  // an hour
// The same hour in milliseconds (3,600,000), so both advance keys allow the same longest step.
constexpr int64_t kMaxAdvanceMs = kMaxAdvanceUs / 1000;

// Every key a script step may hold. loadStep checks against this list before deciding which kind
// of step the keys describe.
const std::vector<std::string_view> kStepKeys{"channel", "level",      "hertz",     "phase",
                                              "pulses",  "advance_us", "advance_ms"};

// Reads the required "channel", limited to 0 to channels - 1, so it can index the per-channel wave
// table in loadScript.
int loadStepChannel(const Reader& reader, const toml::table& step, int channels) {
  const toml::node* n = step.get("channel");
  if (n == nullptr) reader.fail(step, "a script step on an input needs \"channel\"");
  return static_cast<int>(reader.integer(*n, "channel", 0, channels - 1));
}

double loadHertz(const Reader& reader, const toml::node& node) {
  const double hertz = reader.real(node, "hertz");
  // The negated test also refuses NaN, which fails every comparison, along with zero, negatives
  // and values above InputSignals::kMaxHertz.
  if (!(hertz > 0 && hertz <= InputSignals::kMaxHertz)) {
    reader.fail(node, "\"hertz\" out of range: above 0, at most 10000000");
  }
  return hertz;
}

// Fails when the step has any of keys.
void refuseKeys(const Reader& reader, const toml::table& step, std::string_view kind,
                std::initializer_list<std::string_view> keys) {
  // The first refused key found is the one reported. For {channel = 0, level = 1, hertz = 5} the
  // message reads "hertz" with "level".
  for (const std::string_view key : keys) {
    if (const toml::node* n = step.get(key)) {
      reader.fail(*n, "a script step does one thing: \"" + std::string(key) + "\" with " +
                          std::string(kind));
    }
  }
}

// Picks the kind by key precedence: an advance key first, then "level", then "hertz" with "pulses"
// for a burst, or "hertz" alone for a running wave. Each branch refuses the keys of the other
// kinds.
InputStep loadStep(const Reader& reader, const toml::table& step, int channels) {
  reader.checkKeys(step, "a script step", kStepKeys);
  InputStep result;
  if (step.get("advance_us") != nullptr || step.get("advance_ms") != nullptr) {
    refuseKeys(reader, step, "an advance", {"channel", "level", "hertz", "phase", "pulses"});
    if (const toml::node* n = step.get("advance_us")) {
      // Both advance keys together are refused here, so the else branch only sees "advance_ms".
      refuseKeys(reader, step, "\"advance_us\"", {"advance_ms"});
      result.duration =
          std::chrono::microseconds(reader.integer(*n, "advance_us", 0, kMaxAdvanceUs));
    } else {
      result.duration = std::chrono::milliseconds(
          reader.integer(*step.get("advance_ms"), "advance_ms", 0, kMaxAdvanceMs));
    }
    result.kind = InputStep::Kind::Advance;
    return result;
  }
  // Only advance steps go without a channel.
  result.channel = loadStepChannel(reader, step, channels);
  if (const toml::node* n = step.get("level")) {
    refuseKeys(reader, step, "\"level\"", {"hertz", "phase", "pulses"});
    result.kind = InputStep::Kind::Level;
    // Only 0 or 1 is accepted; 1 sets the input high.
    result.level = reader.integer(*n, "level", 0, 1) == 1;
    return result;
  }
  const toml::node* hertz = step.get("hertz");
  if (hertz == nullptr) {
    reader.fail(step, "a script step needs \"level\", \"hertz\", \"advance_us\" or \"advance_ms\"");
  }
  result.hertz = loadHertz(reader, *hertz);
  if (const toml::node* n = step.get("pulses")) {
    refuseKeys(reader, step, "\"pulses\"", {"phase"});
    result.kind = InputStep::Kind::Pulses;
    result.pulses = static_cast<uint64_t>(reader.integer(*n, "pulses", 1, kMaxPulses));
    return result;
  }
  result.kind = InputStep::Kind::Wave;
  // Phase is optional. Without it, phaseDegrees keeps what InputStep holds.
  if (const toml::node* n = step.get("phase")) {
    result.phaseDegrees = reader.real(*n, "phase");
    // The upper bound is exclusive, so 360 is refused; the negated form also refuses NaN.
    if (!(result.phaseDegrees >= 0 && result.phaseDegrees < 360)) {
      reader.fail(*n, "\"phase\" out of range: 0 to below 360 degrees");
    }
  }
  return result;
}

// The steps of a "script" array; the waves it leaves running count towards
// its edges as time advances.
InputScript loadScript(const Reader& reader, const toml::node& node, int channels) {
  InputScript script;
  // An empty array returns an empty script before tablesOf and the step loop run, so "script = []"
  // is accepted.
  if (const toml::array* empty = node.as_array(); empty != nullptr && empty->empty()) {
    return script;
  }
  const toml::array& steps = reader.tablesOf(node, "\"script\"");
  if (steps.size() > kMaxScriptSteps) {
    reader.fail(node, "\"script\" has more than " + std::to_string(kMaxScriptSteps) + " steps");
  }
  // The frequency left running on each channel. Every advance counts all entries, so a wave keeps
  // adding edges until a level step on its channel sets it to 0.
  std::vector<double> waves(static_cast<size_t>(channels), 0.0);  // Hz, 0 when none runs
  double edges = 0;
  // Each wave gives a rising and a falling edge per period. For example, 1000 Hz for 0.5 s adds 2
  // * 1000 * 0.5 = 1000 edges, summed over all channels.
  auto runFor = [&](double seconds) {
    for (const double hertz : waves) edges += 2 * hertz * seconds;
  };
  for (const toml::node& entry : steps) {
    const InputStep step = loadStep(reader, *entry.as_table(), channels);
    const auto c = static_cast<size_t>(step.channel);
    switch (step.kind) {
      case InputStep::Kind::Level:
        waves[c] = 0;
        break;
      case InputStep::Kind::Wave:
        waves[c] = step.hertz;
        break;
      case InputStep::Kind::Pulses:
        waves[c] = step.hertz;
        // A burst runs only for pulses / hertz seconds: 50 pulses at 1000 Hz is 0.05 s, and other
        // running waves count during it too. The burst's channel is idle afterwards.
        runFor(static_cast<double>(step.pulses) / step.hertz);
        waves[c] = 0;
        break;
      case InputStep::Kind::Advance:
        runFor(std::chrono::duration<double>(step.duration).count());
        break;
    }
    // Checked after every step, so the error names the first entry that takes the running total
    // past kMaxScriptEdges.
    if (edges > kMaxScriptEdges) {
      reader.fail(entry, "the script makes more than " +
                             std::to_string(static_cast<int64_t>(kMaxScriptEdges)) +
                             " input edges up to here");
    }
    script.push_back(step);
  }
  return script;
}

// Returns value unchanged when key is absent. A present key must be 0 to 255, so the cast keeps it
// whole.
uint8_t loadByte(const Reader& reader, const toml::table& table, std::string_view key,
                 uint8_t value) {
  if (const toml::node* n = table.get(key)) {
    value = static_cast<uint8_t>(reader.integer(*n, key, 0, 0xFF));
  }
  return value;
}

// As loadByte, but 0 to 65535 into 16 bits.
uint16_t loadWord(const Reader& reader, const toml::table& table, std::string_view key,
                  uint16_t value) {
  if (const toml::node* n = table.get(key)) {
    value = static_cast<uint16_t>(reader.integer(*n, key, 0, 0xFFFF));
  }
  return value;
}

// Shared by the K690 and K710 loaders. The inputs byte is set first (0 when absent), then any
// script goes to the model's play, with channels bounding its channel numbers.
template <class Model>
void loadInputs(const Reader& reader, const toml::table& table, Model& model, int channels) {
  model.setInputs(loadByte(reader, table, "inputs", 0));
  if (const toml::node* n = table.get("script")) model.play(loadScript(reader, *n, channels));
}

}  // namespace

// The ID defaults to kModuleId unless "id" is given. EEPROM entry i goes to word i and must be 0
// to 65535; inputs and script come last.
std::shared_ptr<SlotModule> loadK690(const Reader& reader, const toml::table& table) {
  auto model = std::make_shared<CounterFrequencyModel>(
      loadByte(reader, table, "id", CounterFrequencyModel::kModuleId));
  if (const toml::node* n = table.get("eeprom")) {
    const toml::array& words =
        reader.arrayOf(*n, "eeprom", MicrowireEeprom::kWords, "EEPROM words");
    for (size_t i = 0; i < words.size(); ++i) {
      model->eeprom().setWord(static_cast<int>(i), static_cast<uint16_t>(reader.integer(
                                                       *words.get(i), "eeprom entry", 0, 0xFFFF)));
    }
  }
  loadInputs(reader, table, *model, CounterFrequencyModel::kChannels);
  return std::make_shared<RegisterSlotModule>("K690", model);
}

// As loadK690 without the EEPROM: an optional "id", then inputs and script.
std::shared_ptr<SlotModule> loadK710(const Reader& reader, const toml::table& table) {
  auto model =
      std::make_shared<EdgeLatchModel>(loadByte(reader, table, "id", EdgeLatchModel::kModuleId));
  loadInputs(reader, table, *model, EdgeLatchModel::kChannels);
  return std::make_shared<RegisterSlotModule>("K710", model);
}

// All four settings are optional: the three words default to 0 and the firmware byte to
// kDefaultFirmware. This module takes no script.
std::shared_ptr<SlotModule> loadK720(const Reader& reader, const toml::table& table) {
  auto model = std::make_shared<UniversalDioModel>();
  model->setSignals(loadWord(reader, table, "signals", 0));
  model->setOutputs(loadWord(reader, table, "outputs", 0));
  model->setConfig(loadWord(reader, table, "config", 0));
  model->setFirmware(loadByte(reader, table, "firmware", UniversalDioModel::kDefaultFirmware));
  return std::make_shared<RegisterSlotModule>("K720", model);
}

}  // namespace varn::sim::plant_file
