// The slot interrupts of the SDK: the trigger, routine, priority and enable
// of each slot's interrupt, served by the controller backend.
#include "morvelsdk.h"
#include "sdk_state.h"
#include "varn/controller/registry.h"

using namespace varn::qorsdk;
using varn::controller::backend;

extern "C" {

int qor_SetTriggerType(uint8_t slot, int triggerType) {
  return guarded(
      [&] {
        if (triggerType != QOR_TRIGGER_LEVEL && triggerType != QOR_TRIGGER_EDGE) {
          return fail(QOR_ERR_ARGUMENT);
        }
        return result(backend()->setInterruptTrigger(slot, triggerType));
      },
      0);
}

int qor_RegisterSlotInterrupt(uint8_t slot, QorSlotInterruptRoutine routine) {
  return guarded([&] { return result(backend()->setInterruptRoutine(slot, routine)); }, 0);
}

int qor_SetSlotInterruptPriority(uint8_t slot, int priority) {
  return guarded(
      [&] {
        if (priority < 0 || priority > 255) return fail(QOR_ERR_ARGUMENT);
        return result(backend()->setInterruptPriority(slot, priority));
      },
      0);
}

int qor_EnableSlotInterrupt(uint8_t slot, int enable) {
  return guarded([&] { return result(backend()->enableInterrupt(slot, enable != 0)); }, 0);
}

}  // extern "C"
