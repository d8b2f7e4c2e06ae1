// Gateway module ("gateway"): a 128-byte register file behind the exchange
// command "@AADCkkyy", and a pre-select byte set by "@AADCA3vv".
#pragma once

#include <array>

#include "varn/sim/export.h"
#include "varn/sim/line/module.h"

namespace varn::sim {

class VARN_SIM_API GatewayModule : public Module {
 public:
  static constexpr int kRegisters = 128;
  static constexpr uint8_t kPreselectKind = 0xA3;

  explicit GatewayModule(uint8_t address);

  std::optional<std::string> answer(std::string_view command) override;
  std::string_view kind() const override { return "gateway"; }

  // Register index is taken modulo 128.
  uint8_t reg(uint8_t index) const;
  void setReg(uint8_t index, uint8_t value);

  // The byte of the latest pre-select command; nullopt before the first one.
  std::optional<uint8_t> preselect() const;

  // Kind and data byte of the latest exchange command (pre-select excluded).
  struct Exchange {
    uint8_t kind = 0;
    uint8_t data = 0;
  };
  std::optional<Exchange> lastExchange() const;

 private:
  std::array<uint8_t, kRegisters> registers_{};
  std::optional<uint8_t> preselect_;
  std::optional<Exchange> lastExchange_;
};

}  // namespace varn::sim
