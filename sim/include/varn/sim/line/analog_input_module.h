// Analog input module ("ai"): 1 to 15 channels, each with an optional range
// [low, high]; the read-all reply's status is N, U (a channel under its low
// limit) or O (a channel over its high limit; O wins over U).
#pragma once

#include <optional>
#include <vector>

#include "varn/sim/export.h"
#include "varn/sim/line/behaviour.h"
#include "varn/sim/line/module.h"

namespace varn::sim {

class VARN_SIM_API AnalogInputModule : public Module {
 public:
  static constexpr int kMaxChannels = 15;

  // channels 1 to 15; std::invalid_argument otherwise.
  AnalogInputModule(uint8_t address, int channels);

  std::optional<std::string> answer(std::string_view command) override;
  std::string_view kind() const override { return "ai"; }

  int channelCount() const { return static_cast<int>(values_.size()); }

  // Channels outside the module: setValue ignores, value gives 0.
  float value(int channel) const;
  void setValue(int channel, float value);

  // A channel that follows a behaviour over plant time (nullopt: its value
  // stays as set). Channels outside the module: ignored.
  void setBehaviour(int channel, std::optional<AnalogBehaviour> behaviour);
  bool hasBehaviour(int channel) const;
  void settle(PlantTime now) override;

  // Range of a channel; a limit of -inf / +inf is no limit (the default).
  void setRange(int channel, float low, float high);
  void setRangeAll(float low, float high);
  void clearRanges();

  // 'N', 'U' or 'O' for the current values.
  char status() const;

 private:
  char statusLocked() const;

  struct Channel {
    float value = 0.0f;
    float low;
    float high;
    std::optional<AnalogBehaviour> behaviour;
  };
  std::vector<Channel> values_;
};

}  // namespace varn::sim
