// The register side of the SDK: bytes of the controller's I/O space,
// registers of slot modules and the screen-refresh pause. The slot
// interrupts are in slot_interrupts.cpp.
#include "morvelsdk.h"
#include "sdk_state.h"
#include "varn/controller/registry.h"

namespace varn::qorsdk {
namespace {

constexpr uint8_t kIdleByte = 0xFF;  // what an I/O read gives where nothing answers

uint8_t readByte(controller::Backend& backend, uint32_t offset) {
  uint8_t value = kIdleByte;
  if (int rc = backend.ioRead(offset, value); rc != QOR_OK) {
    fail(rc);
    return kIdleByte;
  }
  succeed();
  return value;
}

int writeByte(controller::Backend& backend, uint32_t offset, uint8_t value) {
  return result(backend.ioWrite(offset, value));
}

// The I/O offset of a slot module's register, or false (last error set) for
// a slot the controller does not have.
bool slotOffset(controller::Backend& backend, int slot, uint32_t reg, uint32_t& offset) {
  uint32_t base = 0;
  if (int rc = backend.slotBase(slot, base); rc != QOR_OK) {
    fail(rc);
    return false;
  }
  offset = base + reg;
  return true;
}

}  // namespace
}  // namespace varn::qorsdk

using namespace varn::qorsdk;
using varn::controller::backend;

extern "C" {

uint8_t _qor_inp(uint32_t offset) {
  return guarded([&] { return readByte(*backend(), offset); }, kIdleByte);
}

int _qor_outp(uint32_t offset, uint8_t value) {
  return guarded([&] { return writeByte(*backend(), offset, value); }, 0);
}

uint32_t _qor_get_slot_offset(uint8_t slot) {
  return guarded(
      [&] {
        uint32_t offset = 0;
        if (!slotOffset(*backend(), slot, 0, offset)) return uint32_t{0};
        succeed();
        return offset;
      },
      uint32_t{0});
}

uint8_t _qor_slot_inp(int slot, uint8_t reg) {
  return guarded(
      [&] {
        const auto controller = backend();
        uint32_t offset = 0;
        return slotOffset(*controller, slot, reg, offset) ? readByte(*controller, offset)
                                                          : kIdleByte;
      },
      kIdleByte);
}

int _qor_slot_outp(int slot, uint8_t reg, uint8_t value) {
  return guarded(
      [&] {
        const auto controller = backend();
        uint32_t offset = 0;
        return slotOffset(*controller, slot, reg, offset) ? writeByte(*controller, offset, value)
                                                          : 0;
      },
      0);
}

void _qor_refresh_screen(void) {
  guarded(
      [] {
        backend()->refreshScreen();
        return 0;
      },
      0);
}

}  // extern "C"
