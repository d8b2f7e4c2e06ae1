// What the on-board units share: the slot tables filled at open, the digital
// word of a slot module, the module libraries' result conventions, and the
// library paths that local_points.cpp hands a tag with a negative field 1.
#pragma once

#include <cstdint>

#include "families.h"

namespace varn::driver {

// Analog kinds of the slot scan (CE build).
inline constexpr uint8_t kAnalogKindK620 = 1;
inline constexpr uint8_t kAnalogKindK610 = 2;

// The slot tables' entries for a slot; a slot outside the tables (field 2 is
// any 16-bit number) has none, rather than an index past them.
bool isK7502m(const SlotTables& slots, int slot);
uint8_t analogKind(const SlotTables& slots, int slot);

// Bit of a slot module's 32-bit word (bit n = channel n): 0 or 1, and 0 for
// a bit number outside 0 to 31.
int32_t bitOfWord(uint32_t word, int bit);

// A module library that leaves the reason for a failure in the SDK's last
// error (CE: K640 and K650; x86: the analog reads) is called with that last
// error cleared first, so that its failure never reports an older call's
// code (a tolerated under-range of an earlier "AI" group, say).
void clearLibraryReason();

// A K610/K620F analog read's result: 0 success; otherwise the CE build
// fails with the result's low 16 bits, the x86 build with the SDK's last
// error (UDRV_STATUS_LIBRARY_FAILED when the read left none).
Outcome analogLibraryOutcome(ErrorRecord& errors, int result);

// A K640 or K650 library result in the build's convention: CE any non-zero
// result success and 0 failure with the SDK's last error
// (UDRV_STATUS_LIBRARY_FAILED when the call left none); x86 0 success and
// otherwise the result, sign-extended from 16 bits. Either failure is kept as
// the last error.
Outcome moduleLibraryOutcome(ErrorRecord& errors, int result);

// One call of the K640 or K650 library, with the last error cleared first
// where the build reads the reason from it, judged by moduleLibraryOutcome.
template <typename LibraryCall>
Outcome callModuleLibrary(ErrorRecord& errors, LibraryCall&& libraryCall) {
  if constexpr (kBuild.moduleResults == ModuleResults::NonZeroSucceeds) clearLibraryReason();
  return moduleLibraryOutcome(errors, libraryCall());
}

// Field 1 negative: analog inputs K610/K620/K620F (analog_modules.cpp).
Outcome readAnalogModule(TagContext& call, const ReadTag& tag);
// Field 1 negative: analog outputs K630 (analog_modules.cpp).
Outcome writeAnalogOutputModule(TagContext& call, const WriteTag& tag);
// Field 1 negative: counters K640 (counter_module.cpp).
Outcome readCounterModule(TagContext& call, const ReadTag& tag);
Outcome writeCounterModule(TagContext& call, const WriteTag& tag);

}  // namespace varn::driver
