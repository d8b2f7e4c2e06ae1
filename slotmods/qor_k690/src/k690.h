// What the library does with a module once its call has been checked: each
// operation gets the module's registers and the slot's state.
#pragma once

#include <cstdint>

#include "module.h"

namespace varn::k690 {

// ---- counts and frequencies ----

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

// ---- settings (each stored in the module's EEPROM) ----

// After the module check: resets the registers and restores the slot's
// settings from EEPROM, or writes the defaults.
int initDriver(const Module& module, SlotState& state);
void recoverDefaults(const Module& module, SlotState& state);
int setChannelMode(const Module& module, SlotState& state, int channel, int mode);
int setXor(const Module& module, SlotState& state, int channel, bool on);
void setFreqMode(const Module& module, SlotState& state, int channel, int mode);
int setFreqTimeout(const Module& module, SlotState& state, int channel, int milliseconds);
int setFilterWidth(const Module& module, SlotState& state, int channel, unsigned microseconds);
void setFilterStatus(const Module& module, SlotState& state, int channel, bool on);

}  // namespace varn::k690
