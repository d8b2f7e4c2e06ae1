// The K720 sixteen-channel universal digital I/O module at register level:
// each channel is an input or an output as its configuration bit says
// (1 = output). An input signal on a channel pulls its raw input bit to 0.
//
//   register  read                              write
//   0                                           outputs of channels 0-7
//   2         raw inputs of channels 0-7        outputs of channels 8-15
//   4         raw inputs of channels 8-15
//   6, 8      outputs as written (read-back)
//   10, 12    configuration, channels 0-7 and 8-15
//   14        firmware version
#pragma once

#include <cstdint>
#include <mutex>

#include "varn/sim/controller/io_space.h"
#include "varn/sim/export.h"

namespace varn::sim {

class VARN_SIM_API UniversalDioModel : public RegisterModel {
 public:
  static constexpr uint8_t kDefaultFirmware = 0x10;

  uint8_t read(uint32_t offset) override;
  void write(uint32_t offset, uint8_t value) override;

  // Bit n = an input signal on channel n.
  uint16_t signals() const;
  void setSignals(uint16_t signals);
  // What the registers hold: outputs as written, configuration (1 = output).
  uint16_t outputs() const;
  void setOutputs(uint16_t outputs);
  uint16_t config() const;
  void setConfig(uint16_t config);
  uint8_t firmware() const;
  void setFirmware(uint8_t version);
  // Writes to the output and configuration registers so far.
  uint64_t outputWrites() const;
  uint64_t configWrites() const;

 private:
  mutable std::mutex mutex_;
  uint16_t signals_ = 0;
  uint16_t outputs_ = 0;
  uint16_t config_ = 0;
  uint8_t firmware_ = kDefaultFirmware;
  uint64_t outputWrites_ = 0;
  uint64_t configWrites_ = 0;
};

}  // namespace varn::sim
