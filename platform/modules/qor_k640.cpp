// libqor_k640 (built once per controller line): the K640 counter/frequency
// module, over its behavioural model.
#include "qor_k640.h"

#include "line_traits.h"
#include "slot_model.h"

namespace {
using varn::modules::kLine;
using varn::modules::onModel;
using Model = varn::sim::CounterSlotModule;
using Mode = Model::Mode;

template <class Op>
int run(int slot, Op op) {
  return kLine.result(onModel<Model>(slot, op));
}

int readSplit(int slot, Mode mode, int channel, uint32_t* low, uint32_t* high) {
  if (low == nullptr || high == nullptr) {
    return kLine.result(varn::modules::report(QOR_ERR_ARGUMENT));
  }
  return run(slot, [&](Model& model) { return model.readSplit(mode, channel, *low, *high); });
}
}  // namespace

extern "C" {

int qor_k640_InitDriver(int slot) {
  return run(slot, [](Model& model) { return model.init(); });
}

int qor_k640_SetChannelMode(int slot, int channel, int mode) {
  return run(slot, [&](Model& model) { return model.setChannelMode(channel, mode); });
}

int qor_k640_ReadCntPulseDir(int slot, int channel, uint32_t* low, uint32_t* high) {
  return readSplit(slot, Mode::PulseDir, channel, low, high);
}

int qor_k640_ReadCntUpDown(int slot, int channel, uint32_t* low, uint32_t* high) {
  return readSplit(slot, Mode::UpDown, channel, low, high);
}

int qor_k640_ReadFreq(int slot, int channel, uint32_t* hertz) {
  if (hertz == nullptr) return kLine.result(varn::modules::report(QOR_ERR_ARGUMENT));
  return run(slot, [&](Model& model) { return model.readFrequency(channel, *hertz); });
}

int qor_k640_ReadCntUp(int slot, int channel, uint32_t* low, uint32_t* high) {
  return readSplit(slot, Mode::Up, channel, low, high);
}

int qor_k640_ReadCntABPhase(int slot, int channel, uint32_t* low, uint32_t* high) {
  return readSplit(slot, Mode::ABPhase, channel, low, high);
}

int qor_k640_ClrCnt(int slot, int channel) {
  return run(slot, [&](Model& model) { return model.clear(channel); });
}

}  // extern "C"
