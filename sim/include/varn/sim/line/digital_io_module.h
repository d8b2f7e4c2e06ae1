// Digital I/O module ("dio"): up to 32 inputs and 32 outputs, and a rising-edge
// counter per input (the DI-counter commands).
#pragma once

#include <array>
#include <optional>

#include "varn/sim/export.h"
#include "varn/sim/line/behaviour.h"
#include "varn/sim/line/module.h"

namespace varn::sim {

class VARN_SIM_API DigitalIoModule : public Module {
 public:
  static constexpr int kMaxChannels = 32;

  // inputs and outputs 0 to 32; std::invalid_argument otherwise.
  DigitalIoModule(uint8_t address, int inputs, int outputs);

  std::optional<std::string> answer(std::string_view command) override;
  std::string_view kind() const override { return "dio"; }

  int inputCount() const { return inputCount_; }
  int outputCount() const { return outputCount_; }

  // Input word, bit n = input n. Bits past the module's inputs are dropped.
  // Every input that goes from 0 to 1 counts one rising edge.
  uint32_t inputs() const;
  void setInputs(uint32_t word);
  void setInput(int channel, bool on);
  // Sets an input as it is at power-up: no edge counted.
  void presetInput(int channel, bool on);

  // An input that follows a behaviour over plant time (nullopt: it stays as
  // set). Its DI counter counts the behaviour's rising edges. Channels outside
  // the module: ignored.
  void setBehaviour(int channel, std::optional<DigitalBehaviour> behaviour);
  bool hasBehaviour(int channel) const;
  void settle(PlantTime now) override;

  // Output word, bit n = output n (what the commands wrote, or what was set).
  uint32_t outputs() const;
  void setOutputs(uint32_t word);
  bool output(int channel) const;

  // Rising-edge counter of an input (0 for channels the module does not have).
  uint32_t diCount(int channel) const;
  void setDiCount(int channel, uint32_t count);

 private:
  void setInputsLocked(uint32_t word);
  uint32_t inputMask() const;
  uint32_t outputMask() const;

  const int inputCount_;
  const int outputCount_;
  uint32_t inputs_ = 0;
  uint32_t outputs_ = 0;
  std::array<uint32_t, kMaxChannels> diCounts_{};
  std::array<std::optional<DigitalBehaviour>, kMaxChannels> behaviours_{};
  PlantTime settled_{0};
};

}  // namespace varn::sim
