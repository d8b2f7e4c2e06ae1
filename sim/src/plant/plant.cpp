#include "varn/sim/plant/plant.h"
#include "varn/sim/plant/toml_messages.h"

#include <toml++/toml.h>
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "varn/sim/controller/library_modules.h"
#include "varn/sim/hart/hart_module.h"
#include "varn/sim/line/modules.h"
#include "varn/sim/line/multi_function_module.h"

namespace varn::sim {

PlantError::PlantError(std::string file, uint32_t line, std::string problem)
    : std::runtime_error(line > 0 ? file + ":" + std::to_string(line) + ": " + problem
                                  : file + ": " + problem),
      file_(std::move(file)),
      line_(line),
      problem_(std::move(problem)) {}

namespace {

using toml_messages::joined;
using toml_messages::quoted;
using toml_messages::typeName;

// Reads one plant text. One member function per section and per module kind,
// so that later sections slot in beside loadRemote.
class Loader {
 public:
  explicit Loader(std::string source) : source_(std::move(source)) {}

  Plant load(std::string_view text);

 private:
  using SectionLoader = void (Loader::*)(const toml::node&, const toml::key&, Plant&);
  struct Section {
    std::string_view name;
    SectionLoader load;
  };

  using KindLoader = std::unique_ptr<Module> (Loader::*)(const toml::table&, uint8_t);
  struct Kind {
    std::string_view name;
    KindLoader load;
    std::vector<std::string_view> keys;  // beside address, kind and fault
  };

  // Sections of the plant file.
  void loadRemote(const toml::node& node, const toml::key& key, Plant& plant);
  void loadController(const toml::node& node, const toml::key& key, Plant& plant);

  // [[remote.module]] entries.
  void loadModule(const toml::node& node, ModuleLine& line, std::map<uint8_t, uint32_t>& seen);
  std::unique_ptr<Module> loadDio(const toml::table& table, uint8_t address);
  template <class Digital>
  std::unique_ptr<Digital> loadDigital(const toml::table& table, uint8_t address);
  std::unique_ptr<Module> loadAi(const toml::table& table, uint8_t address);
  std::unique_ptr<Module> loadAo(const toml::table& table, uint8_t address);
  std::unique_ptr<Module> loadCounter(const toml::table& table, uint8_t address);
  std::unique_ptr<Module> loadTh(const toml::table& table, uint8_t address);
  std::unique_ptr<Module> loadGateway(const toml::table& table, uint8_t address);
  std::unique_ptr<Module> loadHart(const toml::table& table, uint8_t address);
  Fault loadFault(const toml::node& node);

  // [controller]: its [[controller.slot]] entries, [controller.board] and
  // [controller.panel].
  using SlotLoader = std::shared_ptr<SlotModule> (Loader::*)(const toml::table&);
  struct SlotKind {
    std::string_view name;
    SlotLoader load;
    std::vector<std::string_view> keys;  // beside slot and kind
  };
  void loadSlot(const toml::node& node, Controller& controller, std::map<int, uint32_t>& seen);
  std::shared_ptr<SlotModule> loadPointSlot(const toml::table& table, const Kind& kind);
  std::shared_ptr<SlotModule> loadK610(const toml::table& table);
  std::shared_ptr<SlotModule> loadK620(const toml::table& table);
  std::shared_ptr<SlotModule> loadK620F(const toml::table& table);
  std::shared_ptr<SlotModule> loadAnalogInputs(const toml::table& table, AnalogInputFamily family);
  std::shared_ptr<SlotModule> loadK630(const toml::table& table);
  std::shared_ptr<SlotModule> loadK640(const toml::table& table);
  std::shared_ptr<SlotModule> loadK650(const toml::table& table);
  std::shared_ptr<SlotModule> loadK670(const toml::table& table);
  std::shared_ptr<SlotModule> loadK660(const toml::table& table);
  std::shared_ptr<SlotModule> loadK7502M(const toml::table& table);
  std::shared_ptr<SlotModule> loadRegisters(const toml::table& table);
  std::string moduleName(const toml::table& table, std::string name) const;
  void configureLine(const toml::table& table, PointSlotModule& module);
  void loadBoard(const toml::node& node, Controller& controller);
  void loadEepromBytes(const toml::node& node, BoardEeprom& eeprom);
  void loadCalibration(const toml::node& node, BoardEeprom& eeprom);
  void loadPanel(const toml::node& node, Panel& panel);
  std::string text(const toml::node& node, std::string_view what) const;
  const toml::array& tablesOf(const toml::node& node, std::string_view what) const;

  static const std::array<Section, 2> kSections;
  static const std::array<Kind, 7> kKinds;
  static const std::array<SlotKind, 10> kSlotKinds;

  // Value readers: each fails with the node's line.
  [[noreturn]] void fail(uint32_t line, const std::string& problem) const {
    throw PlantError(source_, line, problem);
  }
  uint32_t lineOf(const toml::node& node) const { return node.source().begin.line; }
  uint32_t lineOf(const toml::key& key) const { return key.source().begin.line; }
  [[noreturn]] void fail(const toml::node& node, const std::string& problem) const {
    fail(lineOf(node), problem);
  }

  const toml::table& tableOf(const toml::node& node, std::string_view what) const;
  void checkKeys(const toml::table& table, std::string_view where,
                 const std::vector<std::string_view>& allowed) const;
  int64_t integer(const toml::node& node, std::string_view what, int64_t low, int64_t high) const;
  double real(const toml::node& node, std::string_view what, bool allowInfinite = false) const;
  bool boolean(const toml::node& node, std::string_view what) const;
  uint8_t address(const toml::node& node) const;
  const toml::array& arrayOf(const toml::node& node, std::string_view what, size_t maxSize,
                             std::string_view limit) const;

