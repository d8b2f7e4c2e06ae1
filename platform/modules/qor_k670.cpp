// libqor_k670: the K670 QLINK master module, through its command registers.
#include "qor_k670.h"

#include "module_command.h"

namespace {
using varn::modules::ModuleCommand;
constexpr std::array<std::string_view, 1> kNames{"K670"};
}  // namespace

extern "C" {

int qor_k670_Init(int slot) {
  return ModuleCommand(slot, kNames).run(QOR_MODULE_INIT);
}

int qor_k670_ReadDIBit(int slot, int part1, int part2, int bit) {
  // The bit itself is the result: any failure reads 0, with the last error set.
  ModuleCommand command(slot, kNames);
  const int code = command.arg(part1).arg(part2).arg(bit).run(QOR_MODULE_QLINK_READ_BIT, 1);
  return code == QOR_OK ? static_cast<int>(command.word(0)) : 0;
}

int qor_k670_WriteDOBit(int slot, int part1, int part2, int bit, int value) {
  return ModuleCommand(slot, kNames)
      .arg(part1)
      .arg(part2)
      .arg(bit)
      .arg(value)
      .run(QOR_MODULE_QLINK_WRITE_BIT);
}

}  // extern "C"
