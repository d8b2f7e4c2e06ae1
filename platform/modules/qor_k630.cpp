// libqor_k630: the K630 analog output module, through its command registers.
#include "qor_k630.h"

#include "module_command.h"

namespace {
using varn::modules::ModuleCommand;
constexpr std::array<std::string_view, 1> kNames{"K630"};
}  // namespace

extern "C" {

int qor_k630_Initial(int slot) {
  return ModuleCommand(slot, kNames).run(QOR_MODULE_INIT);
}

int qor_k630_VoltageOut(int slot, int channel, float volts) {
  return ModuleCommand(slot, kNames).arg(channel).arg(volts).run(QOR_MODULE_VOLTAGE_OUT);
}

int qor_k630_CurrentOut(int slot, int channel, float milliamperes) {
  return ModuleCommand(slot, kNames).arg(channel).arg(milliamperes).run(QOR_MODULE_CURRENT_OUT);
}

}  // extern "C"
