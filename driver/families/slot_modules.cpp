// The slot tables, slot words and module-library result conventions shared
// by the on-board units, and "Encoder", which no module serves.
#include "slot_modules.h"

#include "qorsdk.h"
#include "udrv_status.h"

namespace varn::driver {
namespace {

bool inSlotTables(int slot) {
  return slot >= 0 && slot < static_cast<int>(kSlotTableSize);
}

// The reason a failed library call left in the SDK's last error; a failure
// with status 0 would read as success to the host.
int32_t libraryReason() {
  const int code = qor_GetLastError();
  return code != QOR_OK ? code : UDRV_STATUS_LIBRARY_FAILED;
}

}  // namespace

bool isK7502m(const SlotTables& slots, int slot) {
  return inSlotTables(slot) && slots.k7502m[static_cast<std::size_t>(slot)] != 0;
}

uint8_t analogKind(const SlotTables& slots, int slot) {
  return inSlotTables(slot) ? slots.analogKind[static_cast<std::size_t>(slot)] : 0;
}

int32_t bitOfWord(uint32_t word, int bit) {
  if (bit < 0 || bit >= 32) return 0;
  return static_cast<int32_t>((word >> bit) & 1u);
}

void clearLibraryReason() {
  qor_SetLastError(QOR_OK);
}

Outcome analogLibraryOutcome(ErrorRecord& errors, int result) {
  if (result == 0) return Outcome::success();
  if constexpr (kBuild.analogFailure == AnalogFailure::ResultLow16) {
    errors.lastError = static_cast<uint16_t>(result);
  } else {
    errors.lastError = libraryReason();
  }
  return Outcome::failure(errors.lastError);
}

Outcome moduleLibraryOutcome(ErrorRecord& errors, int result) {
  if constexpr (kBuild.moduleResults == ModuleResults::NonZeroSucceeds) {
    if (result != 0) return Outcome::success();
    errors.lastError = libraryReason();
  } else {
    if (result == 0) return Outcome::success();
    errors.lastError = static_cast<int16_t>(result);
  }
  return Outcome::failure(errors.lastError);
}

// The header is recognised, but no module takes it: a write that went
// nowhere is refused rather than reported done.
Outcome writeEncoder(TagContext&, const WriteTag&) {
  return Outcome::failure(UDRV_STATUS_NOT_SERVED);
}

}  // namespace varn::driver
