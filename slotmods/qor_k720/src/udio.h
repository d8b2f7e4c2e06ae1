// The K720's registers and what the library does with them, for a slot that
// has been checked.
#pragma once

#include <cstdint>

namespace varn::k720 {

inline constexpr int kSlots = 8;

// Register numbers as the SDK's slot register calls take them. Each word is
// a low byte (channels 0-7) and a high byte (channels 8-15).
struct WordRegisters {
  uint8_t low;
  uint8_t high;
};
inline constexpr WordRegisters kOutputs{0, 2};   // write
inline constexpr WordRegisters kInputs{2, 4};    // read: raw levels, 0 = a signal
inline constexpr WordRegisters kReadBack{6, 8};  // read: the outputs
inline constexpr WordRegisters kConfig{10, 12};  // read and write: 1 = output
inline constexpr uint8_t kRegFirmware = 14;

// A channel with a signal on its input and its output off: neither its raw
// input bit nor its read-back bit is set.
uint16_t activeInputs(int slot);
// High byte first, then low byte.
uint16_t readWord(int slot, const WordRegisters& word);
// Low byte first, then high byte.
void writeWord(int slot, const WordRegisters& word, uint16_t value);
void writeOutputs(int slot, uint16_t outputs);
void writeConfig(int slot, uint16_t configuration);

}  // namespace varn::k720
