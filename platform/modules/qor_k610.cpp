// libqor_k610: the K610 analog input module, over its behavioural model.
#include "qor_k610.h"

#include "slot_model.h"

namespace {
using varn::modules::onModel;
using varn::sim::AnalogInputFamily;
using Model = varn::sim::AnalogInputSlotModule;

bool isK610(const Model& model) {
  return model.family() == AnalogInputFamily::K610;
}
}  // namespace

extern "C" {

int qor_k610_Init(int slot) {
  return onModel<Model>(slot, isK610, [](Model& model) { return model.init(); });
}

int qor_k610_ReadAI(int slot, int channel, int typeCode, float* value) {
  if (value == nullptr) return varn::modules::report(QOR_ERR_ARGUMENT);
  return onModel<Model>(slot, isK610,
                        [&](Model& model) { return model.read(channel, typeCode, *value); });
}

}  // extern "C"
