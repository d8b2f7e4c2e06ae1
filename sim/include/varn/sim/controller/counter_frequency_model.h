// The K690 counter/frequency module at register level: eight input channels
// with a 32-bit count and a period register each, pair modes, an input XOR
// mask, glitch filters, and a serial EEPROM on a line register.
//
// Register k sits at byte offset 2k of the slot window:
//
//   k   read                           write
//   0   module ID (0x71; bit 0 ANDed   XOR mask, bit n = channel n
//       with the EEPROM's data out)
//   1   bit 0: EEPROM data out         EEPROM chip select (bit 0), clock (1), data in (2)
//   4                                  pair bit B, bit p = pair p
//   5                                  filter enables of channels 0-3 (bits 0-3)
//   6   0                              filter enables of channels 4-7 (bits 0-3)
//   7   the inputs the selector shows  selector: 0 channels 0-3 after the XOR, 4 channels
//                                      4-7; 8 and 12 the same after the filter
//   8                                  bit n: channel n measures periods
//   9                                  bit n: channel n measures eleven periods at a time
//   10                                 pair bit A, bit p = pair p
//   16  latched value, byte 0          what to latch: n count of channel n, n + 8 its period
//   17  latched value, byte 1          0: latch it
//   18  latched value, byte 2
//   19  latched value, byte 3          a channel mask: clears those counts and periods
//   24-26                              filter width of channels 0-1, 2-3, 4-7 in half
//                                      microseconds, a byte at a time
//   27                                 0: the next width byte is the low one; 1: the high one
//
// What each pair counts, by its bits A and B (per channel, on the input after
// the XOR and, where enabled, the filter):
//   A 0, B 0: each channel counts its rising edges (up counter, up/down);
//   A 0, B 1: pulse/direction: a rising edge of the even channel counts on the
//             even channel while the odd one (direction) is low, else on the odd;
//   A 1, B 1: A/B phase, x4: each step of the quadrature counts on the even
//             channel forwards (A leading B), on the odd channel backwards;
//   A 1, B 0: as A 0, B 0.
// A channel that measures periods keeps, in 10 ns counts (a 100 MHz clock), the
// time from one rising edge to the next, or over eleven periods; the register
// holds the latest complete measurement until the channel is cleared. A
// filter passes a level once it has held for the group's width.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "varn/sim/controller/input_signals.h"
#include "varn/sim/controller/io_space.h"
#include "varn/sim/controller/microwire_eeprom.h"
#include "varn/sim/export.h"

namespace varn::sim {

class VARN_SIM_API CounterFrequencyModel : public RegisterModel, public ScriptedInputs {
 public:
  static constexpr int kChannels = 8;
  static constexpr int kFilterGroups = 3;
  static constexpr uint8_t kModuleId = 0x71;
  static constexpr uint64_t kTickNs = 10;  // the period clock: 100 MHz
  static constexpr int kPeriodsModeOne = 11;

  explicit CounterFrequencyModel(uint8_t id = kModuleId);

  uint8_t read(uint32_t offset) override;
  void write(uint32_t offset, uint8_t value) override;

  // ---- inputs (ScriptedInputs) ----
  std::chrono::nanoseconds now() const override;
  void setInput(int channel, bool level) override;
  void startWave(int channel, double hertz, double phaseDegrees) override;
  void advance(std::chrono::nanoseconds duration) override;
  // Bit n = channel n, all at once.
  void setInputs(uint8_t levels);
  uint8_t inputs() const;

  // ---- what the module holds ----
  uint8_t id() const;
  void setId(uint8_t id);
  uint32_t count(int channel) const;
  uint32_t period(int channel) const;
  uint8_t xorMask() const;
  uint8_t pairA() const;
  uint8_t pairB() const;
  uint8_t frequencySelect() const;
  uint8_t frequencyMode() const;
  uint8_t filterEnables() const;
  // Width register of a filter group, in half microseconds.
  uint16_t filterWidth(int group) const;
  // The inputs after the XOR, and after the XOR and the enabled filters.
  uint8_t xoredInputs() const;
  uint8_t filteredInputs() const;
  MicrowireEeprom& eeprom() { return eeprom_; }
  const MicrowireEeprom& eeprom() const { return eeprom_; }

 private:
  struct Channel {
    uint32_t count = 0;
    uint32_t period = 0;
    bool filtered = false;                     // the filter's output
    uint64_t filterAt = InputSignals::kNever;  // when a pending level passes the filter
    bool counted = false;                      // what the counters see
    bool measuring = false;                    // a period measurement has its start
    uint64_t measureStart = 0;
    int periodsSeen = 0;
  };

  bool xored(int channel) const;
  uint64_t filterWidthNs(int channel) const;
  // Brings the filters and the counters up to the levels at the current time.
  void settle();
  void countEdges(const std::array<bool, kChannels>& before);
  void measure(int channel);
  void advanceLocked(uint64_t target);
  uint8_t readLocked(uint32_t reg);
  void writeLocked(uint32_t reg, uint8_t value);
  Channel& channel(int index) { return channels_[static_cast<size_t>(index)]; }
  const Channel& channel(int index) const { return channels_[static_cast<size_t>(index)]; }

  mutable std::mutex mutex_;
  uint8_t id_;
  InputSignals inputs_{kChannels};
  std::array<Channel, kChannels> channels_{};
  uint8_t xorMask_ = 0;
  uint8_t pairA_ = 0;
  uint8_t pairB_ = 0;
  uint8_t filterEnables_ = 0;
  uint8_t freqSelect_ = 0;
  uint8_t freqMode_ = 0;
  uint8_t diSelector_ = 0;
  uint8_t latchSelect_ = 0;
  uint32_t latched_ = 0;
  std::array<uint16_t, kFilterGroups> filterWidth_{};
  bool widthHighByte_ = false;
  MicrowireEeprom eeprom_;
};

}  // namespace varn::sim