  std::string source_;
};

const std::array<Loader::Section, 2> Loader::kSections{{
    {"remote", &Loader::loadRemote},
    {"controller", &Loader::loadController},
}};

const std::array<Loader::Kind, 7> Loader::kKinds{{
    {"dio", &Loader::loadDio, {"inputs", "outputs", "di", "do", "di_counts"}},
    {"ai", &Loader::loadAi, {"channels", "values", "low", "high"}},
    {"ao", &Loader::loadAo, {"channels", "values"}},
    {"counter", &Loader::loadCounter, {"channels", "counts"}},
    {"th", &Loader::loadTh, {"celsius", "humidity"}},
    {"gateway", &Loader::loadGateway, {"registers"}},
    {"hart",
     &Loader::loadHart,
     {"values", "low", "high", "data_format", "name", "firmware", "devices"}},
}};

// Slot modules with a library of their own, and the others known by name.
// Every kind of kKinds may sit in a slot too, as a point module.
const std::array<Loader::SlotKind, 10> Loader::kSlotKinds{{
    {"K610", &Loader::loadK610, {"channels", "values"}},
    {"K620", &Loader::loadK620, {"channels", "values"}},
    {"K620F", &Loader::loadK620F, {"channels", "values"}},
    {"K630", &Loader::loadK630, {}},
    {"K640", &Loader::loadK640, {"modes", "counts", "frequencies"}},
    {"K650", &Loader::loadK650, {"di"}},
    {"K670", &Loader::loadK670, {"stations"}},
    {"K660", &Loader::loadK660, {}},
    {"K7502M",
     &Loader::loadK7502M,
     {"inputs", "outputs", "di", "do", "di_counts", "checksum", "fault"}},
    {"registers", &Loader::loadRegisters, {"name", "bytes"}},
}};

Plant Loader::load(std::string_view text) {
  toml::table root;
  try {
    root = toml::parse(text, source_);
  } catch (const toml::parse_error& error) {
    fail(error.source().begin.line, std::string(error.description()));
  }
  Plant plant;
  plant.source = source_;
  for (auto&& [key, node] : root) {
    const Section* section = nullptr;
    for (const Section& candidate : kSections) {
      if (candidate.name == key.str()) section = &candidate;
    }
    if (section == nullptr) {
      std::vector<std::string_view> names;
      for (const Section& candidate : kSections) names.push_back(candidate.name);
      fail(lineOf(key),
           "unknown section " + quoted(key.str()) + " (expected " + joined(names) + ")");
    }
    (this->*section->load)(node, key, plant);
  }
  return plant;
}

void Loader::loadRemote(const toml::node& node, const toml::key& key, Plant& plant) {
  if (!node.is_table()) fail(lineOf(key), "\"remote\" must be a table ([remote])");
  const toml::table& remote = *node.as_table();
  checkKeys(remote, "[remote]", {"baud", "checksum", "pace", "module"});
  if (const toml::node* baud = remote.get("baud")) {
    plant.remote.setBaud(static_cast<int>(integer(*baud, "baud", 50, 4'000'000)));
  }
  if (const toml::node* checksum = remote.get("checksum")) {
    plant.remote.setChecksum(boolean(*checksum, "checksum"));
  }
  if (const toml::node* pace = remote.get("pace")) plant.remotePace = boolean(*pace, "pace");
  if (const toml::node* modules = remote.get("module")) {
    const toml::array* entries = modules->as_array();
    if (entries == nullptr || !entries->is_array_of_tables()) {
      fail(*modules, "\"module\" must be an array of tables ([[remote.module]])");
    }
    std::map<uint8_t, uint32_t> seen;
    for (const toml::node& entry : *entries) loadModule(entry, plant.remote, seen);
  }
}

void Loader::loadModule(const toml::node& node, ModuleLine& line,
                        std::map<uint8_t, uint32_t>& seen) {
  const toml::table& table = tableOf(node, "[[remote.module]]");
  const toml::node* kindNode = table.get("kind");
  if (kindNode == nullptr) fail(table, "module without \"kind\"");
  const toml::value<std::string>* kindText = kindNode->as_string();
  if (kindText == nullptr)
    fail(*kindNode, "\"kind\" must be a string, not " + std::string(typeName(*kindNode)));
  const Kind* kind = nullptr;
  for (const Kind& candidate : kKinds) {
    if (candidate.name == kindText->get()) kind = &candidate;
  }
  if (kind == nullptr) {
    std::vector<std::string_view> names;
    for (const Kind& candidate : kKinds) names.push_back(candidate.name);
    fail(*kindNode,
         "unknown module kind " + quoted(kindText->get()) + " (expected " + joined(names) + ")");
  }
  std::vector<std::string_view> allowed{"address", "kind", "fault"};
  allowed.insert(allowed.end(), kind->keys.begin(), kind->keys.end());
  checkKeys(table, "module of kind " + quoted(kind->name), allowed);

  const toml::node* addressNode = table.get("address");
  if (addressNode == nullptr) fail(table, "module without \"address\"");
  const uint8_t moduleAddress = address(*addressNode);
  const auto [previous, fresh] = seen.emplace(moduleAddress, lineOf(*addressNode));
  if (!fresh) {
    fail(*addressNode, "duplicate module address " + protocol::formatByte(moduleAddress) +
                           " (first used at line " + std::to_string(previous->second) + ")");
  }
  line.addModule((this->*kind->load)(table, moduleAddress));
  if (const toml::node* fault = table.get("fault")) {
    line.setFault(moduleAddress, loadFault(*fault));
  }
}

std::unique_ptr<Module> Loader::loadDio(const toml::table& table, uint8_t moduleAddress) {
  return loadDigital<DigitalIoModule>(table, moduleAddress);
}

template <class Digital>
std::unique_ptr<Digital> Loader::loadDigital(const toml::table& table, uint8_t moduleAddress) {
  int inputs = 8;
  int outputs = 8;
  if (const toml::node* n = table.get("inputs"))
    inputs = static_cast<int>(integer(*n, "inputs", 0, 32));
  if (const toml::node* n = table.get("outputs"))
    outputs = static_cast<int>(integer(*n, "outputs", 0, 32));
  auto module = std::make_unique<Digital>(moduleAddress, inputs, outputs);
  const auto word = [&](const char* key, int channels) -> uint32_t {
    const toml::node* n = table.get(key);
    if (n == nullptr) return 0;
    const auto value = static_cast<uint32_t>(integer(*n, key, 0, 0xFFFFFFFFLL));
    const uint32_t mask = channels >= 32 ? 0xFFFFFFFFu : (uint32_t{1} << channels) - 1u;
    if ((value & ~mask) != 0) {
      fail(*n, std::string("\"") + key + "\" has bits past the module's " +
                   std::to_string(channels) +
                   (key[0] == 'd' && key[1] == 'i' ? " inputs" : " outputs"));
    }
    return value;
  };
  module->setInputs(word("di", inputs));
  module->setOutputs(word("do", outputs));
  for (int channel = 0; channel < inputs; ++channel) module->setDiCount(channel, 0);
  if (const toml::node* n = table.get("di_counts")) {
    const toml::array& counts = arrayOf(*n, "di_counts", static_cast<size_t>(inputs), "inputs");
    for (size_t i = 0; i < counts.size(); ++i) {
      module->setDiCount(
          static_cast<int>(i),
          static_cast<uint32_t>(integer(*counts.get(i), "di_counts entry", 0, 0xFFFFFFFFLL)));
    }
  }
  return module;
}

std::unique_ptr<Module> Loader::loadAi(const toml::table& table, uint8_t moduleAddress) {
  int channels = 8;
  if (const toml::node* n = table.get("channels"))
    channels = static_cast<int>(integer(*n, "channels", 1, 15));
  auto module = std::make_unique<AnalogInputModule>(moduleAddress, channels);
  const auto count = static_cast<size_t>(channels);
  if (const toml::node* n = table.get("values")) {
    const toml::array& values = arrayOf(*n, "values", count, "channels");
    for (size_t i = 0; i < values.size(); ++i) {
      module->setValue(static_cast<int>(i),
                       static_cast<float>(real(*values.get(i), "values entry")));
    }
  }
  // low and high: one number for every channel, or one per channel (missing: no limit).
  std::vector<float> low(count, -std::numeric_limits<float>::infinity());
  std::vector<float> high(count, std::numeric_limits<float>::infinity());
  const auto limits = [&](const char* key, std::vector<float>& out) {
    const toml::node* n = table.get(key);
    if (n == nullptr) return;
    if (n->is_array()) {
      const toml::array& entries = arrayOf(*n, key, count, "channels");
      for (size_t i = 0; i < entries.size(); ++i) {
        out[i] = static_cast<float>(real(*entries.get(i), std::string(key) + " entry", true));
      }
    } else {
      std::fill(out.begin(), out.end(), static_cast<float>(real(*n, key, true)));
    }
  };
  limits("low", low);
  limits("high", high);
  for (size_t i = 0; i < count; ++i) {
    if (low[i] > high[i]) {
      const toml::node* at = table.get("high") != nullptr ? table.get("high") : table.get("low");
      fail(*at, "channel " + std::to_string(i) + ": low limit " + std::to_string(low[i]) +
                    " is above high limit " + std::to_string(high[i]));
    }
    module->setRange(static_cast<int>(i), low[i], high[i]);
  }
  return module;
}

std::unique_ptr<Module> Loader::loadAo(const toml::table& table, uint8_t moduleAddress) {
  int channels = 4;
  if (const toml::node* n = table.get("channels"))
    channels = static_cast<int>(integer(*n, "channels", 1, 32));
  auto module = std::make_unique<AnalogOutputModule>(moduleAddress, channels);
  if (const toml::node* n = table.get("values")) {
    const toml::array& values = arrayOf(*n, "values", static_cast<size_t>(channels), "channels");
    for (size_t i = 0; i < values.size(); ++i) {
      module->setValue(static_cast<int>(i),
                       static_cast<float>(real(*values.get(i), "values entry")));
    }
  }
  return module;
}

std::unique_ptr<Module> Loader::loadCounter(const toml::table& table, uint8_t moduleAddress) {
  int channels = 4;
  if (const toml::node* n = table.get("channels"))
    channels = static_cast<int>(integer(*n, "channels", 1, 32));
  auto module = std::make_unique<CounterModule>(moduleAddress, channels);
  if (const toml::node* n = table.get("counts")) {
    const toml::array& counts = arrayOf(*n, "counts", static_cast<size_t>(channels), "channels");
    for (size_t i = 0; i < counts.size(); ++i) {
      module->setCount(static_cast<int>(i), static_cast<uint32_t>(integer(
                                                *counts.get(i), "counts entry", 0, 0xFFFFFFFFLL)));
    }
  }
  return module;
}

std::unique_ptr<Module> Loader::loadTh(const toml::table& table, uint8_t moduleAddress) {
  auto module = std::make_unique<TemperatureHumidityModule>(moduleAddress);
  if (const toml::node* n = table.get("celsius"))
    module->setCelsius(static_cast<float>(real(*n, "celsius")));
  if (const toml::node* n = table.get("humidity"))
    module->setHumidity(static_cast<float>(real(*n, "humidity")));
  return module;
}

std::unique_ptr<Module> Loader::loadGateway(const toml::table& table, uint8_t moduleAddress) {
  auto module = std::make_unique<GatewayModule>(moduleAddress);
  if (const toml::node* n = table.get("registers")) {
    const toml::array& registers =
        arrayOf(*n, "registers", GatewayModule::kRegisters, "registers (128)");
    for (size_t i = 0; i < registers.size(); ++i) {
      module->setReg(static_cast<uint8_t>(i),
                     static_cast<uint8_t>(integer(*registers.get(i), "registers entry", 0, 255)));
    }
  }
  return module;
}

// "hart": the HART analog input module and the field devices on its channels.
std::unique_ptr<Module> Loader::loadHart(const toml::table& table, uint8_t moduleAddress) {
  auto module = std::make_unique<HartModule>(moduleAddress);
  constexpr size_t kChannels = HartModule::kChannels;
  if (const toml::node* n = table.get("values")) {
    const toml::array& values = arrayOf(*n, "values", kChannels, "channels (8)");
    for (size_t i = 0; i < values.size(); ++i) {
      module->setValue(static_cast<int>(i),
                       static_cast<float>(real(*values.get(i), "values entry")));
    }
  }
  // low and high: one number for every channel, or one per channel (default -20 and 20).
  std::array<float, kChannels> low;
  std::array<float, kChannels> high;
  low.fill(-20.0f);
  high.fill(20.0f);
  const auto limits = [&](const char* key, std::array<float, kChannels>& out) {
    const toml::node* n = table.get(key);
    if (n == nullptr) return;
    if (n->is_array()) {
      const toml::array& entries = arrayOf(*n, key, kChannels, "channels (8)");
      for (size_t i = 0; i < entries.size(); ++i) {
        out[i] = static_cast<float>(real(*entries.get(i), std::string(key) + " entry"));
      }
    } else {
      out.fill(static_cast<float>(real(*n, key)));
    }
  };
  limits("low", low);
  limits("high", high);
  for (size_t i = 0; i < kChannels; ++i) {
    if (low[i] > high[i]) {
      fail(*(table.get("high") != nullptr ? table.get("high") : table.get("low")),
           "channel " + std::to_string(i) + ": low is above high");
    }
    module->setRange(static_cast<int>(i), low[i], high[i]);
  }
  if (const toml::node* n = table.get("data_format")) {
    module->setDataFormat(static_cast<int>(integer(*n, "data_format", 0, 3)));
  }
  if (const toml::node* n = table.get("name")) module->setName(text(*n, "name"));
  if (const toml::node* n = table.get("firmware")) module->setFirmware(text(*n, "firmware"));
  if (const toml::node* n = table.get("devices")) {
    std::array<bool, kChannels> taken{};
    for (const toml::node& entry : tablesOf(*n, "\"devices\"")) {
      const toml::table& fields = *entry.as_table();
      checkKeys(
          fields, "HART device",
          {"channel", "polling_address", "manufacturer", "device_type", "device_id", "variables",
           "units", "loop_current", "percent_of_range", "device_status", "delay_polls"});
      const toml::node* channelNode = fields.get("channel");
      if (channelNode == nullptr) fail(entry, "HART device without \"channel\"");
      const auto channel = static_cast<size_t>(integer(*channelNode, "channel", 0, 7));
      if (taken[channel])
        fail(*channelNode, "channel " + std::to_string(channel) + " has a device already");
      taken[channel] = true;
      HartFieldDevice device;
      const auto byte = [&](const char* key, uint8_t& out, int64_t highest) {
        if (const toml::node* f = fields.get(key))
          out = static_cast<uint8_t>(integer(*f, key, 0, highest));
      };
      byte("polling_address", device.pollingAddress, 63);
      byte("manufacturer", device.manufacturerId, 255);
      byte("device_type", device.deviceType, 255);
      byte("device_status", device.deviceStatus, 255);
      if (const toml::node* f = fields.get("device_id")) {
        device.deviceId = static_cast<uint32_t>(integer(*f, "device_id", 0, 0xFFFFFF));
      }
      if (const toml::node* f = fields.get("variables")) {
        const toml::array& values = arrayOf(*f, "variables", 4, "variables (4)");
        for (size_t i = 0; i < values.size(); ++i) {
          device.variables[i] = static_cast<float>(real(*values.get(i), "variables entry"));
        }
      }
      if (const toml::node* f = fields.get("units")) {
        const toml::array& units = arrayOf(*f, "units", 4, "variables (4)");
        for (size_t i = 0; i < units.size(); ++i) {
          device.units[i] = static_cast<uint8_t>(integer(*units.get(i), "units entry", 0, 255));
        }
      }
      if (const toml::node* f = fields.get("loop_current")) {
        device.loopCurrent = static_cast<float>(real(*f, "loop_current"));
      }
      if (const toml::node* f = fields.get("percent_of_range")) {
        device.percentOfRange = static_cast<float>(real(*f, "percent_of_range"));
      }
      if (const toml::node* f = fields.get("delay_polls")) {
        device.replyDelayPolls = static_cast<int>(integer(*f, "delay_polls", -1, 1'000'000));
      }
      module->attachDevice(static_cast<int>(channel), device);
    }
  }
  return module;
}

Fault Loader::loadFault(const toml::node& node) {
  const toml::table& table = tableOf(node, "\"fault\"");
  checkKeys(table, "\"fault\"", {"kind", "delay_ms", "count"});
  const toml::node* kindNode = table.get("kind");
  if (kindNode == nullptr) fail(node, "fault without \"kind\"");
  const toml::value<std::string>* kindText = kindNode->as_string();
  if (kindText == nullptr)
    fail(*kindNode, "fault \"kind\" must be a string, not " + std::string(typeName(*kindNode)));
  const auto kind = faultKindFromName(kindText->get());
  if (!kind) {
    fail(*kindNode,
         "unknown fault kind " + quoted(kindText->get()) +
             " (expected none, no_answer, late, garbage, truncated, wrong_checksum or noise)");
  }
  Fault fault;
  fault.kind = *kind;
  if (const toml::node* delay = table.get("delay_ms")) {
    if (fault.kind != Fault::Kind::Late)
      fail(*delay, "\"delay_ms\" applies to a \"late\" fault only");
    fault.delayMs = static_cast<int>(integer(*delay, "delay_ms", 0, 600'000));
  } else if (fault.kind == Fault::Kind::Late) {
    fail(node, "a \"late\" fault needs \"delay_ms\"");
  }
  if (const toml::node* count = table.get("count")) {
    fault.count = static_cast<int>(integer(*count, "count", -1, std::numeric_limits<int>::max()));
  }
  return fault;
}

void Loader::loadController(const toml::node& node, const toml::key& key, Plant& plant) {
  if (!node.is_table()) fail(lineOf(key), "\"controller\" must be a table ([controller])");
  const toml::table& table = *node.as_table();
  checkKeys(table, "[controller]", {"line", "slots", "gpio_high", "slot", "board", "panel"});
  ControllerLine line = ControllerLine::Ce;
  if (const toml::node* n = table.get("line")) {
    const std::string name = text(*n, "line");
    const auto found = controllerLineFromName(name);
    if (!found) fail(*n, "unknown controller line " + quoted(name) + " (expected ce or x86)");
    line = *found;
  }
  const ControllerLineTraits& traits = controllerLineTraits(line);
  int slots = traits.maxSlots;
  if (const toml::node* n = table.get("slots")) {
    slots = static_cast<int>(integer(*n, "slots", 0, traits.maxSlots));
  }
  auto controller = std::make_shared<Controller>(line, slots);
  if (const toml::node* n = table.get("gpio_high")) {
    const toml::array& lines = arrayOf(*n, "gpio_high", GpioBank::kLines, "GPIO lines");
    for (const toml::node& entry : lines) {
      controller->gpio().set(
          static_cast<uint32_t>(integer(entry, "gpio_high entry", 0, GpioBank::kLines - 1)), true);
    }
  }
  if (const toml::node* n = table.get("slot")) {
    std::map<int, uint32_t> seen;
    for (const toml::node& entry : tablesOf(*n, "[[controller.slot]]")) {
      loadSlot(entry, *controller, seen);
    }
  }
  if (const toml::node* n = table.get("board")) loadBoard(*n, *controller);
  if (const toml::node* n = table.get("panel")) loadPanel(*n, controller->panel());
  plant.controller = std::move(controller);
}

void Loader::loadSlot(const toml::node& node, Controller& controller,
                      std::map<int, uint32_t>& seen) {
  const toml::table& table = tableOf(node, "[[controller.slot]]");
  const toml::node* slotNode = table.get("slot");
  if (slotNode == nullptr) fail(table, "slot module without \"slot\"");
  const int slot = static_cast<int>(integer(*slotNode, "slot", 0, 255));
  if (!controller.hasSlot(slot)) {
    fail(*slotNode, "the " + std::string(controller.traits().name) +
                        "-line controller has no slot " + std::to_string(slot) + " (slots " +
                        std::to_string(controller.firstSlot()) + " to " +
                        std::to_string(controller.lastSlot()) + ")");
  }
  const auto [previous, fresh] = seen.emplace(slot, lineOf(*slotNode));
  if (!fresh) {
    fail(*slotNode, "slot " + std::to_string(slot) + " already has a module (line " +
                        std::to_string(previous->second) + ")");
  }
  const toml::node* kindNode = table.get("kind");
  if (kindNode == nullptr) fail(table, "slot module without \"kind\"");
  const std::string kindName = text(*kindNode, "kind");

  for (const SlotKind& kind : kSlotKinds) {
    if (kind.name != kindName) continue;
    std::vector<std::string_view> allowed{"slot", "kind"};
    allowed.insert(allowed.end(), kind.keys.begin(), kind.keys.end());
    checkKeys(table, "slot module of kind " + quoted(kind.name), allowed);
    controller.install(slot, (this->*kind.load)(table));
    return;
  }
  for (const Kind& kind : kKinds) {
    if (kind.name != kindName) continue;
    std::vector<std::string_view> allowed{"slot", "kind", "bus", "name", "checksum", "fault"};
    allowed.insert(allowed.end(), kind.keys.begin(), kind.keys.end());
    checkKeys(table, "slot module of kind " + quoted(kind.name), allowed);
    controller.install(slot, loadPointSlot(table, kind));
    return;
  }
  std::vector<std::string_view> names;
  for (const SlotKind& kind : kSlotKinds) names.push_back(kind.name);
  for (const Kind& kind : kKinds) names.push_back(kind.name);
  fail(*kindNode,
       "unknown slot module kind " + quoted(kindName) + " (expected " + joined(names) + ")");
}

// A Varn protocol model at address 00 on the parallel or the serial slot bus.
std::shared_ptr<SlotModule> Loader::loadPointSlot(const toml::table& table, const Kind& kind) {
  SlotBus bus = SlotBus::Serial;
  if (const toml::node* n = table.get("bus")) {
    const std::string name = text(*n, "bus");
    const auto found = slotBusFromName(name);
    if (!found) fail(*n, "unknown slot bus " + quoted(name) + " (expected parallel or serial)");
    bus = *found;
  }
  std::string name = "SIM-" + std::string(kind.name);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto module = std::make_shared<PointSlotModule>(
      moduleName(table, name), bus, (this->*kind.load)(table, PointSlotModule::kAddress));
  configureLine(table, *module);
  return module;
}

// The module name the controller reports: the "name" key, or the default.
std::string Loader::moduleName(const toml::table& table, std::string name) const {
  if (const toml::node* n = table.get("name")) {
    name = text(*n, "name");
    if (name.size() > SlotModule::kMaxNameLength) {
      fail(*n, "module name " + quoted(name) + " is longer than " +
                   std::to_string(SlotModule::kMaxNameLength) + " characters");
    }
  }
  return name;
}

// The slot module's own line: its checksum and an injected fault.
void Loader::configureLine(const toml::table& table, PointSlotModule& module) {
  if (const toml::node* n = table.get("checksum")) {
    module.line().setChecksum(boolean(*n, "checksum"));
  }
  if (const toml::node* n = table.get("fault")) {
    module.line().setFault(PointSlotModule::kAddress, loadFault(*n));
  }
}

std::shared_ptr<SlotModule> Loader::loadK610(const toml::table& table) {
  return loadAnalogInputs(table, AnalogInputFamily::K610);
}
std::shared_ptr<SlotModule> Loader::loadK620(const toml::table& table) {
  return loadAnalogInputs(table, AnalogInputFamily::K620);
}
std::shared_ptr<SlotModule> Loader::loadK620F(const toml::table& table) {
  return loadAnalogInputs(table, AnalogInputFamily::K620F);
}

std::shared_ptr<SlotModule> Loader::loadAnalogInputs(const toml::table& table,
                                                     AnalogInputFamily family) {
  int channels = AnalogInputSlotModule::kDefaultChannels;
  if (const toml::node* n = table.get("channels")) {
    channels = static_cast<int>(integer(*n, "channels", 1, AnalogInputSlotModule::kMaxChannels));
  }
  auto module = std::make_shared<AnalogInputSlotModule>(family, channels);
  if (const toml::node* n = table.get("values")) {
    const toml::array& values = arrayOf(*n, "values", static_cast<size_t>(channels), "channels");
    for (size_t i = 0; i < values.size(); ++i) {
      module->setValue(static_cast<int>(i),
                       static_cast<float>(real(*values.get(i), "values entry")));
    }
  }
  return module;
}

std::shared_ptr<SlotModule> Loader::loadK630(const toml::table&) {
  return std::make_shared<AnalogOutputSlotModule>();
}

std::shared_ptr<SlotModule> Loader::loadK640(const toml::table& table) {
  auto module = std::make_shared<CounterSlotModule>();
  constexpr size_t kChannels = CounterSlotModule::kChannels;
  if (const toml::node* n = table.get("modes")) {
    const toml::array& modes = arrayOf(*n, "modes", kChannels, "channels");
    for (size_t i = 0; i < modes.size(); ++i) {
      module->setMode(static_cast<int>(i), static_cast<CounterSlotModule::Mode>(
                                               integer(*modes.get(i), "modes entry", 0, 4)));
    }
  }
  if (const toml::node* n = table.get("counts")) {
    const toml::array& counts = arrayOf(*n, "counts", kChannels, "channels");
    for (size_t i = 0; i < counts.size(); ++i) {
      module->setCount(static_cast<int>(i), static_cast<uint32_t>(integer(
                                                *counts.get(i), "counts entry", 0, 0xFFFFFFFFLL)));
    }
  }
  if (const toml::node* n = table.get("frequencies")) {
    const toml::array& hertz = arrayOf(*n, "frequencies", kChannels, "channels");
    for (size_t i = 0; i < hertz.size(); ++i) {
      module->setFrequency(
          static_cast<int>(i),
          static_cast<uint32_t>(integer(*hertz.get(i), "frequencies entry", 0, 0xFFFFFFFFLL)));
    }
  }
  return module;
}

std::shared_ptr<SlotModule> Loader::loadK650(const toml::table& table) {
  auto module = std::make_shared<PwmSlotModule>();
  if (const toml::node* n = table.get("di")) {
    module->setInputs(
        static_cast<uint32_t>(integer(*n, "di", 0, (int64_t{1} << PwmSlotModule::kInputs) - 1)));
  }
  return module;
}

std::shared_ptr<SlotModule> Loader::loadK670(const toml::table& table) {
  auto module = std::make_shared<QlinkSlotModule>();
  if (const toml::node* n = table.get("stations")) {
    std::map<std::pair<int, int>, uint32_t> seen;
    for (const toml::node& entry : tablesOf(*n, "\"stations\"")) {
      const toml::table& station = tableOf(entry, "a station");
      checkKeys(station, "a station", {"part1", "part2", "di"});
      const toml::node* part1 = station.get("part1");
      const toml::node* part2 = station.get("part2");
      if (part1 == nullptr || part2 == nullptr) fail(entry, "a station needs part1 and part2");
      const int first =
          static_cast<int>(integer(*part1, "part1", 0, QlinkSlotModule::kMaxAddressPart));
      const int second =
          static_cast<int>(integer(*part2, "part2", 0, QlinkSlotModule::kMaxAddressPart));
      if (!seen.emplace(std::pair{first, second}, lineOf(entry)).second) {
        fail(entry,
             "duplicate QLINK station " + std::to_string(first) + ":" + std::to_string(second));
      }
      uint16_t inputs = 0;
      if (const toml::node* di = station.get("di")) {
        inputs = static_cast<uint16_t>(integer(*di, "di", 0, 0xFFFF));
      }
      module->addStation(first, second, inputs);
    }
  }
  return module;
}

std::shared_ptr<SlotModule> Loader::loadK660(const toml::table&) {
  return std::make_shared<SlotModule>("K660");
}

std::shared_ptr<SlotModule> Loader::loadK7502M(const toml::table& table) {
  auto module = std::make_shared<PointSlotModule>(
      "K7502M", SlotBus::Serial,
      loadDigital<MultiFunctionModule>(table, PointSlotModule::kAddress));
  configureLine(table, *module);
  return module;
}

std::shared_ptr<SlotModule> Loader::loadRegisters(const toml::table& table) {
  auto registers = std::make_shared<RegisterFile>();
  if (const toml::node* n = table.get("bytes")) {
    const toml::array& bytes = arrayOf(*n, "bytes", RegisterFile::kSize, "registers");
    for (size_t i = 0; i < bytes.size(); ++i) {
      registers->set(static_cast<uint32_t>(i),
                     static_cast<uint8_t>(integer(*bytes.get(i), "bytes entry", 0, 255)));
    }
  }
  return std::make_shared<RegisterSlotModule>(moduleName(table, "SIM-REGISTERS"), registers);
}

void Loader::loadBoard(const toml::node& node, Controller& controller) {
  const toml::table& table = tableOf(node, "[controller.board]");
  checkKeys(table, "[controller.board]",
            {"model", "id", "ai_type", "di", "ai", "eeprom", "calibration"});
  const toml::node* modelNode = table.get("model");
  if (modelNode == nullptr) fail(table, "board without \"model\"");
  const std::string name = text(*modelNode, "model");
  const auto model = boardModelFromName(name);
  if (!model)
    fail(*modelNode, "unknown board model " + quoted(name) + " (expected ZB302K, ZB302 or ZB301)");
  auto board = std::make_shared<ExpansionBoard>(*model);
  if (const toml::node* n = table.get("id"))
    board->setId(static_cast<uint8_t>(integer(*n, "id", 0, 255)));
  if (const toml::node* n = table.get("ai_type")) {
    board->setInputType(static_cast<uint8_t>(integer(*n, "ai_type", 0, 255)));
  }
  if (const toml::node* n = table.get("di")) {
    board->setInputs(
        static_cast<uint32_t>(integer(*n, "di", 0, (1 << ExpansionBoard::kDigitalInputs) - 1)));
  }
  if (const toml::node* n = table.get("ai")) {
    const toml::array& volts =
        arrayOf(*n, "ai", static_cast<size_t>(board->traits().analogInputs), "analog inputs");
    for (size_t i = 0; i < volts.size(); ++i) {
      board->setInputVoltage(static_cast<int>(i),
                             static_cast<float>(real(*volts.get(i), "ai entry")));
    }
  }
  if (const toml::node* n = table.get("eeprom")) {
    for (const toml::node& entry : tablesOf(*n, "[[controller.board.eeprom]]")) {
      loadEepromBytes(entry, board->eeprom());
    }
  }
  if (const toml::node* n = table.get("calibration")) {
    for (const toml::node& entry : tablesOf(*n, "[[controller.board.calibration]]")) {
      loadCalibration(entry, board->eeprom());
    }
  }
  controller.setBoard(std::move(board));
}

// Raw bytes (or text) at a block and address; they must fit in the block.
void Loader::loadEepromBytes(const toml::node& node, BoardEeprom& eeprom) {
  const toml::table& table = tableOf(node, "[[controller.board.eeprom]]");
  checkKeys(table, "[[controller.board.eeprom]]", {"block", "address", "bytes", "text"});
  const toml::node* blockNode = table.get("block");
  if (blockNode == nullptr) fail(table, "EEPROM bytes without \"block\"");
  const int block = static_cast<int>(integer(*blockNode, "block", 0, BoardEeprom::kBlocks - 1));
  int address = 0;
  if (const toml::node* n = table.get("address")) {
    address = static_cast<int>(integer(*n, "address", 0, BoardEeprom::kBlockSize - 1));
  }
  const toml::node* bytesNode = table.get("bytes");
  const toml::node* textNode = table.get("text");
  if ((bytesNode == nullptr) == (textNode == nullptr)) {
    fail(table, "EEPROM bytes need exactly one of \"bytes\" and \"text\"");
  }
  std::vector<uint8_t> bytes;
  const toml::node& data = bytesNode != nullptr ? *bytesNode : *textNode;
  if (bytesNode != nullptr) {
    for (const toml::node& entry :
         arrayOf(data, "bytes", BoardEeprom::kBlockSize, "bytes of a block")) {
      bytes.push_back(static_cast<uint8_t>(integer(entry, "bytes entry", 0, 255)));
    }
  } else {
    const std::string characters = text(data, "text");
    bytes.assign(characters.begin(), characters.end());
  }
  if (address + bytes.size() > static_cast<size_t>(BoardEeprom::kBlockSize)) {
    fail(data, std::to_string(bytes.size()) + " bytes at address " + std::to_string(address) +
                   " run past the end of block " + std::to_string(block));
  }
  eeprom.load(block, address, bytes);
}

// A calibration record: its gain and offset fields (8 characters each) at
// 16 x record in the calibration block.
void Loader::loadCalibration(const toml::node& node, BoardEeprom& eeprom) {
  constexpr int kCalibrationBlock = 7;
  constexpr size_t kFieldLength = 8;
  constexpr int kRecordLength = 16;
  const toml::table& table = tableOf(node, "[[controller.board.calibration]]");
  checkKeys(table, "[[controller.board.calibration]]", {"record", "gain", "offset"});
  const toml::node* recordNode = table.get("record");
  if (recordNode == nullptr) fail(table, "calibration without \"record\"");
  const int record = static_cast<int>(
      integer(*recordNode, "record", 0, BoardEeprom::kBlockSize / kRecordLength - 1));
  if (table.get("gain") == nullptr && table.get("offset") == nullptr) {
    fail(table, "calibration record without \"gain\" or \"offset\"");
  }
  const auto field = [&](const char* key, int at) {
    const toml::node* n = table.get(key);
    if (n == nullptr) return;
    const std::string value = text(*n, key);
    if (value.size() != kFieldLength) {
      fail(*n, quoted(key) + " must be " + std::to_string(kFieldLength) + " characters, not " +
                   quoted(value));
    }
    eeprom.load(kCalibrationBlock, record * kRecordLength + at,
                std::vector<uint8_t>(value.begin(), value.end()));
  };
  field("gain", 0);
  field("offset", static_cast<int>(kFieldLength));
}

void Loader::loadPanel(const toml::node& node, Panel& panel) {
  const toml::table& table = tableOf(node, "[controller.panel]");
  checkKeys(table, "[controller.panel]", {"fitted", "backlight", "leds", "frequency", "duty"});
  if (const toml::node* n = table.get("fitted")) panel.setFitted(boolean(*n, "fitted"));
  if (const toml::node* n = table.get("backlight")) panel.setBacklight(boolean(*n, "backlight"));
  if (const toml::node* n = table.get("leds")) {
    const toml::array& leds = arrayOf(*n, "leds", Panel::kLeds, "LEDs");
    for (size_t i = 0; i < leds.size(); ++i) {
      panel.setLed(static_cast<int>(i), boolean(*leds.get(i), "leds entry"));
    }
  }
  int frequency = panel.frequencyHz();
  int duty = panel.dutyPercent();
  if (const toml::node* n = table.get("frequency")) {
    frequency =
        static_cast<int>(integer(*n, "frequency", Panel::kMinFrequencyHz, Panel::kMaxFrequencyHz));
  }
  if (const toml::node* n = table.get("duty")) duty = static_cast<int>(integer(*n, "duty", 0, 100));
  panel.setFrequencyDuty(frequency, duty);
}

std::string Loader::text(const toml::node& node, std::string_view what) const {
  const toml::value<std::string>* value = node.as_string();
  if (value == nullptr) {
    fail(node, quoted(what) + " must be a string, not " + std::string(typeName(node)));
  }
  return value->get();
}

const toml::array& Loader::tablesOf(const toml::node& node, std::string_view what) const {
  const toml::array* entries = node.as_array();
  if (entries == nullptr || !entries->is_array_of_tables()) {
    fail(node, std::string(what) + " must be an array of tables");
  }
  return *entries;
}

const toml::table& Loader::tableOf(const toml::node& node, std::string_view what) const {
  const toml::table* table = node.as_table();
  if (table == nullptr) {
    fail(node, std::string(what) + " must be a table, not " + std::string(typeName(node)));
  }
  return *table;
}

void Loader::checkKeys(const toml::table& table, std::string_view where,
                       const std::vector<std::string_view>& allowed) const {
  for (auto&& [key, value] : table) {
    if (std::find(allowed.begin(), allowed.end(), key.str()) == allowed.end()) {
      fail(lineOf(key), "unknown key " + quoted(key.str()) + " in " + std::string(where) +
                            " (expected " + joined(allowed) + ")");
    }
  }
}

int64_t Loader::integer(const toml::node& node, std::string_view what, int64_t low,
                        int64_t high) const {
  const toml::value<int64_t>* value = node.as_integer();
  if (value == nullptr) {
    fail(node, quoted(what) + " must be an integer, not " + std::string(typeName(node)));
  }
  if (value->get() < low || value->get() > high) {
    fail(node, quoted(what) + " = " + std::to_string(value->get()) + " is out of range " +
                   std::to_string(low) + " to " + std::to_string(high));
  }
  return value->get();
}

double Loader::real(const toml::node& node, std::string_view what, bool allowInfinite) const {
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
  if (std::isfinite(result) && std::fabs(result) > std::numeric_limits<float>::max()) {
    fail(node, quoted(what) + " is out of the single-precision range");
  }
  return result;
}

bool Loader::boolean(const toml::node& node, std::string_view what) const {
  const toml::value<bool>* value = node.as_boolean();
  if (value == nullptr) {
    fail(node, quoted(what) + " must be true or false, not " + std::string(typeName(node)));
  }
  return value->get();
}

uint8_t Loader::address(const toml::node& node) const {
  if (const toml::value<std::string>* text = node.as_string()) {
    std::string_view digits = text->get();
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
      digits.remove_prefix(2);
    }
    unsigned value = 0;
    bool ok = !digits.empty() && digits.size() <= 2;
    for (char c : digits) {
      const int digit = (c >= '0' && c <= '9')   ? c - '0'
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                 : -1;
      if (digit < 0) ok = false;
      value = value * 16 + static_cast<unsigned>(digit < 0 ? 0 : digit);
    }
    if (!ok) {
      fail(node, "\"address\" " + quoted(text->get()) +
                     " is not one or two hexadecimal digits (00 to FF)");
    }
    return static_cast<uint8_t>(value);
  }
  if (node.as_integer() == nullptr) {
    fail(node, "\"address\" must be an integer or a hex text such as \"1A\", not " +
                   std::string(typeName(node)));
  }
  return static_cast<uint8_t>(integer(node, "address", 0, 255));
}

const toml::array& Loader::arrayOf(const toml::node& node, std::string_view what, size_t maxSize,
                                   std::string_view limit) const {
  const toml::array* array = node.as_array();
  if (array == nullptr)
    fail(node, quoted(what) + " must be an array, not " + std::string(typeName(node)));
  if (array->size() > maxSize) {
    fail(node, quoted(what) + " has " + std::to_string(array->size()) + " entries, more than the " +
                   std::to_string(maxSize) + " " + std::string(limit));
  }
  return *array;
}

}  // namespace

Plant parsePlantText(std::string_view text, std::string_view sourceName) {
  return Loader(std::string(sourceName)).load(text);
}

Plant loadPlantFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PlantError(path, 0, std::string("cannot open: ") + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw PlantError(path, 0, "cannot read");
  return parsePlantText(text.str(), path);
}

}  // namespace varn::sim
