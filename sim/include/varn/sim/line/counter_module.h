// Counter module ("counter"): 1 to 32 32-bit counters.
#pragma once

#include <optional>
#include <vector>

#include "varn/sim/export.h"
#include "varn/sim/line/behaviour.h"
#include "varn/sim/line/module.h"

namespace varn::sim {

class VARN_SIM_API CounterModule : public Module {
 public:
  static constexpr int kMaxChannels = 32;

  // channels 1 to 32; std::invalid_argument otherwise.
  CounterModule(uint8_t address, int channels);

  std::optional<std::string> answer(std::string_view command) override;
  std::string_view kind() const override { return "counter"; }

  int channelCount() const { return static_cast<int>(counts_.size()); }

  // Channels outside the module: setters ignore, count gives 0.
  uint32_t count(int channel) const;
  void setCount(int channel, uint32_t count);
  // Adds n (wrapping at 2^32), as pulses on the input would.
  void addPulses(int channel, uint32_t n);

  // A counter that counts pulses at a steady rate of plant time (nullopt:
  // only addPulses counts). Channels outside the module: ignored.
  void setRate(int channel, std::optional<CountRate> rate);
  void settle(PlantTime now) override;

 private:
  std::vector<uint32_t> counts_;
  std::vector<std::optional<CountRate>> rates_;
  PlantTime settled_{0};
};

}  // namespace varn::sim
