// libqor_k610: the K610 analog input module, through its command registers.
#include "qor_k610.h"

#include "module_command.h"

namespace {
using varn::modules::ModuleCommand;
constexpr std::array<std::string_view, 1> kNames{"K610"};
}  // namespace

extern "C" {

int qor_k610_Init(int slot) {
  return ModuleCommand(slot, kNames).run(QOR_MODULE_INIT);
}

int qor_k610_ReadAI(int slot, int channel, int typeCode, float* value) {
  if (value == nullptr) return varn::modules::report(QOR_ERR_ARGUMENT);
  ModuleCommand command(slot, kNames);
  const int code = command.arg(channel).arg(typeCode).run(QOR_MODULE_READ_AI, 1);
  if (code == QOR_OK) *value = command.real(0);
  return code;
}

}  // extern "C"
