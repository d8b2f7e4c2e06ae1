#include "module.h"

#include "morvelsdk.h"

namespace varn::k690 {

uint8_t Module::read(Reg reg) const {
  return _qor_inp(offset(reg));
}

void Module::write(Reg reg, uint8_t value) const {
  _qor_outp(offset(reg), value);
}

void Module::writeAndPause(Reg reg, uint8_t value) const {
  write(reg, value);
  pause();
}

void Module::pause() {
  _qor_refresh_screen();
}

Library& library() {
  static Library instance;
  return instance;
}

SlotState* slotState(int slot) {
  if (slot < 0 || slot >= kSlots) return nullptr;
  return &library().slots[static_cast<size_t>(slot)];
}

int checkModule(int slot, int channel, SlotState& state) {
  state.base = _qor_get_slot_offset(static_cast<uint8_t>(slot & 0xFF));
  // The SDK gives no base for a slot the controller does not have: offset 0
  // is some other device's, so nothing is read there.
  if (state.base == 0) return QOR_K690_ERR_SLOT;
  if (Module(state.base).read(Reg::ModuleId) != kModuleId) return QOR_K690_ERR_MODULE;
  // Compared as the x86 line numbers its slots (1 to the count), so a slot
  // equal to the count passes; a CE-line slot the controller lacks has no
  // base above.
  if (slot < 0 || slot > (qor_GetSlotCount() & 0xFFFF)) return QOR_K690_ERR_SLOT;
  if (!validChannel(channel)) return QOR_K690_ERR_CHANNEL;
  return QOR_K690_OK;
}

}  // namespace varn::k690
