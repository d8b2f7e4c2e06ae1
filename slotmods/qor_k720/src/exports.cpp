// The library's exports: thin wrappers that check the slot, then work on the
// module directly.
#include <algorithm>
#include <cstring>

#include "morvelsdk.h"
#include "qor_k720.h"
#include "qorsdk_controller.h"
#include "udio.h"

using namespace varn::k720;

namespace {

constexpr char kLibraryDate[] = "Apr 15 2011";
static_assert(sizeof kLibraryDate == QOR_K720_LIB_DATE_SIZE);

// A CE-line controller numbers its slots from 0 to its slot count less one.
bool validSlot(int slot) {
  return slot >= 0 && slot < std::min(kSlots, qor_GetSlotCount() & 0xFFFF);
}

}  // namespace

extern "C" {

int qor_k720_UDIO_DI16(int slot) {
  return validSlot(slot) ? activeInputs(slot) : QOR_K720_ERR_SLOT;
}

void qor_k720_UDIO_WriteDO16(int slot, int outputs) {
  if (validSlot(slot)) writeOutputs(slot, static_cast<uint16_t>(outputs & 0xFFFF));
}

int qor_k720_UDIO_ReadDO16(int slot) {
  return validSlot(slot) ? readWord(slot, kReadBack) : QOR_K720_ERR_SLOT;
}

void qor_k720_UDIO_WriteConfig_16(int slot, int configuration) {
  if (validSlot(slot)) writeConfig(slot, static_cast<uint16_t>(configuration & 0xFFFF));
}

int qor_k720_UDIO_ReadConfig_16(int slot) {
  return validSlot(slot) ? readWord(slot, kConfig) : QOR_K720_ERR_SLOT;
}

int qor_k720_GetFirmwareVersion(int slot) {
  return validSlot(slot) ? _qor_slot_inp(slot, kRegFirmware) : QOR_K720_ERR_SLOT;
}

int qor_k720_GetLibVersion(void) {
  return QOR_K720_LIB_VERSION;
}

char* qor_k720_GetLibDate(char* buffer) {
  if (buffer == nullptr) return nullptr;
  std::memcpy(buffer, kLibraryDate, sizeof kLibraryDate);
  return buffer;
}

}  // extern "C"
