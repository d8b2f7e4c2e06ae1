/*
 * Simulates a gateway module reached with "@aaDCkkdd" commands, where kk and dd are hex bytes.
 * Kind kPreselectKind stores dd as the preselect and answers with no data. Any other kind is
 * recorded as the last exchange and selects a register by its upper seven bits. It writes dd there
 * when its low bit is set, and answers with that register's value.
 */
#include "varn/sim/line/gateway_module.h"

namespace varn::sim {

GatewayModule::GatewayModule(uint8_t address) : Module(address) {}

std::optional<std::string> GatewayModule::answer(std::string_view command) {
  const auto parsed = parse(command);
  if (!parsed) return std::nullopt;
  const std::string_view body = parsed->body;
  std::lock_guard lock(mutex_);
  uint8_t kind = 0;
  uint8_t data = 0;
  if (parsed->lead == '@' && body.size() == 6 && body.substr(0, 2) == "DC" &&
      protocol::parseHexByte(body.substr(2, 2), kind) &&
      protocol::parseHexByte(body.substr(4, 2), data)) {
    if (kind == kPreselectKind) {
      preselect_ = data;
      return accept('@');
    }
    lastExchange_ = Exchange{kind, data};
    // For example, kind 0x07 writes register 3, and kind 0x06 only reads it.
    const size_t index = (kind >> 1) & 0x7Fu;
    if (kind & 0x01u) registers_[index] = data;
    return accept('@') + protocol::formatByte(registers_[index]);
  }
  return reject();
}

uint8_t GatewayModule::reg(uint8_t index) const {
  std::lock_guard lock(mutex_);
  return registers_[index % kRegisters];
}

void GatewayModule::setReg(uint8_t index, uint8_t value) {
  std::lock_guard lock(mutex_);
  registers_[index % kRegisters] = value;
}

std::optional<uint8_t> GatewayModule::preselect() const {
  std::lock_guard lock(mutex_);
  return preselect_;
}

std::optional<GatewayModule::Exchange> GatewayModule::lastExchange() const {
  std::lock_guard lock(mutex_);
  return lastExchange_;
}

}  // namespace varn::sim
