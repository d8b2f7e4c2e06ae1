// The keys of each Varn protocol module kind, in [[remote.module]] entries and
// in point modules of [[controller.slot]] entries.
#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "loaders.h"
#include "varn/files/toml_messages.h"
#include "varn/sim/line/modules.h"

namespace varn::sim::plant_file {
namespace {

using files::quoted;

std::unique_ptr<Module> loadDio(const Reader& reader, const toml::table& table, uint8_t address) {
  return loadDigital<DigitalIoModule>(reader, table, address);
}

// low and high: one number for every channel, or one per channel (missing: no limit).
void loadLimit(const Reader& reader, const toml::table& table, const char* key,
               std::vector<float>& out) {
  // Reads key into out, which the caller has sized to the channel count and preset, since arrayOf
  // bounds the array by out.size(). An absent key leaves out as it is. An array with fewer entries
  // than channels sets only the leading channels. Infinities are accepted, so a limit can be
  // lifted on purpose. Example: low = 0 on 8 channels sets all eight lows to 0.
  const toml::node* n = table.get(key);
  if (n == nullptr) return;
  if (n->is_array()) {
    const toml::array& entries = reader.arrayOf(*n, key, out.size(), "channels");
    for (size_t i = 0; i < entries.size(); ++i) {
      out[i] = static_cast<float>(reader.real(*entries.get(i), std::string(key) + " entry", true));
    }
  } else {
    std::fill(out.begin(), out.end(), static_cast<float>(reader.real(*n, key, true)));
  }
}

std::unique_ptr<Module> loadAi(const Reader& reader, const toml::table& table, uint8_t address) {
  // The module has eight channels unless "channels" gives 1 to 15. The count must be settled
  // before the module is built and before low and high are sized from it.
  int channels = 8;
  if (const toml::node* n = table.get("channels"))
    channels = static_cast<int>(reader.integer(*n, "channels", 1, 15));
  auto module = std::make_unique<AnalogInputModule>(address, channels);
  const auto count = static_cast<size_t>(channels);
  // Each entry is a constant or a behaviour. behaviourSeed(address, i) gives each channel its own
  // seed, so noise and drift differ between channels and between modules. Channels past the
  // array's length are not set here.
  if (const toml::node* n = table.get("values")) {
    const toml::array& values = reader.arrayOf(*n, "values", count, "channels");
    for (size_t i = 0; i < values.size(); ++i) {
      AnalogInput input =
          loadAnalogInput(reader, *values.get(i), "values entry", behaviourSeed(address, i));
      module->setValue(static_cast<int>(i), static_cast<float>(input.start));
      module->setBehaviour(static_cast<int>(i), std::move(input.behaviour));
    }
  }
  // Limits start at -inf and +inf, so a channel that no key names has no limit. Giving only low or
  // only high can therefore never trip the check below.
  std::vector<float> low(count, -std::numeric_limits<float>::infinity());
  std::vector<float> high(count, std::numeric_limits<float>::infinity());
  loadLimit(reader, table, "low", low);
  loadLimit(reader, table, "high", high);
  for (size_t i = 0; i < count; ++i) {
    if (low[i] > high[i]) {
      // The error points at "high" when it is present, otherwise at "low". One of the two must
      // exist here, since with both absent every pair is -inf to +inf. Example: low = 10, high =
      // [5] fails on channel 0, with 10 above 5.
      const toml::node* at = table.get("high") != nullptr ? table.get("high") : table.get("low");
      reader.fail(*at, "channel " + std::to_string(i) + ": low limit " + std::to_string(low[i]) +
                           " is above high limit " + std::to_string(high[i]));
    }
    module->setRange(static_cast<int>(i), low[i], high[i]);
  }
  return module;
}

std::unique_ptr<Module> loadAo(const Reader& reader, const toml::table& table, uint8_t address) {
  // There are four channels by default, and 1 to 32 are allowed. Values are plain finite numbers
  // with no behaviours, set one per channel from the first.
  int channels = 4;
  if (const toml::node* n = table.get("channels"))
    channels = static_cast<int>(reader.integer(*n, "channels", 1, 32));
  auto module = std::make_unique<AnalogOutputModule>(address, channels);
  if (const toml::node* n = table.get("values")) {
    const toml::array& values =
        reader.arrayOf(*n, "values", static_cast<size_t>(channels), "channels");
    for (size_t i = 0; i < values.size(); ++i) {
      module->setValue(static_cast<int>(i),
                       static_cast<float>(reader.real(*values.get(i), "values entry")));
    }
  }
  return module;
}

std::unique_ptr<Module> loadCounter(const Reader& reader, const toml::table& table,
                                    uint8_t address) {
  // Counts may be constants or rates. setRate receives the optional rate as read, which is empty
  // for a plain count.
  int channels = 4;
  if (const toml::node* n = table.get("channels"))
    channels = static_cast<int>(reader.integer(*n, "channels", 1, 32));
  auto module = std::make_unique<CounterModule>(address, channels);
  if (const toml::node* n = table.get("counts")) {
    const toml::array& counts =
        reader.arrayOf(*n, "counts", static_cast<size_t>(channels), "channels");
    for (size_t i = 0; i < counts.size(); ++i) {
      const CounterInput input = loadCounterInput(reader, *counts.get(i), "counts entry");
      module->setCount(static_cast<int>(i), input.start);
      module->setRate(static_cast<int>(i), input.rate);
    }
  }
  return module;
}

std::unique_ptr<Module> loadTh(const Reader& reader, const toml::table& table, uint8_t address) {
  auto module = std::make_unique<TemperatureHumidityModule>(address);
  // Celsius takes seed index 0 and humidity takes 1, so the two inputs of one module draw
  // different noise and drift.
  if (const toml::node* n = table.get("celsius")) {
    AnalogInput input = loadAnalogInput(reader, *n, "celsius", behaviourSeed(address, 0));
    module->setCelsius(static_cast<float>(input.start));
    module->setCelsiusBehaviour(std::move(input.behaviour));
  }
  if (const toml::node* n = table.get("humidity")) {
    AnalogInput input = loadAnalogInput(reader, *n, "humidity", behaviourSeed(address, 1));
    module->setHumidity(static_cast<float>(input.start));
    module->setHumidityBehaviour(std::move(input.behaviour));
  }
  // Only "signed" and "plain" are known, and any other text fails at the value. When the key is
  // absent, the format is not set here.
  if (const toml::node* n = table.get("value_format")) {
    using Format = TemperatureHumidityModule::ValueFormat;
    const std::string name = reader.text(*n, "value_format");
    if (name == "signed") {
      module->setValueFormat(Format::Signed);
    } else if (name == "plain") {
      module->setValueFormat(Format::Plain);
    } else {
      reader.fail(*n, "unknown value format " + quoted(name) + " (expected signed or plain)");
    }
  }
  return module;
}

std::unique_ptr<Module> loadGateway(const Reader& reader, const toml::table& table,
                                    uint8_t address) {
  auto module = std::make_unique<GatewayModule>(address);
  // The array holds at most GatewayModule::kRegisters entries, each a byte from 0 to 255, stored
  // from register 0 upward.
  if (const toml::node* n = table.get("registers")) {
    const toml::array& registers =
        reader.arrayOf(*n, "registers", GatewayModule::kRegisters, "registers (128)");
    for (size_t i = 0; i < registers.size(); ++i) {
      module->setReg(static_cast<uint8_t>(i), static_cast<uint8_t>(reader.integer(
                                                  *registers.get(i), "registers entry", 0, 255)));
    }
  }
  return module;
}

// These are the kinds a module entry can name, each with the keys it accepts beside the ones every
// module has. Their order here is the order messages list them in, and the array's count of 7 must
// match the entries.
const std::array<ModuleKind, 7> kModuleKinds{{
    {"dio", &loadDio, {"inputs", "outputs", "di", "do", "di_counts"}},
    {"ai", &loadAi, {"channels", "values", "low", "high"}},
    {"ao", &loadAo, {"channels", "values"}},
    {"counter", &loadCounter, {"channels", "counts"}},
    {"th", &loadTh, {"celsius", "humidity", "value_format"}},
    {"gateway", &loadGateway, {"registers"}},
    {"hart",
     &loadHartModule,
     {"values", "low", "high", "data_format", "name", "firmware", "device_checksum", "devices"}},
}};

}  // namespace

std::span<const ModuleKind> moduleKinds() {
  return kModuleKinds;
}

// Linear search by exact name. It returns nullptr for an unknown kind, and the caller must check
// for that.
const ModuleKind* findModuleKind(std::string_view name) {
  for (const ModuleKind& kind : kModuleKinds) {
    if (kind.name == name) return &kind;
  }
  return nullptr;
}

// Inputs and outputs are each 0 to 32, and an absent key keeps the default of 8.
DigitalSize loadDigitalSize(const Reader& reader, const toml::table& table) {
  DigitalSize size;
  if (const toml::node* n = table.get("inputs"))
    size.inputs = static_cast<int>(reader.integer(*n, "inputs", 0, 32));
  if (const toml::node* n = table.get("outputs"))
    size.outputs = static_cast<int>(reader.integer(*n, "outputs", 0, 32));
  return size;
}

void loadDigitalValues(const Reader& reader, const toml::table& table, DigitalIoModule& module) {
  const int inputs = module.inputCount();
  // An input or output word with no bits past the module's channels.
  const auto word = [&](const char* key, int channels, const char* what) -> uint32_t {
    // An absent key gives 0. The mask has the low channels bits set: 8 channels give 0xFF, so
    // 0x100 fails. At 32 channels the full word is used, because shifting a 32-bit 1 by 32 is
    // undefined. With 0 channels the mask is 0, so any nonzero word fails.
    const toml::node* n = table.get(key);
    if (n == nullptr) return 0;
    const auto value = static_cast<uint32_t>(reader.integer(*n, key, 0, 0xFFFFFFFFLL));
    const uint32_t mask = channels >= 32 ? 0xFFFFFFFFu : (uint32_t{1} << channels) - 1u;
    if ((value & ~mask) != 0) {
      reader.fail(*n, std::string("\"") + key + "\" has bits past the module's " +
                          std::to_string(channels) + " " + what);
    }
    return value;
  };
  // "di": the input word, or one entry per input (0, 1 or a behaviour).
  const toml::node* di = table.get("di");
  // An array presets inputs one by one and may attach behaviours. Any other node, including an
  // absent key, goes through word, so a missing "di" sets every input to 0 and a non-integer fails
  // there.
  if (di != nullptr && di->is_array()) {
    const toml::array& entries = reader.arrayOf(*di, "di", static_cast<size_t>(inputs), "inputs");
    for (size_t i = 0; i < entries.size(); ++i) {
      DigitalInput input = loadDigitalInput(reader, *entries.get(i), "di entry");
      module.presetInput(static_cast<int>(i), input.start);
      module.setBehaviour(static_cast<int>(i), std::move(input.behaviour));
    }
  } else {
    module.setInputs(word("di", inputs, "inputs"));
  }
  module.setOutputs(word("do", module.outputCount(), "outputs"));
  // Every input's count is zeroed before "di_counts" is read, so inputs past a shorter array start
  // from 0.
  for (int channel = 0; channel < inputs; ++channel) module.setDiCount(channel, 0);
  if (const toml::node* n = table.get("di_counts")) {
    const toml::array& counts =
        reader.arrayOf(*n, "di_counts", static_cast<size_t>(inputs), "inputs");
    for (size_t i = 0; i < counts.size(); ++i) {
      module.setDiCount(static_cast<int>(i),
                        static_cast<uint32_t>(
                            reader.integer(*counts.get(i), "di_counts entry", 0, 0xFFFFFFFFLL)));
    }
  }
}

}  // namespace varn::sim::plant_file
