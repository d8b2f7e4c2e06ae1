// The "hart" module kind: the HART analog input module and the field devices
// on its channels.
#include <array>

#include "loaders.h"
#include "varn/sim/hart/hart_module.h"

namespace varn::sim::plant_file {
namespace {

// The messages and the channel bounds below write this count as 8, and the last channel as 7.
constexpr size_t kChannels = HartModule::kChannels;
using ChannelValues = std::array<float, kChannels>;

// low and high: one number for every channel, or one per channel.
void loadLimit(const Reader& reader, const toml::table& table, const char* key,
               ChannelValues& out) {
  const toml::node* n = table.get(key);
  if (n == nullptr) return;
  // An array sets the channels it lists, starting at 0, and leaves the rest as they were. A single
  // number sets every channel.
  if (n->is_array()) {
    const toml::array& entries = reader.arrayOf(*n, key, kChannels, "channels (8)");
    for (size_t i = 0; i < entries.size(); ++i) {
      out[i] = static_cast<float>(reader.real(*entries.get(i), std::string(key) + " entry"));
    }
  } else {
    out.fill(static_cast<float>(reader.real(*n, key)));
  }
}

void loadChannels(const Reader& reader, const toml::table& table, HartModule& module) {
  if (const toml::node* n = table.get("values")) {
    const toml::array& values = reader.arrayOf(*n, "values", kChannels, "channels (8)");
    for (size_t i = 0; i < values.size(); ++i) {
      // Each entry is a constant or a behaviour, seeded from the module address and the channel
      // index.
      AnalogInput input = loadAnalogInput(reader, *values.get(i), "values entry",
                                          behaviourSeed(module.address(), i));
      // The start value is narrowed to float. The behaviour, which is empty for a constant,
      // becomes the channel's loop behaviour.
      module.setValue(static_cast<int>(i), static_cast<float>(input.start));
      module.setLoopBehaviour(static_cast<int>(i), std::move(input.behaviour));
    }
  }
  ChannelValues low;
  ChannelValues high;
  // The limits default to -20 and 20 on every channel.
  low.fill(-20.0f);
  high.fill(20.0f);
  loadLimit(reader, table, "low", low);
  loadLimit(reader, table, "high", high);
  for (size_t i = 0; i < kChannels; ++i) {
    // For example, low = 25 with no "high" fails on channel 0 and points at "low". When "high" is
    // present, the error points at it instead.
    if (low[i] > high[i]) {
      reader.fail(*(table.get("high") != nullptr ? table.get("high") : table.get("low")),
                  "channel " + std::to_string(i) + ": low is above high");
    }
    module.setRange(static_cast<int>(i), low[i], high[i]);
  }
}

// The device's variables and their unit codes.
void loadVariables(const Reader& reader, const toml::table& fields, HartFieldDevice& device) {
  if (const toml::node* f = fields.get("variables")) {
    // variables and units each take up to 4 entries, set from index 0.
    const toml::array& values = reader.arrayOf(*f, "variables", 4, "variables (4)");
    for (size_t i = 0; i < values.size(); ++i) {
      device.variables[i] = static_cast<float>(reader.real(*values.get(i), "variables entry"));
    }
  }
  if (const toml::node* f = fields.get("units")) {
    const toml::array& units = reader.arrayOf(*f, "units", 4, "variables (4)");
    for (size_t i = 0; i < units.size(); ++i) {
      device.units[i] = static_cast<uint8_t>(reader.integer(*units.get(i), "units entry", 0, 255));
    }
  }
}

HartFieldDevice loadDevice(const Reader& reader, const toml::table& fields) {
  HartFieldDevice device;
  // Reads an optional key as a byte from 0 to highest; an absent key keeps the device's default.
  const auto byte = [&](const char* key, uint8_t& out, int64_t highest) {
    if (const toml::node* f = fields.get(key))
      out = static_cast<uint8_t>(reader.integer(*f, key, 0, highest));
  };
  // Polling addresses run from 0 to 63.
  byte("polling_address", device.pollingAddress, 63);
  byte("manufacturer", device.manufacturerId, 255);
  byte("device_type", device.deviceType, 255);
  byte("device_status", device.deviceStatus, 255);
  if (const toml::node* f = fields.get("burst_mode")) {
    device.burstMode = reader.boolean(*f, "burst_mode");
  }
  if (const toml::node* f = fields.get("device_id")) {
    // device_id must fit in 24 bits.
    device.deviceId = static_cast<uint32_t>(reader.integer(*f, "device_id", 0, 0xFFFFFF));
  }
  loadVariables(reader, fields, device);
  if (const toml::node* f = fields.get("range")) {
    const toml::array& ends = reader.arrayOf(*f, "range", 2, "ends (lower, upper)");
    // arrayOf bounds the count at 2, so this check rejects a shorter list.
    if (ends.size() != 2)
      reader.fail(*f, "\"range\" needs two numbers: the primary variable at 4 and at 20 mA");
    device.primaryRange =
        std::array<float, 2>{static_cast<float>(reader.real(*ends.get(0), "range entry")),
                             static_cast<float>(reader.real(*ends.get(1), "range entry"))};
  }
  if (const toml::node* f = fields.get("percent_of_range")) {
    device.percentOfRange = static_cast<float>(reader.real(*f, "percent_of_range"));
  }
  if (const toml::node* f = fields.get("delay_polls")) {
    // delay_polls runs from -1 to 1,000,000.
    device.replyDelayPolls = static_cast<int>(reader.integer(*f, "delay_polls", -1, 1'000'000));
  }
  return device;
}

// "devices": one field device per channel.
void loadDevices(const Reader& reader, const toml::node& node, HartModule& module) {
  // Allows one device per channel; taken marks the channels that already have one.
  std::array<bool, kChannels> taken{};
  for (const toml::node& entry : reader.tablesOf(node, "\"devices\"")) {
    const toml::table& fields = *entry.as_table();
    reader.checkKeys(fields, "HART device",
                     {"channel", "polling_address", "manufacturer", "device_type", "device_id",
                      "variables", "units", "loop_current", "range", "percent_of_range",
                      "device_status", "burst_mode", "delay_polls"});
    const toml::node* channelNode = fields.get("channel");
    if (channelNode == nullptr) reader.fail(entry, "HART device without \"channel\"");
    const auto channel = static_cast<size_t>(reader.integer(*channelNode, "channel", 0, 7));
    if (taken[channel]) {
      reader.fail(*channelNode, "channel " + std::to_string(channel) + " has a device already");
    }
    taken[channel] = true;
    HartFieldDevice device = loadDevice(reader, fields);
    // The loop current: a constant the device reports, or a behaviour that
    // drives the channel's loop, which the channel then reads as well.
    std::optional<AnalogBehaviour> loop;
    if (const toml::node* f = fields.get("loop_current")) {
      AnalogInput input =
          loadAnalogInput(reader, *f, "loop_current", behaviourSeed(module.address(), channel));
      // A constant loop_current may share a channel with a behaviour from "values", but two
      // behaviours may not.
      if (input.behaviour && module.hasLoopBehaviour(static_cast<int>(channel))) {
        reader.fail(*f, "channel " + std::to_string(channel) +
                            " has a behaviour in \"values\" already: one behaviour drives a loop");
      }
      device.loopCurrent = static_cast<float>(input.start);
      loop = std::move(input.behaviour);
    }
    // The device is attached first. A loop behaviour then also sets the channel's value and
    // behaviour, replacing whatever "values" gave.
    module.attachDevice(static_cast<int>(channel), device);
    if (loop) {
      module.setValue(static_cast<int>(channel), device.loopCurrent);
      module.setLoopBehaviour(static_cast<int>(channel), std::move(loop));
    }
  }
}

}  // namespace

std::unique_ptr<Module> loadHartModule(const Reader& reader, const toml::table& table,
                                       uint8_t address) {
  auto module = std::make_unique<HartModule>(address);
  loadChannels(reader, table, *module);
  if (const toml::node* n = table.get("data_format")) {
    // data_format must be 0 to 3.
    module->setDataFormat(static_cast<int>(reader.integer(*n, "data_format", 0, 3)));
  }
  if (const toml::node* n = table.get("name")) module->setName(reader.text(*n, "name"));
  if (const toml::node* n = table.get("firmware")) {
    module->setFirmware(reader.text(*n, "firmware"));
  }
  if (const toml::node* n = table.get("device_checksum")) {
    module->setPassesDeviceChecksum(reader.boolean(*n, "device_checksum"));
  }
  // Devices load after the channels, so hasLoopBehaviour sees any behaviour that "values" set.
  if (const toml::node* n = table.get("devices")) loadDevices(reader, *n, *module);
  return module;
}

}  // namespace varn::sim::plant_file
