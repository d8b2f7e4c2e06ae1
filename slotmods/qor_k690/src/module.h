// The K690's registers as the library reaches them, the library's per-slot
// state, and the module check that guards every call touching a module.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "qor_k690.h"

namespace varn::k690 {

inline constexpr int kSlots = 8;
inline constexpr int kChannels = 8;
inline constexpr int kPairs = kChannels / 2;
inline constexpr int kFilterGroups = 3;  // channels 0-1, 2-3, 4-7
inline constexpr uint8_t kModuleId = 0x71;
inline constexpr uint32_t kRegisterSpacing = 2;  // register k sits at byte 2k of the slot

// Registers by index. Some indexes read one thing and take another when
// written (the ID and the XOR mask, the count bytes and the latch controls).
enum class Reg : uint8_t {
  ModuleId = 0,     // read: 0x71
  XorMask = 0,      // write: input XOR mask, bit n = channel n
  EeLines = 1,      // write: EEPROM chip select (bit 0), clock (1), data in (2); read: data out
  PairB = 4,        // pair configuration bit B, bit p = pair p
  LpfEnableLo = 5,  // filter enables of channels 0-3
  LpfEnableHi = 6,  // filter enables of channels 4-7; read once at start
  DiRead = 7,       // input read-out: write a selector, then read a nibble
  FreqSelect = 8,   // bit n: channel n measures periods
  FreqMode = 9,     // bit n: channel n measures eleven periods at a time
  PairA = 10,       // pair configuration bit A, bit p = pair p
  CntSelect = 16,   // write: what to latch, n = count of channel n, n + 8 its period
  CntLatch = 17,    // write 0: latch it
  CntByte0 = 16,    // read: latched value, least significant byte
  CntByte1 = 17,
  CntByte2 = 18,
  CntByte3 = 19,
  CntClear = 19,     // write: a channel mask clears those channels
  LpfWidth01 = 24,   // filter width of channels 0-1, a byte at a time (24 + group)
  LpfWidthByte = 27  // 0: the next width write is the low byte, 1: the high byte
};

// Input read-out selectors of Reg::DiRead.
inline constexpr uint8_t kDiXorLow = 0;
inline constexpr uint8_t kDiXorHigh = 4;
inline constexpr uint8_t kDiFilteredLow = 8;
inline constexpr uint8_t kDiFilteredHigh = 12;

// The registers of the module in one slot, at the base the SDK gave for it.
class Module {
 public:
  explicit Module(uint32_t base) : base_(base) {}
  uint8_t read(Reg reg) const;
  void write(Reg reg, uint8_t value) const;
  // A write followed by the pause the module needs between two writes.
  void writeAndPause(Reg reg, uint8_t value) const;
  static void pause();

 private:
  uint32_t offset(Reg reg) const { return base_ + kRegisterSpacing * static_cast<uint32_t>(reg); }
  uint32_t base_;
};

// What the library keeps per slot (zero at load).
struct SlotState {
  uint32_t base = 0;  // the latest base the SDK gave
  uint8_t xorShadow = 0;
  uint8_t lpfEnable = 0;  // bit n = channel n
  uint8_t pairA = 0;
  uint8_t pairB = 0;
  uint8_t freqSelect = 0;
  uint8_t freqModeShadow = 0;  // as written to Reg::FreqMode
  uint8_t freqModeEeprom = 0;  // the same bits, as they go to EEPROM word 32
  std::array<uint8_t, kChannels> channelMode{};
  std::array<int, kChannels> freqMode{};
  std::array<int, kFilterGroups> lpfWidthUs{};
  std::array<uint16_t, kChannels> freqTimeoutMs{};
  std::array<uint32_t, kChannels> lastValue{};       // last count, or last non-zero period
  std::array<uint32_t, kChannels> lastPeriodTime{};  // tick of the last non-zero period
  std::array<uint8_t, kChannels> readBefore{};       // 1 after a count read since the clear
  std::array<int, 3> updateTime{};
};

// The library's process-wide state.
struct Library {
  std::array<SlotState, kSlots> slots{};
};
Library& library();

inline bool validChannel(int channel) {
  return channel >= 0 && channel < kChannels;
}

// The state of slot 0 to 7, or null for another slot number.
SlotState* slotState(int slot);

// The module check: asks the SDK for the slot's base and remembers it, then
// the module ID (QOR_K690_ERR_MODULE), the slot against the controller's slot
// count and the channel. Touches nothing but the ID register. A slot without
// a base (one the controller does not have) is QOR_K690_ERR_SLOT before any
// access.
int checkModule(int slot, int channel, SlotState& state);

// Filter group of a channel: 0 for channels 0-1, 1 for 2-3, 2 for 4-7.
inline int filterGroup(int channel) {
  return channel < 2 ? 0 : (channel < 4 ? 1 : 2);
}

}  // namespace varn::k690
