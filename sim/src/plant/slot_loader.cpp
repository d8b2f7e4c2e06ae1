// The slot module kinds of [[controller.slot]] entries that have a library
// of their own, and those known by name.
#include <array>
#include <map>
#include <utility>

#include "loaders.h"
#include "varn/files/toml_messages.h"
#include "varn/sim/controller/library_modules.h"
#include "varn/sim/line/multi_function_module.h"

namespace varn::sim::plant_file {
namespace {

// Shared by K610, K620 and K620F. "channels" (1 to kMaxChannels, default kDefaultChannels) is read
// first because it sizes the module and is the size passed to arrayOf for "values"; entry i sets
// channel i as a float.
std::shared_ptr<SlotModule> loadAnalogInputs(const Reader& reader, const toml::table& table,
                                             AnalogInputFamily family) {
  int channels = AnalogInputSlotModule::kDefaultChannels;
  if (const toml::node* n = table.get("channels")) {
    channels =
        static_cast<int>(reader.integer(*n, "channels", 1, AnalogInputSlotModule::kMaxChannels));
  }
  auto module = std::make_shared<AnalogInputSlotModule>(family, channels);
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

// The three analog input kinds differ only in the family passed on.
std::shared_ptr<SlotModule> loadK610(const Reader& reader, const toml::table& table) {
  return loadAnalogInputs(reader, table, AnalogInputFamily::K610);
}
std::shared_ptr<SlotModule> loadK620(const Reader& reader, const toml::table& table) {
  return loadAnalogInputs(reader, table, AnalogInputFamily::K620);
}
std::shared_ptr<SlotModule> loadK620F(const Reader& reader, const toml::table& table) {
  return loadAnalogInputs(reader, table, AnalogInputFamily::K620F);
}

// Takes no keys; the reader and table go unused.
std::shared_ptr<SlotModule> loadK630(const Reader&, const toml::table&) {
  return std::make_shared<AnalogOutputSlotModule>();
}

// Each optional array is read with kChannels as its size, and entry i sets channel i.
std::shared_ptr<SlotModule> loadK640(const Reader& reader, const toml::table& table) {
  auto module = std::make_shared<CounterSlotModule>();
  constexpr size_t kChannels = CounterSlotModule::kChannels;
  if (const toml::node* n = table.get("modes")) {
    const toml::array& modes = reader.arrayOf(*n, "modes", kChannels, "channels");
    for (size_t i = 0; i < modes.size(); ++i) {
      // Modes must be 0 to 4 before the cast to CounterSlotModule::Mode.
      module->setMode(static_cast<int>(i), static_cast<CounterSlotModule::Mode>(
                                               reader.integer(*modes.get(i), "modes entry", 0, 4)));
    }
  }
  if (const toml::node* n = table.get("counts")) {
    const toml::array& counts = reader.arrayOf(*n, "counts", kChannels, "channels");
    for (size_t i = 0; i < counts.size(); ++i) {
      // Counts and frequencies take the full unsigned 32-bit range, 0 to 4,294,967,295, so the
      // cast keeps every accepted value.
      module->setCount(static_cast<int>(i), static_cast<uint32_t>(reader.integer(
                                                *counts.get(i), "counts entry", 0, 0xFFFFFFFFLL)));
    }
  }
  if (const toml::node* n = table.get("frequencies")) {
    const toml::array& hertz = reader.arrayOf(*n, "frequencies", kChannels, "channels");
    for (size_t i = 0; i < hertz.size(); ++i) {
      module->setFrequency(static_cast<int>(i),
                           static_cast<uint32_t>(reader.integer(*hertz.get(i), "frequencies entry",
                                                                0, 0xFFFFFFFFLL)));
    }
  }
  return module;
}

std::shared_ptr<SlotModule> loadK650(const Reader& reader, const toml::table& table) {
  auto module = std::make_shared<PwmSlotModule>();
  if (const toml::node* n = table.get("di")) {
    // One bit per input, so the upper bound is 2^kInputs - 1. Shifting a 64-bit one keeps the
    // shift itself out of int's range.
    module->setInputs(static_cast<uint32_t>(
        reader.integer(*n, "di", 0, (int64_t{1} << PwmSlotModule::kInputs) - 1)));
  }
  return module;
}

// One QLINK station; seen maps the stations so far to their lines.
void loadStation(const Reader& reader, const toml::node& entry, QlinkSlotModule& module,
                 std::map<std::pair<int, int>, uint32_t>& seen) {
  // Both address parts are required and range-checked against kMaxAddressPart. Only the pair, not
  // each part, must be unique.
  const toml::table& station = reader.tableOf(entry, "a station");
  reader.checkKeys(station, "a station", {"part1", "part2", "di"});
  const toml::node* part1 = station.get("part1");
  const toml::node* part2 = station.get("part2");
  if (part1 == nullptr || part2 == nullptr) reader.fail(entry, "a station needs part1 and part2");
  const int first =
      static_cast<int>(reader.integer(*part1, "part1", 0, QlinkSlotModule::kMaxAddressPart));
  const int second =
      static_cast<int>(reader.integer(*part2, "part2", 0, QlinkSlotModule::kMaxAddressPart));
  // The second member of emplace's result is false when the pair is already in seen. So 1:2 and
  // 2:1 are distinct stations, but a second 1:2 is an error.
  if (!seen.emplace(std::pair{first, second}, Reader::lineOf(entry)).second) {
    reader.fail(entry,
                "duplicate QLINK station " + std::to_string(first) + ":" + std::to_string(second));
  }
  // Station inputs default to 0 when "di" is absent.
  uint16_t inputs = 0;
  if (const toml::node* di = station.get("di")) {
    inputs = static_cast<uint16_t>(reader.integer(*di, "di", 0, 0xFFFF));
  }
  module.addStation(first, second, inputs);
}

// Without "stations" the module has none. Each call starts its own seen map, so two K670 slots may
// reuse a station pair.
std::shared_ptr<SlotModule> loadK670(const Reader& reader, const toml::table& table) {
  auto module = std::make_shared<QlinkSlotModule>();
  if (const toml::node* n = table.get("stations")) {
    std::map<std::pair<int, int>, uint32_t> seen;
    for (const toml::node& entry : reader.tablesOf(*n, "\"stations\"")) {
      loadStation(reader, entry, *module, seen);
    }
  }
  return module;
}

// A plain module known only by its name, with no keys of its own.
std::shared_ptr<SlotModule> loadK660(const Reader&, const toml::table&) {
  return std::make_shared<SlotModule>("K660");
}

// The serial point module wraps a MultiFunctionModule at PointSlotModule::kAddress; its line's
// checksum and fault are read after it is built.
std::shared_ptr<SlotModule> loadK7502M(const Reader& reader, const toml::table& table) {
  auto module = std::make_shared<PointSlotModule>(
      "K7502M", SlotBus::Serial,
      loadDigital<MultiFunctionModule>(reader, table, PointSlotModule::kAddress));
  loadPointLine(reader, table, *module);
  return module;
}

// A register bank: entry i of "bytes" sets register i, each 0 to 255. The name defaults to
// SIM-REGISTERS.
std::shared_ptr<SlotModule> loadRegisters(const Reader& reader, const toml::table& table) {
  auto registers = std::make_shared<RegisterFile>();
  if (const toml::node* n = table.get("bytes")) {
    const toml::array& bytes = reader.arrayOf(*n, "bytes", RegisterFile::kSize, "registers");
    for (size_t i = 0; i < bytes.size(); ++i) {
      registers->set(static_cast<uint32_t>(i),
                     static_cast<uint8_t>(reader.integer(*bytes.get(i), "bytes entry", 0, 255)));
    }
  }
  return std::make_shared<RegisterSlotModule>(loadModuleName(reader, table, "SIM-REGISTERS"),
                                              registers);
}

// Every kind of moduleKinds() may sit in a slot too, as a point module.
const std::array<SlotKind, 13> kSlotKinds{{
    {"K610", &loadK610, {"channels", "values"}},
    {"K620", &loadK620, {"channels", "values"}},
    {"K620F", &loadK620F, {"channels", "values"}},
    {"K630", &loadK630, {}},
    {"K640", &loadK640, {"modes", "counts", "frequencies"}},
    {"K650", &loadK650, {"di"}},
    {"K670", &loadK670, {"stations"}},
    {"K660", &loadK660, {}},
    {"K7502M", &loadK7502M, {"inputs", "outputs", "di", "do", "di_counts", "checksum", "fault"}},
    {"K690", &loadK690, {"id", "inputs", "eeprom", "script"}},
    {"K710", &loadK710, {"id", "inputs", "script"}},
    {"K720", &loadK720, {"signals", "outputs", "config", "firmware"}},
    {"registers", &loadRegisters, {"name", "bytes"}},
}};

}  // namespace

// Returns the fixed table as a span, a view of its entries rather than a copy.
std::span<const SlotKind> slotKinds() {
  return kSlotKinds;
}

// Returns the given default unless "name" is present. Only a name read from the table is checked
// against SlotModule::kMaxNameLength.
std::string loadModuleName(const Reader& reader, const toml::table& table, std::string name) {
  if (const toml::node* n = table.get("name")) {
    name = reader.text(*n, "name");
    if (name.size() > SlotModule::kMaxNameLength) {
      reader.fail(*n, "module name " + files::quoted(name) + " is longer than " +
                          std::to_string(SlotModule::kMaxNameLength) + " characters");
    }
  }
  return name;
}

// Both keys are optional. The fault goes on the module's line at PointSlotModule::kAddress, the
// same address loadK7502M builds the module for.
void loadPointLine(const Reader& reader, const toml::table& table, PointSlotModule& module) {
  if (const toml::node* n = table.get("checksum")) {
    module.line().setChecksum(reader.boolean(*n, "checksum"));
  }
  if (const toml::node* n = table.get("fault")) {
    module.line().setFault(PointSlotModule::kAddress, loadFault(reader, *n));
  }
}

}  // namespace varn::sim::plant_file
