// The controller's slots: how many, which module sits in each, and the
// routing of the slot-bus port.
#include <algorithm>
#include <cstring>

#include "qorsdk.h"
#include "sdk_state.h"
#include "varn/sim/controller/controller_registry.h"

namespace varn::qorsdk {
namespace {

int slotCount() {
  const auto controller = sim::installedController();
  return controller ? controller->slotCount() : 0;
}

int moduleName(int slot, char* name) {
  if (name == nullptr) return fail(QOR_ERR_ARGUMENT);
  name[0] = '\0';
  const auto controller = sim::installedController();
  if (!controller || !controller->hasSlot(slot)) return fail(QOR_ERR_SLOT_RANGE);
  if (const auto module = controller->module(slot)) {
    // Names are at most QOR_MODULE_NAME_SIZE - 1 characters (SlotModule checks).
    const std::string& text = module->name();
    const size_t length = std::min(text.size(), static_cast<size_t>(QOR_MODULE_NAME_SIZE - 1));
    std::memcpy(name, text.data(), length);
    name[length] = '\0';
  }
  return succeed();
}

int changeSlot(int slot) {
  const auto controller = sim::installedController();
  if (!controller || !controller->selectSlot(slot)) return fail(QOR_ERR_SLOT_RANGE);
  return succeed();
}

}  // namespace
}  // namespace varn::qorsdk

using namespace varn::qorsdk;

extern "C" {

int qor_GetSlotCount(void) {
  return guarded([] { return slotCount(); }, 0);
}

int qor_GetModuleName(int slot, char* name) {
  return guarded([&] { return moduleName(slot, name); }, 0);
}

int qor_ChangeSlot(uint8_t slot) {
  return guarded([&] { return changeSlot(slot); }, 0);
}

}  // extern "C"
