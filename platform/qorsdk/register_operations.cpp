// The register side of the SDK: bytes of the controller's I/O space,
// registers of slot modules, the screen-refresh pause and slot interrupts.
#include "morvelsdk.h"
#include "sdk_state.h"
#include "varn/sim/controller/controller_registry.h"

namespace varn::qorsdk {
namespace {

using sim::Controller;
using sim::IoSpace;

uint8_t readByte(uint32_t offset) {
  const auto controller = sim::installedController();
  uint8_t value = IoSpace::kIdleByte;
  if (!controller || !controller->io().read(offset, value)) {
    fail(QOR_ERR_IO_OFFSET);
    return IoSpace::kIdleByte;
  }
  succeed();
  return value;
}

int writeByte(uint32_t offset, uint8_t value) {
  const auto controller = sim::installedController();
  if (!controller || !controller->io().write(offset, value)) return fail(QOR_ERR_IO_OFFSET);
  return succeed();
}

// The I/O offset of a slot module's register, or false (last error set) for
// a slot the controller does not have.
bool slotOffset(int slot, uint32_t reg, uint32_t& offset) {
  const auto controller = sim::installedController();
  if (!controller || !controller->hasSlot(slot)) {
    fail(QOR_ERR_SLOT_RANGE);
    return false;
  }
  offset = Controller::slotBase(slot) + reg;
  return true;
}

// Runs action on the controller's interrupt service for a slot it has.
template <class Action>
int onSlotInterrupt(int slot, Action action) {
  return guarded(
      [&] {
        const auto controller = sim::installedController();
        if (!controller || !controller->hasSlot(slot)) return fail(QOR_ERR_SLOT_RANGE);
        return result(action(controller->interrupts()));
      },
      0);
}

}  // namespace
}  // namespace varn::qorsdk

using namespace varn::qorsdk;
using varn::sim::InterruptService;

extern "C" {

uint8_t _qor_inp(uint32_t offset) {
  return guarded([&] { return readByte(offset); }, IoSpace::kIdleByte);
}

int _qor_outp(uint32_t offset, uint8_t value) {
  return guarded([&] { return writeByte(offset, value); }, 0);
}

uint32_t _qor_get_slot_offset(uint8_t slot) {
  return guarded(
      [&] {
        uint32_t offset = 0;
        if (!slotOffset(slot, 0, offset)) return uint32_t{0};
        succeed();
        return offset;
      },
      uint32_t{0});
}

uint8_t _qor_slot_inp(int slot, uint8_t reg) {
  return guarded(
      [&] {
        uint32_t offset = 0;
        return slotOffset(slot, reg, offset) ? readByte(offset) : IoSpace::kIdleByte;
      },
      IoSpace::kIdleByte);
}

int _qor_slot_outp(int slot, uint8_t reg, uint8_t value) {
  return guarded(
      [&] {
        uint32_t offset = 0;
        return slotOffset(slot, reg, offset) ? writeByte(offset, value) : 0;
      },
      0);
}

void _qor_refresh_screen(void) {
  guarded(
      [] {
        if (const auto controller = varn::sim::installedController()) {
          controller->panel().refreshScreen();
        }
        return 0;
      },
      0);
}

int qor_SetTriggerType(uint8_t slot, int triggerType) {
  return onSlotInterrupt(slot, [&](InterruptService& service) {
    if (triggerType != QOR_TRIGGER_LEVEL && triggerType != QOR_TRIGGER_EDGE) {
      return int{QOR_ERR_ARGUMENT};
    }
    service.setTrigger(slot, static_cast<InterruptService::Trigger>(triggerType));
    return int{QOR_OK};
  });
}

int qor_RegisterSlotInterrupt(uint8_t slot, QorSlotInterruptRoutine routine) {
  return onSlotInterrupt(slot, [&](InterruptService& service) {
    service.setRoutine(slot, routine);
    return int{QOR_OK};
  });
}

int qor_SetSlotInterruptPriority(uint8_t slot, int priority) {
  return onSlotInterrupt(slot, [&](InterruptService& service) {
    if (priority < 0 || priority > 255) return int{QOR_ERR_ARGUMENT};
    service.setPriority(slot, priority);
    return int{QOR_OK};
  });
}

int qor_EnableSlotInterrupt(uint8_t slot, int enable) {
  return onSlotInterrupt(slot, [&](InterruptService& service) {
    if (enable != 0 && !service.state(slot).hasRoutine) return int{QOR_ERR_ARGUMENT};
    service.setEnabled(slot, enable != 0);
    return int{QOR_OK};
  });
}

}  // extern "C"
