// libqor_k650 (built once per controller line): the K650 PWM module,
// through its command registers.
#include "qor_k650.h"

#include "line_traits.h"
#include "module_command.h"

namespace {
using varn::modules::kLine;
using varn::modules::ModuleCommand;
// The only module name these calls accept.
constexpr std::array<std::string_view, 1> kNames{"K650"};

// Each call builds a fresh command, so no arguments or results carry over from an earlier call.
ModuleCommand command(int slot) {
  return ModuleCommand(slot, kNames);
}
}  // namespace

extern "C" {

// kLine.result turns QOR_OK into 1 on the CE build and into 0 on the x86 build, and a failure into
// 0 or the code's low 16 bits respectively.
int qor_k650_Init(int slot) {
  return kLine.result(command(slot).run(QOR_MODULE_INIT));
}

// Takes no arguments and reads two result words: the first goes to diWord and the second to
// runWord. Both pointers are checked before the module is touched, and neither output changes on
// failure.
int qor_k650_GetDI(int slot, uint32_t* diWord, uint32_t* runWord) {
  if (diWord == nullptr || runWord == nullptr) {
    return kLine.result(varn::modules::report(QOR_ERR_ARGUMENT));
  }
  auto request = command(slot);
  const int code = request.run(QOR_MODULE_PWM_GET_DI, 2);
  if (code == QOR_OK) {
    *diWord = request.word(0);
    *runWord = request.word(1);
  }
  return kLine.result(code);
}

int qor_k650_SetPWMDuty_Deci(int slot, int channel, uint32_t frequencyHz, uint32_t dutyDeci) {
  // Arguments travel in the order channel, frequencyHz, dutyDeci, filling the first three
  // parameter words.
  return kLine.result(
      command(slot).arg(channel).arg(frequencyHz).arg(dutyDeci).run(QOR_MODULE_PWM_SET_DUTY_DECI));
}

int qor_k650_SetPWMDutyCount(int slot, int channel, uint32_t highCount, uint32_t lowCount) {
  return kLine.result(
      command(slot).arg(channel).arg(highCount).arg(lowCount).run(QOR_MODULE_PWM_SET_DUTY_COUNT));
}

int qor_k650_SetPWMCountMode(int slot, int channel, uint8_t mode) {
  // The mode is widened explicitly so the uint32_t overload sends it as one zero-extended word.
  return kLine.result(
      command(slot).arg(channel).arg(uint32_t{mode}).run(QOR_MODULE_PWM_SET_COUNT_MODE));
}

int qor_k650_SetBurstCount(int slot, int channel, uint32_t periods) {
  return kLine.result(command(slot).arg(channel).arg(periods).run(QOR_MODULE_PWM_SET_BURST_COUNT));
}

int qor_k650_PWM_Start(int slot, int channel) {
  return kLine.result(command(slot).arg(channel).run(QOR_MODULE_PWM_START));
}

int qor_k650_PWM_Stop(int slot, int channel) {
  return kLine.result(command(slot).arg(channel).run(QOR_MODULE_PWM_STOP));
}

int qor_k650_SetSyncChannel(int slot, int channel, uint32_t enable) {
  return kLine.result(command(slot).arg(channel).arg(enable).run(QOR_MODULE_PWM_SET_SYNC));
}

int qor_k650_Sync_Start(int slot) {
  // Sends the command with no arguments and reads no results.
  return kLine.result(command(slot).run(QOR_MODULE_PWM_SYNC_START));
}

int qor_k650_Sync_Stop(int slot) {
  return kLine.result(command(slot).run(QOR_MODULE_PWM_SYNC_STOP));
}

int qor_k650_SetHardwareTrigChannel(int slot, int channel, uint32_t enable) {
  return kLine.result(command(slot).arg(channel).arg(enable).run(QOR_MODULE_PWM_SET_HW_TRIGGER));
}

}  // extern "C"
