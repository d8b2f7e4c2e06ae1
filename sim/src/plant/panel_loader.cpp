// [controller.panel].
#include "loaders.h"

namespace varn::sim::plant_file {

void loadPanel(const Reader& reader, const toml::node& node, Panel& panel) {
  // Unknown keys fail before any value is applied to the panel.
  const toml::table& table = reader.tableOf(node, "[controller.panel]");
  reader.checkKeys(table, "[controller.panel]",
                   {"fitted", "backlight", "leds", "frequency", "duty"});
  if (const toml::node* n = table.get("fitted")) panel.setFitted(reader.boolean(*n, "fitted"));
  if (const toml::node* n = table.get("backlight")) {
    panel.setBacklight(reader.boolean(*n, "backlight"));
  }
  if (const toml::node* n = table.get("leds")) {
    // The array holds up to Panel::kLeds entries, each true or false, and sets LEDs from the
    // first. LEDs past the array are not changed.
    const toml::array& leds = reader.arrayOf(*n, "leds", Panel::kLeds, "LEDs");
    for (size_t i = 0; i < leds.size(); ++i) {
      panel.setLed(static_cast<int>(i), reader.boolean(*leds.get(i), "leds entry"));
    }
  }
  // Frequency and duty start from the panel's current values and are set together, so a file that
  // gives only one of them keeps the other.
  int frequency = panel.frequencyHz();
  int duty = panel.dutyPercent();
  if (const toml::node* n = table.get("frequency")) {
    frequency = static_cast<int>(
        reader.integer(*n, "frequency", Panel::kMinFrequencyHz, Panel::kMaxFrequencyHz));
  }
  if (const toml::node* n = table.get("duty")) {
    duty = static_cast<int>(reader.integer(*n, "duty", 0, 100));
  }
  panel.setFrequencyDuty(frequency, duty);
}

}  // namespace varn::sim::plant_file
