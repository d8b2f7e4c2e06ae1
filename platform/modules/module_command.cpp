/*
 * Sends one command to the module in a slot over the controller backend. It checks the module's
 * name against the names the library accepts, looks up the slot's register base, and writes the
 * argument words into the parameter registers. It then writes the command byte and reads the
 * status word, and only on success reads the result words back from the same parameter registers.
 * Callers add arguments with arg before calling run. A single library-wide mutex serialises the
 * register exchange across every ModuleCommand, and every outcome is recorded as the last error
 * through report.
 */
#include "module_command.h"

#include <algorithm>
#include <bit>
#include <mutex>
#include <string>

#include "varn/controller/registry.h"
#include "varn/qorsdk/last_error.h"

namespace varn::modules {
namespace {

// One command at a time through a library's registers: the parameter block
// holds one command's words.
std::mutex gRegisterLock;

// Writes the word least significant byte first, one register per byte: 0x11223344 at `at` puts
// 0x44, 0x33, 0x22, 0x11 at at to at + 3. It stops at the first failing byte, so earlier bytes
// stay written.
int writeWord(controller::Backend& backend, uint32_t at, uint32_t word) {
  for (uint32_t byte = 0; byte < 4; ++byte) {
    const auto value = static_cast<uint8_t>(word >> (8 * byte));
    if (int rc = backend.ioWrite(at + byte, value); rc != QOR_OK) return rc;
  }
  return QOR_OK;
}

// Mirror of writeWord: it assembles the bytes least significant first. On a failing byte, word
// keeps only the bytes read before it.
int readWord(controller::Backend& backend, uint32_t at, uint32_t& word) {
  word = 0;
  for (uint32_t byte = 0; byte < 4; ++byte) {
    uint8_t value = 0;
    if (int rc = backend.ioRead(at + byte, value); rc != QOR_OK) return rc;
    word |= uint32_t{value} << (8 * byte);
  }
  return QOR_OK;
}

}  // namespace

// Hands the code back unchanged, not the 1/0 of qorsdk::result, so library callers keep comparing
// against QOR_OK.
int report(int code) {
  qorsdk::result(code);
  return code;
}

// Once the QOR_MODULE_PARAMETER_WORDS slots are full, further words are dropped. The flag makes
// run refuse the command with QOR_ERR_ARGUMENT instead of sending it truncated.
ModuleCommand& ModuleCommand::arg(uint32_t word) {
  if (count_ == words_.size()) {
    tooManyArguments_ = true;
  } else {
    words_[count_++] = word;
  }
  return *this;
}

// The float's bit pattern is sent unchanged; for example, 1.0f goes out as the word 0x3F800000.
ModuleCommand& ModuleCommand::arg(float value) {
  return arg(std::bit_cast<uint32_t>(value));
}

float ModuleCommand::real(int index) const {
  return std::bit_cast<float>(word(index));
}

int ModuleCommand::run(QorModuleCommand command, int resultCount) noexcept {
  // resultCount is bounded because results_ holds only QOR_MODULE_PARAMETER_WORDS words.
  if (tooManyArguments_ || resultCount < 0 || resultCount > QOR_MODULE_PARAMETER_WORDS) {
    return report(QOR_ERR_ARGUMENT);
  }
  try {
    return report(runChecked(command, static_cast<size_t>(resultCount)));
  } catch (...) {
    return report(QOR_ERR_DEVICE);
  }
}

int ModuleCommand::runChecked(QorModuleCommand command, size_t resultCount) {
  const auto backend = controller::backend();
  std::string name;
  if (int rc = backend->moduleName(slot_, name); rc != QOR_OK) return rc;
  // An empty name is read as an empty slot.
  if (name.empty()) return QOR_ERR_NO_MODULE;
  if (std::find(names_.begin(), names_.end(), name) == names_.end()) return QOR_ERR_WRONG_MODULE;
  uint32_t base = 0;
  if (int rc = backend->slotBase(slot_, base); rc != QOR_OK) return rc;

  // The lock is taken only after the name and base checks and is held until return. This keeps one
  // command's arguments, command byte, status and results from interleaving with another thread's
  // command in the shared parameter block.
  std::lock_guard lock(gRegisterLock);
  for (size_t i = 0; i < count_; ++i) {
    const auto at = base + QOR_MODULE_REG_PARAMETERS + 4 * static_cast<uint32_t>(i);
    if (int rc = writeWord(*backend, at, words_[i]); rc != QOR_OK) return rc;
  }
  // The command byte is written after all arguments, so the module sees a complete parameter
  // block.
  if (int rc = backend->ioWrite(base + QOR_MODULE_REG_COMMAND, static_cast<uint8_t>(command));
      rc != QOR_OK) {
    return rc;
  }
  uint32_t status = 0;
  if (int rc = readWord(*backend, base + QOR_MODULE_REG_STATUS, status); rc != QOR_OK) return rc;
  // A non-zero status is itself the returned code, and results_ is then left as it was.
  if (status != QOR_OK) return static_cast<int>(status);
  for (size_t i = 0; i < resultCount; ++i) {
    const auto at = base + QOR_MODULE_REG_PARAMETERS + 4 * static_cast<uint32_t>(i);
    if (int rc = readWord(*backend, at, results_[i]); rc != QOR_OK) return rc;
  }
  return QOR_OK;
}

}  // namespace varn::modules
