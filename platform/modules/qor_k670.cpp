// libqor_k670: the K670 QLINK master module, over its behavioural model.
#include "qor_k670.h"

#include "slot_model.h"

namespace {
using varn::modules::onModel;
using Model = varn::sim::QlinkSlotModule;
}  // namespace

extern "C" {

int qor_k670_Init(int slot) {
  return onModel<Model>(slot, [](Model& model) { return model.init(); });
}

int qor_k670_ReadDIBit(int slot, int part1, int part2, int bit) {
  // The bit itself is the result: any failure reads 0, with the last error set.
  int value = 0;
  onModel<Model>(slot, [&](Model& model) {
    value = model.readBit(part1, part2, bit);
    return int{QOR_OK};
  });
  return value;
}

int qor_k670_WriteDOBit(int slot, int part1, int part2, int bit, int value) {
  return onModel<Model>(slot,
                        [&](Model& model) { return model.writeBit(part1, part2, bit, value); });
}

}  // extern "C"
