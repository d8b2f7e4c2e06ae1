// libqor_k620f: the K620 and K620F analog input modules, over their
// behavioural model. Its read also serves K610 modules, as the x86-line
// driver reads every analog slot module through it.
#include "qor_k620f.h"

#include "slot_model.h"

namespace {
using varn::modules::onModel;
using varn::sim::AnalogInputFamily;
using Model = varn::sim::AnalogInputSlotModule;

bool isK620(const Model& model) {
  return model.family() != AnalogInputFamily::K610;
}
bool isAnalogInput(const Model&) {
  return true;
}
}  // namespace

extern "C" {

int qor_k620f_Init(int slot) {
  return onModel<Model>(slot, isK620, [](Model& model) { return model.init(); });
}

int qor_k620f_ReadAI(int slot, int channel, int typeCode, float* value) {
  if (value == nullptr) return varn::modules::report(QOR_ERR_ARGUMENT);
  return onModel<Model>(slot, isAnalogInput,
                        [&](Model& model) { return model.read(channel, typeCode, *value); });
}

}  // extern "C"
