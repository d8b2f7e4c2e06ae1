// Counts and frequencies (counters.cpp): what the library reads and clears
// on a module once its call has been checked.
#pragma once

#include <cstdint>

#include "module.h"

namespace varn::k690 {

int clearChannel(const Module& module, SlotState& state, int channel);
int clearAll(const Module& module, SlotState& state);
// The latched 32-bit value of a selector: channel n's count, n + 8 its period.
uint32_t latchValue(const Module& module, int selector);
int readCountUp(const Module& module, SlotState& state, int channel, uint32_t& count,
                int& overflow);
// Even channel's count minus odd channel's count of the channel's pair.
int readCountPair(const Module& module, SlotState& state, int channel, int& count, int& overflow);
// The frequency in Hz in double precision (0 for no period yet), or
// QOR_K690_ERR_FREQ_TIMEOUT.
int readFrequency(const Module& module, SlotState& state, int channel, double& hertz);
// The eight inputs from two read-out selectors (low nibble, high nibble).
int readInputs(const Module& module, uint8_t lowSelector, uint8_t highSelector, int& inputs);

}  // namespace varn::k690
