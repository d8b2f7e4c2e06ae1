// libqor_k650 (built once per controller line): the K650 PWM module, over
// its behavioural model.
#include "qor_k650.h"

#include "line_traits.h"
#include "slot_model.h"

namespace {
using varn::modules::kLine;
using varn::modules::onModel;
using Model = varn::sim::PwmSlotModule;

template <class Op>
int run(int slot, Op op) {
  return kLine.result(onModel<Model>(slot, op));
}
}  // namespace

extern "C" {

int qor_k650_Init(int slot) {
  return run(slot, [](Model& model) { return model.init(); });
}

int qor_k650_GetDI(int slot, uint32_t* diWord, uint32_t* runWord) {
  if (diWord == nullptr || runWord == nullptr) {
    return kLine.result(varn::modules::report(QOR_ERR_ARGUMENT));
  }
  return run(slot, [&](Model& model) { return model.getDI(*diWord, *runWord); });
}

int qor_k650_SetPWMDuty_Deci(int slot, int channel, uint32_t frequencyHz, uint32_t dutyDeci) {
  return run(slot, [&](Model& model) { return model.setDutyDeci(channel, frequencyHz, dutyDeci); });
}

int qor_k650_SetPWMDutyCount(int slot, int channel, uint32_t highCount, uint32_t lowCount) {
  return run(slot, [&](Model& model) { return model.setDutyCount(channel, highCount, lowCount); });
}

int qor_k650_SetPWMCountMode(int slot, int channel, uint8_t mode) {
  return run(slot, [&](Model& model) { return model.setCountMode(channel, mode); });
}

int qor_k650_SetBurstCount(int slot, int channel, uint32_t periods) {
  return run(slot, [&](Model& model) { return model.setBurstCount(channel, periods); });
}

int qor_k650_PWM_Start(int slot, int channel) {
  return run(slot, [&](Model& model) { return model.start(channel); });
}

int qor_k650_PWM_Stop(int slot, int channel) {
  return run(slot, [&](Model& model) { return model.stop(channel); });
}

int qor_k650_SetSyncChannel(int slot, int channel, uint32_t enable) {
  return run(slot, [&](Model& model) { return model.setSync(channel, enable); });
}

int qor_k650_Sync_Start(int slot) {
  return run(slot, [](Model& model) { return model.syncStart(); });
}

int qor_k650_Sync_Stop(int slot) {
  return run(slot, [](Model& model) { return model.syncStop(); });
}

int qor_k650_SetHardwareTrigChannel(int slot, int channel, uint32_t enable) {
  return run(slot, [&](Model& model) { return model.setHardwareTrigger(channel, enable); });
}

}  // extern "C"
