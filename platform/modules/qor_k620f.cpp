// libqor_k620f: the K620 and K620F analog input modules, through their
// command registers. Its read also serves K610 modules, as the x86-line
// driver reads every analog slot module through it.
#include "qor_k620f.h"

#include "module_command.h"

namespace {
using varn::modules::ModuleCommand;
constexpr std::array<std::string_view, 2> kStarts{"K620", "K620F"};
constexpr std::array<std::string_view, 3> kReads{"K610", "K620", "K620F"};
}  // namespace

extern "C" {

int qor_k620f_Init(int slot) {
  return ModuleCommand(slot, kStarts).run(QOR_MODULE_INIT);
}

int qor_k620f_ReadAI(int slot, int channel, int typeCode, float* value) {
  if (value == nullptr) return varn::modules::report(QOR_ERR_ARGUMENT);
  ModuleCommand command(slot, kReads);
  const int code = command.arg(channel).arg(typeCode).run(QOR_MODULE_READ_AI, 1);
  if (code == QOR_OK) *value = command.real(0);
  return code;
}

}  // extern "C"
