// Shared by the slot-module libraries: one command to the module in a slot
// through its command registers (qor_module_registers.h), over the
// controller backend, with the outcome recorded as the controller SDK's last
// error.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "qor_errors.h"
#include "qor_module_registers.h"

namespace varn::modules {

// Records code as the last error (QOR_OK included) and hands it back.
int report(int code);

class ModuleCommand {
 public:
  // A command to the module in slot; the library accepts modules named one
  // of names.
  ModuleCommand(int slot, std::span<const std::string_view> names) : slot_(slot), names_(names) {}

  ModuleCommand& arg(uint32_t word);
  ModuleCommand& arg(int value) { return arg(static_cast<uint32_t>(value)); }
  ModuleCommand& arg(float value);

  // Checks the module in the slot (QOR_ERR_NO_CONTROLLER, QOR_ERR_SLOT_RANGE,
  // QOR_ERR_NO_MODULE, QOR_ERR_WRONG_MODULE), writes the arguments and the
  // command, and reads back the status and resultCount result words. Reports
  // and returns the code. Never throws (a failure inside becomes
  // QOR_ERR_DEVICE).
  int run(QorModuleCommand command, int resultCount = 0) noexcept;

  // Results of a successful run, from word 0.
  uint32_t word(int index) const { return results_[static_cast<size_t>(index)]; }
  float real(int index) const;

 private:
  int runChecked(QorModuleCommand command, size_t resultCount);

  int slot_;
  std::span<const std::string_view> names_;
  std::array<uint32_t, QOR_MODULE_PARAMETER_WORDS> words_{};
  size_t count_ = 0;
  bool tooManyArguments_ = false;
  std::array<uint32_t, QOR_MODULE_PARAMETER_WORDS> results_{};
};

}  // namespace varn::modules
