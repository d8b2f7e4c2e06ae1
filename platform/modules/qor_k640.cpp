// libqor_k640 (built once per controller line): the K640 counter/frequency
// module, through its command registers.
#include "qor_k640.h"

#include "line_traits.h"
#include "module_command.h"

namespace {
using varn::modules::kLine;
using varn::modules::ModuleCommand;
// The only module name these calls accept.
constexpr std::array<std::string_view, 1> kNames{"K640"};

// The four count readings differ only in the mode word sent after the channel. Each returns two
// result words, the first into low and the second into high, and both are written only on success.
// A null pointer is reported before any module access. Each code goes through kLine.result: with
// QOR_OK it gives 1 on the CE build and 0 on the x86 build.
int readSplit(int slot, int mode, int channel, uint32_t* low, uint32_t* high) {
  if (low == nullptr || high == nullptr) {
    return kLine.result(varn::modules::report(QOR_ERR_ARGUMENT));
  }
  ModuleCommand command(slot, kNames);
  const int code = command.arg(channel).arg(mode).run(QOR_MODULE_READ_COUNT, 2);
  if (code == QOR_OK) {
    *low = command.word(0);
    *high = command.word(1);
  }
  return kLine.result(code);
}
}  // namespace

extern "C" {

int qor_k640_InitDriver(int slot) {
  return kLine.result(ModuleCommand(slot, kNames).run(QOR_MODULE_INIT));
}

int qor_k640_SetChannelMode(int slot, int channel, int mode) {
  return kLine.result(
      ModuleCommand(slot, kNames).arg(channel).arg(mode).run(QOR_MODULE_SET_CHANNEL_MODE));
}

int qor_k640_ReadCntPulseDir(int slot, int channel, uint32_t* low, uint32_t* high) {
  return readSplit(slot, QOR_K640_MODE_PULSE_DIR, channel, low, high);
}

int qor_k640_ReadCntUpDown(int slot, int channel, uint32_t* low, uint32_t* high) {
  return readSplit(slot, QOR_K640_MODE_UP_DOWN, channel, low, high);
}

// The frequency comes back as a single result word, written to hertz only on success.
int qor_k640_ReadFreq(int slot, int channel, uint32_t* hertz) {
  if (hertz == nullptr) return kLine.result(varn::modules::report(QOR_ERR_ARGUMENT));
  ModuleCommand command(slot, kNames);
  const int code = command.arg(channel).run(QOR_MODULE_READ_FREQUENCY, 1);
  if (code == QOR_OK) *hertz = command.word(0);
  return kLine.result(code);
}

int qor_k640_ReadCntUp(int slot, int channel, uint32_t* low, uint32_t* high) {
  return readSplit(slot, QOR_K640_MODE_UP, channel, low, high);
}

int qor_k640_ReadCntABPhase(int slot, int channel, uint32_t* low, uint32_t* high) {
  return readSplit(slot, QOR_K640_MODE_AB_PHASE, channel, low, high);
}

// Sends only the channel; no result words are read.
int qor_k640_ClrCnt(int slot, int channel) {
  return kLine.result(ModuleCommand(slot, kNames).arg(channel).run(QOR_MODULE_CLEAR_COUNT));
}

}  // extern "C"
