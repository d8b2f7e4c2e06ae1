// Shared by the slot-module libraries: each call finds its module's
// behavioural model in the controller's slot, runs one operation on it and
// records the outcome as the controller SDK's last error.
#pragma once

#include <memory>

#include "varn/qorsdk/last_error.h"
#include "varn/sim/controller/controller_registry.h"
#include "varn/sim/controller/library_modules.h"

namespace varn::modules {

// Records code as the last error (QOR_OK included) and hands it back.
inline int report(int code) {
  qorsdk::result(code);
  return code;
}

// Runs op(model) on the Model in slot when accepts(model) holds and reports
// the code op gives, or the reason there is none: QOR_ERR_SLOT_RANGE (no
// such slot, no controller), QOR_ERR_NO_MODULE, QOR_ERR_WRONG_MODULE.
// No exception leaves: one becomes QOR_ERR_DEVICE.
template <class Model, class Op, class Accepts>
int onModel(int slot, Accepts accepts, Op op) noexcept {
  try {
    const auto controller = sim::installedController();
    if (!controller || !controller->hasSlot(slot)) return report(QOR_ERR_SLOT_RANGE);
    const auto module = controller->module(slot);
    if (!module) return report(QOR_ERR_NO_MODULE);
    auto* model = dynamic_cast<Model*>(module.get());
    if (model == nullptr || !accepts(*model)) return report(QOR_ERR_WRONG_MODULE);
    return report(op(*model));
  } catch (...) {
    return report(QOR_ERR_DEVICE);
  }
}

template <class Model, class Op>
int onModel(int slot, Op op) noexcept {
  return onModel<Model>(
      slot, [](const Model&) { return true; }, op);
}

// Result conventions. Most libraries: 0 success, otherwise the code.
inline int zeroOrCode(int code) {
  return code;
}

}  // namespace varn::modules
