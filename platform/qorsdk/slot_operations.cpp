// The controller's slots: how many, which module sits in each, and the
// routing of the slot-bus port.
#include <algorithm>
#include <cstring>

#include "qorsdk.h"
#include "sdk_state.h"
#include "varn/controller/registry.h"

namespace varn::qorsdk {
namespace {

int moduleName(int slot, char* name) {
  if (name == nullptr) return fail(QOR_ERR_ARGUMENT);
  name[0] = '\0';
  std::string text;
  if (int rc = controller::backend()->moduleName(slot, text); rc != QOR_OK) return fail(rc);
  const size_t length = std::min(text.size(), static_cast<size_t>(QOR_MODULE_NAME_SIZE - 1));
  std::memcpy(name, text.data(), length);
  name[length] = '\0';
  return succeed();
}

// Under the routing lock: a command under way on the slot bus finishes on
// the slot it was sent to.
int changeSlot(int slot) {
  const auto backend = controller::backend();
  std::lock_guard routing(sdk().slotRouting());
  return result(backend->selectSlot(slot));
}

}  // namespace
}  // namespace varn::qorsdk

using namespace varn::qorsdk;

extern "C" {

int qor_GetSlotCount(void) {
  return guarded([] { return varn::controller::backend()->slotCount(); }, 0);
}

int qor_GetModuleName(int slot, char* name) {
  return guarded([&] { return moduleName(slot, name); }, 0);
}

int qor_ChangeSlot(uint8_t slot) {
  return guarded([&] { return changeSlot(slot); }, 0);
}

}  // extern "C"
