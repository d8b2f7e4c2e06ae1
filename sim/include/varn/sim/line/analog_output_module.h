// Analog output module ("ao"): 1 to 32 channels holding what was written.
#pragma once

#include <vector>

#include "varn/sim/export.h"
#include "varn/sim/line/module.h"

namespace varn::sim {

class VARN_SIM_API AnalogOutputModule : public Module {
 public:
  static constexpr int kMaxChannels = 32;

  // channels 1 to 32; std::invalid_argument otherwise.
  AnalogOutputModule(uint8_t address, int channels);

  std::optional<std::string> answer(std::string_view command) override;
  std::string_view kind() const override { return "ao"; }

  int channelCount() const { return static_cast<int>(values_.size()); }

  // Channels outside the module: setValue ignores, value gives 0.
  float value(int channel) const;
  void setValue(int channel, float value);
  // Number of accepted write commands so far.
  uint64_t writeCount() const;

 private:
  std::vector<float> values_;
  uint64_t writes_ = 0;
};

}  // namespace varn::sim
