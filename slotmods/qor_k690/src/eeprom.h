// The module's serial EEPROM (64 words of 16 bits, Microwire, 93C46 command
// set) behind Reg::EeLines, clocked bit by bit.
#pragma once

#include <cstdint>

#include "module.h"

namespace varn::k690 {

inline constexpr int kEepromWords = 64;

// EEPROM words of the settings.
inline constexpr int kWordFreqModes = 32;
inline constexpr int kWordChannelMode0 = 33;  // 33 to 40
inline constexpr int kWordFreqTimeout0 = 41;  // 41 to 48
inline constexpr int kWordXorMask = 52;
inline constexpr int kWordFilterWidth0 = 56;  // 56 to 58, one per filter group
inline constexpr int kWordFilterEnables = 59;
inline constexpr int kWordValidMark = 62;
inline constexpr int kWordLibraryVersion = 63;
inline constexpr uint16_t kValidMark = 0x0690;

inline bool validAddress(int address) {
  return address >= 0 && address < kEepromWords;
}

uint16_t readWord(const Module& module, int address);
// Programs the word and polls for its completion: QOR_K690_OK, or
// QOR_K690_ERR_EEPROM_WRITE when the EEPROM never confirms it.
int writeWord(const Module& module, int address, uint16_t value);
void writeEnable(const Module& module);
void writeDisable(const Module& module);

// A whole store as the setters make it: write enable, the word (refused with
// QOR_K690_ERR_RANGE for an address outside 0 to 63), the settling sleep and
// write disable, which run whatever the word's outcome.
int storeWord(const Module& module, int address, int value);
// Stores value unless the EEPROM already holds it.
void storeWordIfChanged(const Module& module, int address, uint16_t value);

}  // namespace varn::k690
