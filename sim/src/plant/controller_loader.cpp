// [controller] and its [[controller.slot]] entries.
#include <cctype>
#include <map>
#include <vector>

#include "loaders.h"
#include "varn/files/toml_messages.h"

namespace varn::sim::plant_file {
namespace {

using files::joined;
using files::quoted;

ControllerLine loadLine(const Reader& reader, const toml::table& table) {
  // line defaults to the ce line when the key is absent.
  ControllerLine line = ControllerLine::Ce;
  if (const toml::node* n = table.get("line")) {
    const std::string name = reader.text(*n, "line");
    const auto found = controllerLineFromName(name);
    if (!found)
      reader.fail(*n, "unknown controller line " + quoted(name) + " (expected ce or x86)");
    line = *found;
  }
  return line;
}

// The slot number of a slot entry: one the controller has, not used before.
int loadSlotNumber(const Reader& reader, const toml::table& table, const Controller& controller,
                   std::map<int, uint32_t>& seen) {
  const toml::node* slotNode = table.get("slot");
  if (slotNode == nullptr) reader.fail(table, "slot module without \"slot\"");
  // The slot is first read as 0 to 255, then checked against the slots this controller has.
  const int slot = static_cast<int>(reader.integer(*slotNode, "slot", 0, 255));
  if (!controller.hasSlot(slot)) {
    reader.fail(*slotNode, "the " + std::string(controller.traits().name) +
                               "-line controller has no slot " + std::to_string(slot) + " (slots " +
                               std::to_string(controller.firstSlot()) + " to " +
                               std::to_string(controller.lastSlot()) + ")");
  }
  // seen maps each used slot to the file line of its first entry, so a repeat names where the slot
  // was first filled. One map spans all slot entries of a controller.
  const auto [previous, fresh] = seen.emplace(slot, Reader::lineOf(*slotNode));
  if (!fresh) {
    reader.fail(*slotNode, "slot " + std::to_string(slot) + " already has a module (line " +
                               std::to_string(previous->second) + ")");
  }
  return slot;
}

// A Varn protocol model at address 00 on the parallel or the serial slot bus.
std::shared_ptr<SlotModule> loadPointSlot(const Reader& reader, const toml::table& table,
                                          const ModuleKind& kind) {
  // The bus defaults to serial.
  SlotBus bus = SlotBus::Serial;
  if (const toml::node* n = table.get("bus")) {
    const std::string name = reader.text(*n, "bus");
    const auto found = slotBusFromName(name);
    if (!found) {
      reader.fail(*n, "unknown slot bus " + quoted(name) + " (expected parallel or serial)");
    }
    bus = *found;
  }
  // The default module name is "SIM-" plus the kind name in upper case, so kind "hart" gives
  // "SIM-HART". It is passed to loadModuleName as the fallback.
  std::string name = "SIM-" + std::string(kind.name);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The kind's loader builds the module at PointSlotModule::kAddress.
  auto module =
      std::make_shared<PointSlotModule>(loadModuleName(reader, table, name), bus,
                                        kind.load(reader, table, PointSlotModule::kAddress));
  loadPointLine(reader, table, *module);
  return module;
}

// The module of a slot entry, by its kind: first the slot kinds, then every
// Varn protocol kind as a point module.
std::shared_ptr<SlotModule> loadSlotModule(const Reader& reader, const toml::table& table,
                                           const toml::node& kindNode) {
  const std::string kindName = reader.text(kindNode, "kind");
  // Slot kinds are tried first, so a name that is also a protocol kind loads as a slot kind.
  for (const SlotKind& kind : slotKinds()) {
    if (kind.name != kindName) continue;
    std::vector<std::string_view> allowed{"slot", "kind"};
    allowed.insert(allowed.end(), kind.keys.begin(), kind.keys.end());
    reader.checkKeys(table, "slot module of kind " + quoted(kind.name), allowed);
    return kind.load(reader, table);
  }
  if (const ModuleKind* kind = findModuleKind(kindName)) {
    // Point modules also accept "bus", "name", "checksum" and "fault" beside the kind's own keys.
    std::vector<std::string_view> allowed{"slot", "kind", "bus", "name", "checksum", "fault"};
    allowed.insert(allowed.end(), kind->keys.begin(), kind->keys.end());
    reader.checkKeys(table, "slot module of kind " + quoted(kind->name), allowed);
    return loadPointSlot(reader, table, *kind);
  }
  // No kind matched, so the message lists the slot kinds first and then the protocol kinds.
  std::vector<std::string_view> names;
  for (const SlotKind& kind : slotKinds()) names.push_back(kind.name);
  for (const ModuleKind& kind : moduleKinds()) names.push_back(kind.name);
  reader.fail(kindNode,
              "unknown slot module kind " + quoted(kindName) + " (expected " + joined(names) + ")");
}

void loadSlot(const Reader& reader, const toml::node& node, Controller& controller,
              std::map<int, uint32_t>& seen) {
  const toml::table& table = reader.tableOf(node, "[[controller.slot]]");
  // The slot number is checked before the kind, so a bad or repeated slot is reported first.
  const int slot = loadSlotNumber(reader, table, controller, seen);
  const toml::node* kindNode = table.get("kind");
  if (kindNode == nullptr) reader.fail(table, "slot module without \"kind\"");
  controller.install(slot, loadSlotModule(reader, table, *kindNode));
}

}  // namespace

void loadController(const Reader& reader, const toml::node& node, const toml::key& key,
                    Plant& plant) {
  if (!node.is_table()) {
    // The error is reported at the key's line.
    reader.fail(Reader::lineOf(key), "\"controller\" must be a table ([controller])");
  }
  const toml::table& table = *node.as_table();
  reader.checkKeys(table, "[controller]", {"line", "slots", "gpio_high", "slot", "board", "panel"});
  const ControllerLine line = loadLine(reader, table);
  const ControllerLineTraits& traits = controllerLineTraits(line);
  // slots defaults to the line's maximum and may be anything from 0 up to it.
  int slots = traits.maxSlots;
  if (const toml::node* n = table.get("slots")) {
    slots = static_cast<int>(reader.integer(*n, "slots", 0, traits.maxSlots));
  }
  auto controller = std::make_shared<Controller>(line, slots);
  if (const toml::node* n = table.get("gpio_high")) {
    // gpio_high lists the line numbers to set high: at most kLines entries, each 0 to kLines - 1.
    // A repeated number sets the same line again.
    const toml::array& lines = reader.arrayOf(*n, "gpio_high", GpioBank::kLines, "GPIO lines");
    for (const toml::node& entry : lines) {
      controller->gpio().set(
          static_cast<uint32_t>(reader.integer(entry, "gpio_high entry", 0, GpioBank::kLines - 1)),
          true);
    }
  }
  if (const toml::node* n = table.get("slot")) {
    // One map for all slot entries, so a duplicate slot is caught across the whole [controller]
    // table.
    std::map<int, uint32_t> seen;
    for (const toml::node& entry : reader.tablesOf(*n, "[[controller.slot]]")) {
      loadSlot(reader, entry, *controller, seen);
    }
  }
  // The board and panel load after the slots, and plant.controller is assigned only at the end.
  if (const toml::node* n = table.get("board")) loadBoard(reader, *n, *controller);
  if (const toml::node* n = table.get("panel")) loadPanel(reader, *n, controller->panel());
  plant.controller = std::move(controller);
}

}  // namespace varn::sim::plant_file
