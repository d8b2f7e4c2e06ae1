// libqor_k630: the K630 analog output module, over its behavioural model.
#include "qor_k630.h"

#include "slot_model.h"

namespace {
using varn::modules::onModel;
using Model = varn::sim::AnalogOutputSlotModule;
}  // namespace

extern "C" {

int qor_k630_Initial(int slot) {
  return onModel<Model>(slot, [](Model& model) { return model.init(); });
}

int qor_k630_VoltageOut(int slot, int channel, float volts) {
  return onModel<Model>(slot, [&](Model& model) { return model.voltageOut(channel, volts); });
}

int qor_k630_CurrentOut(int slot, int channel, float milliamperes) {
  return onModel<Model>(slot,
                        [&](Model& model) { return model.currentOut(channel, milliamperes); });
}

}  // extern "C"
