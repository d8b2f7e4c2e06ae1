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
bool isK7502m(int slot);
uint8_t analogKind(int slot);

// Bit of a slot module's 32-bit word (bit n = channel n): 0 or 1, and 0 for
// a bit number outside 0 to 31.
int32_t bitOfWord(uint32_t word, int bit);

// A K610/K620F analog read's result: 0 success; otherwise the CE build
// fails with the result's low 16 bits, the x86 build with the SDK's last
// error.
Outcome analogLibraryOutcome(int result);

// A K640 or K650 library result in the build's convention: CE 1 success and
// 0 failure with the SDK's last error; x86 0 success and otherwise the
// result, sign-extended from 16 bits. Either failure is kept as the last error.
Outcome moduleLibraryOutcome(int result);

// Field 1 negative: analog inputs K610/K620/K620F (analog_modules.cpp).
Outcome readAnalogModule(const ReadTag& tag);
// Field 1 negative: analog outputs K630 (analog_modules.cpp).
Outcome writeAnalogOutputModule(const WriteTag& tag);
// Field 1 negative: counters K640 (counter_module.cpp).
Outcome readCounterModule(const ReadTag& tag);
Outcome writeCounterModule(const WriteTag& tag);

}  // namespace varn::driver
