// The module's settings (settings.cpp), each stored in the module's EEPROM,
// for a module whose call has been checked.
#pragma once

#include <cstdint>

#include "module.h"

namespace varn::k690 {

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
