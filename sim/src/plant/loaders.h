// The loaders of the plant file's sections, one unit each, and the tables of
// module kinds they share. Each reads its part of the TOML tree through a
// Reader, which fails with the file and line of what is wrong.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "varn/files/toml_reader.h"
#include "varn/sim/controller/controller.h"
#include "varn/sim/line/behaviour.h"
#include "varn/sim/line/digital_io_module.h"
#include "varn/sim/line/module.h"
#include "varn/sim/line/module_line.h"
#include "varn/sim/plant/plant.h"

namespace varn::sim::plant_file {

// A plant file is read in its own wording (varn/files/toml_reader.h).
using Reader = files::TomlReader;

// A module address: an integer 0 to 255, or one or two hex digits as text.
uint8_t loadAddress(const Reader& reader, const toml::node& node);

// ---- sections (plant.cpp dispatches on the top-level keys) ----

// [remote]: the line's settings and its [[remote.module]] entries.
void loadRemote(const Reader& reader, const toml::node& node, const toml::key& key, Plant& plant);
// [controller]: the controller, its [[controller.slot]] entries, board and panel.
void loadController(const Reader& reader, const toml::node& node, const toml::key& key,
                    Plant& plant);
// [controller.board], with its EEPROM contents and calibration records.
void loadBoard(const Reader& reader, const toml::node& node, Controller& controller);
// [controller.panel].
void loadPanel(const Reader& reader, const toml::node& node, Panel& panel);
// The "fault" table of a remote module or a point slot module.
Fault loadFault(const Reader& reader, const toml::node& node);

// ---- input behaviours (behaviour_loader.cpp) ----

// An input's value in a plant file: a constant, or a behaviour table
// ({ kind = "sine", ... }) and the value it starts with.
struct AnalogInput {
  double start = 0.0;
  std::optional<AnalogBehaviour> behaviour;
};
struct DigitalInput {
  bool start = false;
  std::optional<DigitalBehaviour> behaviour;
};
struct CounterInput {
  uint32_t start = 0;
  std::optional<CountRate> rate;
};
// Tells apart the draws of noise and drift on different inputs.
uint32_t behaviourSeed(uint8_t address, size_t input);
// A number, or an analog behaviour: sine, ramp, step, noise, drift.
AnalogInput loadAnalogInput(const Reader& reader, const toml::node& node, std::string_view what,
                            uint32_t seed);
// 0, 1, true, false, or a digital behaviour: square, pattern.
DigitalInput loadDigitalInput(const Reader& reader, const toml::node& node, std::string_view what);
// A count 0 to 2^32 - 1, or a rate: { kind = "rate", hertz, start }.
CounterInput loadCounterInput(const Reader& reader, const toml::node& node, std::string_view what);
// [[remote.wire]]: outputs wired to inputs of the line's modules.
void loadWires(const Reader& reader, const toml::node& node, ModuleLine& line);

// ---- Varn protocol module kinds: remote modules, and point modules in slots ----

using ModuleLoader = std::unique_ptr<Module> (*)(const Reader& reader, const toml::table& table,
                                                 uint8_t address);
struct ModuleKind {
  std::string_view name;
  ModuleLoader load;
  std::vector<std::string_view> keys;  // beside the keys every module has
};
// In the order the messages list them.
std::span<const ModuleKind> moduleKinds();
const ModuleKind* findModuleKind(std::string_view name);

// "hart": the HART analog input module and the field devices on its channels.
std::unique_ptr<Module> loadHartModule(const Reader& reader, const toml::table& table,
                                       uint8_t address);

// The digital I/O keys ("dio", and the multi-function slot module).
struct DigitalSize {
  int inputs = 8;
  int outputs = 8;
};
DigitalSize loadDigitalSize(const Reader& reader, const toml::table& table);
void loadDigitalValues(const Reader& reader, const toml::table& table, DigitalIoModule& module);
template <class Digital>
std::unique_ptr<Digital> loadDigital(const Reader& reader, const toml::table& table,
                                     uint8_t address) {
  const DigitalSize size = loadDigitalSize(reader, table);
  auto module = std::make_unique<Digital>(address, size.inputs, size.outputs);
  loadDigitalValues(reader, table, *module);
  return module;
}

// ---- slot module kinds with a library of their own, and those known by name ----

using SlotLoader = std::shared_ptr<SlotModule> (*)(const Reader& reader, const toml::table& table);
struct SlotKind {
  std::string_view name;
  SlotLoader load;
  std::vector<std::string_view> keys;  // beside slot and kind
};
std::span<const SlotKind> slotKinds();

// The register-level modules (register_module_loader.cpp): K690
// counter/frequency, K710 edge-latching DI, K720 universal DIO.
std::shared_ptr<SlotModule> loadK690(const Reader& reader, const toml::table& table);
std::shared_ptr<SlotModule> loadK710(const Reader& reader, const toml::table& table);
std::shared_ptr<SlotModule> loadK720(const Reader& reader, const toml::table& table);

// The module name the controller reports: the "name" key, or the default.
std::string loadModuleName(const Reader& reader, const toml::table& table, std::string name);
// A point slot module's own line: its checksum and an injected fault.
void loadPointLine(const Reader& reader, const toml::table& table, PointSlotModule& module);

}  // namespace varn::sim::plant_file
