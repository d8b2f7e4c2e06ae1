/*
 * Simulates a counter and frequency board as a byte-wide register space. inputs_ supplies each
 * channel's level over simulated time; each level is XORed with a mask and may pass through a
 * per-group glitch filter, and the resulting counted level drives edge counting per channel pair
 * and period measurement. Every entry point takes mutex_. read and write decode even offsets into
 * register indexes, and advance walks time edge by edge, calling settle at each step so counts see
 * every intermediate level. Counts and periods reach the bus only through the latch register,
 * which copies one value into latched_ for reading byte by byte.
 */
#include "varn/sim/controller/counter_frequency_model.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace varn::sim {
namespace {

// Register indexes (byte offset 2k).
constexpr uint32_t kRegIdXor = 0;
constexpr uint32_t kRegEeprom = 1;
constexpr uint32_t kRegPairB = 4;
constexpr uint32_t kRegFilterLow = 5;
constexpr uint32_t kRegFilterHigh = 6;
constexpr uint32_t kRegInputs = 7;
constexpr uint32_t kRegFreqSelect = 8;
constexpr uint32_t kRegFreqMode = 9;
constexpr uint32_t kRegPairA = 10;
constexpr uint32_t kRegLatchSelect = 16;  // write; read: byte 0
constexpr uint32_t kRegLatch = 17;        // write; read: byte 1
constexpr uint32_t kRegClear = 19;        // write; read: byte 3
// Registers 24 to 26 hold one filter width per channel group, and bit 0 of register 27 picks which
// byte of a width the next write replaces.
constexpr uint32_t kRegFilterWidth0 = 24;
constexpr uint32_t kRegFilterWidthByte = 27;

// Input read-out selectors.
constexpr uint8_t kShowXoredLow = 0;
constexpr uint8_t kShowXoredHigh = 4;
constexpr uint8_t kShowFilteredLow = 8;
constexpr uint8_t kShowFilteredHigh = 12;

// Filter widths count in units of this many nanoseconds, so a width of 4 holds a level for 2000
// ns.
constexpr uint64_t kHalfMicrosecondNs = 500;
constexpr uint8_t kIdleByte = 0xFF;

// Quadrature state A << 1 | B: the state one step forwards (A leading B).
constexpr std::array<int, 4> kForwardStep{2, 0, 3, 1};

bool bitOf(uint8_t byte, int n) {
  return ((byte >> n) & 1) != 0;
}

// Channels 0 and 1 share filter group 0, channels 2 and 3 share group 1, and every higher channel
// uses group 2.
int filterGroup(int channel) {
  return channel < 2 ? 0 : (channel < 4 ? 1 : 2);
}

void checkChannel(int channel) {
  if (channel < 0 || channel >= CounterFrequencyModel::kChannels) {
    throw std::out_of_range("K690 channel " + std::to_string(channel) + " outside 0 to 7");
  }
}

}  // namespace

CounterFrequencyModel::CounterFrequencyModel(uint8_t id) : id_(id) {}

bool CounterFrequencyModel::xored(int index) const {
  return inputs_.level(index) != bitOf(xorMask_, index);
}

uint64_t CounterFrequencyModel::filterWidthNs(int index) const {
  return filterWidth_[static_cast<size_t>(filterGroup(index))] * kHalfMicrosecondNs;
}

// Recomputes every channel's counted level at the current time, then counts the edges between the
// old and new levels. Callers hold mutex_ and call this after any change to the inputs, the mask
// or the filter enables, and after each time step.
void CounterFrequencyModel::settle() {
  const uint64_t now = inputs_.now();
  std::array<bool, kChannels> before{};
  for (int c = 0; c < kChannels; ++c) {
    Channel& ch = channel(c);
    // The counted levels from before this pass are kept so countEdges can tell which ones changed.
    before[static_cast<size_t>(c)] = ch.counted;
    const bool level = xored(c);
    // A level that differs from the filter's output passes once it has held
    // for the width; going back before then cancels it.
    if (level == ch.filtered) {
      ch.filterAt = InputSignals::kNever;
    } else if (ch.filterAt == InputSignals::kNever) {
      // The deadline is set only when a change first appears, so a level that keeps differing does
      // not push it later.
      ch.filterAt = now + filterWidthNs(c);
    }
    // A width of 0 makes the deadline now, so the level passes in this same pass.
    if (ch.filterAt <= now) {
      ch.filtered = level;
      ch.filterAt = InputSignals::kNever;
    }
    // A channel whose filter-enable bit is clear counts its XORed level directly, while its filter
    // state keeps tracking in the background.
    ch.counted = bitOf(filterEnables_, c) ? ch.filtered : level;
  }
  countEdges(before);
}

// Compares the saved counted levels with the new ones, pair by pair, and adds the resulting
// counts. It then arms or completes period measurements, so counting always runs before measuring.
void CounterFrequencyModel::countEdges(const std::array<bool, kChannels>& before) {
  auto rose = [&](int c) { return !before[static_cast<size_t>(c)] && channel(c).counted; };
  for (int pair = 0; pair < kChannels / 2; ++pair) {
    const int even = 2 * pair;
    const int odd = even + 1;
    const bool a = bitOf(pairA_, pair);
    const bool b = bitOf(pairB_, pair);
    // Both pair bits set means quadrature. The pair's state is even<<1|odd, and kForwardStep runs
    // 00, 10, 11, 01. One step forward adds to the even channel and one step back adds to the odd
    // channel. A jump of two states, such as 00 to 11 in a single settle, counts on neither.
    if (a && b) {
      const int was =
          (before[static_cast<size_t>(even)] ? 2 : 0) + (before[static_cast<size_t>(odd)] ? 1 : 0);
      const int is = (channel(even).counted ? 2 : 0) + (channel(odd).counted ? 1 : 0);
      if (is != was && kForwardStep[static_cast<size_t>(was)] == is) {
        ++channel(even).count;
      } else if (is != was && kForwardStep[static_cast<size_t>(is)] == was) {
        ++channel(odd).count;
      }
    } else if (b) {
      // Pulse/direction: the direction as it stood when the pulse came.
      if (rose(even)) ++channel(before[static_cast<size_t>(odd)] ? odd : even).count;
    } else {
      // Pair A alone, or neither bit, counts each channel's own rising edges independently.
      if (rose(even)) ++channel(even).count;
      if (rose(odd)) ++channel(odd).count;
    }
  }
  // Measurement reacts only to rising counted edges, and only on channels whose freqSelect_ bit is
  // set.
  for (int c = 0; c < kChannels; ++c) {
    if (rose(c) && bitOf(freqSelect_, c)) measure(c);
  }
}

// The first rising edge after arming only records the start. After that, every periods-th further
// edge stores the elapsed time in kTickNs ticks and restarts from that edge. Example with the mode
// bit clear: edges at start and at start + 10 kTickNs give a period of 10.
void CounterFrequencyModel::measure(int index) {
  Channel& ch = channel(index);
  const uint64_t now = inputs_.now();
  if (!ch.measuring) {
    ch.measuring = true;
    ch.measureStart = now;
    ch.periodsSeen = 0;
    return;
  }
  const int periods = bitOf(freqMode_, index) ? kPeriodsModeOne : 1;
  if (++ch.periodsSeen < periods) return;
  const uint64_t counts = (now - ch.measureStart) / kTickNs;
  // Tick counts that do not fit in 32 bits saturate at the maximum instead of wrapping.
  ch.period =
      static_cast<uint32_t>(std::min<uint64_t>(counts, std::numeric_limits<uint32_t>::max()));
  ch.measureStart = now;
  ch.periodsSeen = 0;
}

// Steps to each input edge and each pending filter deadline in time order, settling at each one,
// so a filtered level that matures between input edges is counted at its own time. The clock then
// moves to target without a further settle.
void CounterFrequencyModel::advanceLocked(uint64_t target) {
  while (true) {
    uint64_t next = inputs_.nextEdge();
    for (const Channel& ch : channels_) next = std::min(next, ch.filterAt);
    if (next > target) break;
    inputs_.stepTo(next);
    settle();
  }
  inputs_.stepTo(target);
}

uint8_t CounterFrequencyModel::read(uint32_t offset) {
  std::lock_guard lock(mutex_);
  // The EEPROM model is ticked on every bus access: here before the read, and in write after the
  // write.
  eeprom_.tick();
  // Only even offsets are registers, so odd bytes read idle.
  if (offset % 2 != 0) return kIdleByte;
  return readLocked(offset / 2);
}

void CounterFrequencyModel::write(uint32_t offset, uint8_t value) {
  std::lock_guard lock(mutex_);
  if (offset % 2 == 0) writeLocked(offset / 2, value);
  eeprom_.tick();
}

uint8_t CounterFrequencyModel::readLocked(uint32_t reg) {
  switch (reg) {
    case kRegIdXor:
      // The EEPROM's ready line shows in bit 0 while a write is polled.
      return eeprom_.dataOut() ? id_ : static_cast<uint8_t>(id_ & 0xFE);
    case kRegEeprom:
      return eeprom_.dataOut() ? 1 : 0;
    case kRegFilterHigh:
      return 0;
    case kRegInputs: {
      uint8_t xoredLevels = 0;
      uint8_t countedLevels = 0;
      for (int c = 0; c < kChannels; ++c) {
        if (xored(c)) xoredLevels = static_cast<uint8_t>(xoredLevels | 1u << c);
        if (channel(c).counted) countedLevels = static_cast<uint8_t>(countedLevels | 1u << c);
      }
      // The selector is the last byte written to the inputs register; any value other than the
      // four shown reads 0.
      switch (diSelector_) {
        case kShowXoredLow:
          return xoredLevels & 0x0F;
        case kShowXoredHigh:
          return static_cast<uint8_t>(xoredLevels >> 4);
        case kShowFilteredLow:
          return countedLevels & 0x0F;
        case kShowFilteredHigh:
          return static_cast<uint8_t>(countedLevels >> 4);
        default:
          return 0;
      }
    }
    case kRegLatchSelect:
    case kRegLatch:
    case kRegLatch + 1:
    case kRegClear:
      // Returns one little-endian byte of latched_: register 17 with latched_ 0x12345678 gives
      // 0x56.
      return static_cast<uint8_t>(latched_ >> (8 * (reg - kRegLatchSelect)));
    default:
      return kIdleByte;
  }
}

void CounterFrequencyModel::writeLocked(uint32_t reg, uint8_t value) {
  switch (reg) {
    case kRegIdXor:
      xorMask_ = value;
      // Settling at once means a mask change that flips a counted level is counted as an edge,
      // just as a real input change would be.
      settle();
      break;
    case kRegEeprom:
      eeprom_.drive(value);
      break;
    case kRegPairB:
      pairB_ = value;
      break;
    case kRegFilterLow:
      filterEnables_ = static_cast<uint8_t>((filterEnables_ & 0xF0) | (value & 0x0F));
      settle();
      break;
    case kRegFilterHigh:
      // Register 6 writes the upper four enables from the value's low nibble, and it reads back as
      // 0.
      filterEnables_ = static_cast<uint8_t>((filterEnables_ & 0x0F) | (value & 0x0F) << 4);
      settle();
      break;
    case kRegInputs:
      diSelector_ = value;
      break;
    case kRegFreqSelect:
    case kRegFreqMode: {
      uint8_t& bits = reg == kRegFreqSelect ? freqSelect_ : freqMode_;
      // A channel whose measurement changes starts it afresh.
      for (int c = 0; c < kChannels; ++c) {
        if (bitOf(bits, c) != bitOf(value, c)) channel(c).measuring = false;
      }
      bits = value;
      break;
    }
    case kRegPairA:
      pairA_ = value;
      break;
    case kRegLatchSelect:
      latchSelect_ = value;
      break;
    case kRegLatch:
      // Only a written 0 latches; any other value leaves latched_ as it was.
      if (value != 0) break;
      // Selectors below kChannels latch a count, the next kChannels selectors latch the matching
      // channel's period, and any higher selector latches 0.
      if (latchSelect_ < kChannels) {
        latched_ = channel(latchSelect_).count;
      } else if (latchSelect_ < 2 * kChannels) {
        latched_ = channel(latchSelect_ - kChannels).period;
      } else {
        latched_ = 0;
      }
      break;
    case kRegClear:
      // Clearing zeroes count and period but leaves an armed measurement running.
      for (int c = 0; c < kChannels; ++c) {
        if (!bitOf(value, c)) continue;
        channel(c).count = 0;
        channel(c).period = 0;
      }
      break;
    case kRegFilterWidth0:
    case kRegFilterWidth0 + 1:
    case kRegFilterWidth0 + 2: {
      uint16_t& width = filterWidth_[reg - kRegFilterWidth0];
      // A width change applies to the next filter deadline that is set; a deadline already pending
      // keeps its time.
      width = widthHighByte_ ? static_cast<uint16_t>((width & 0x00FF) | value << 8)
                             : static_cast<uint16_t>((width & 0xFF00) | value);
      break;
    }
    case kRegFilterWidthByte:
      widthHighByte_ = (value & 1) != 0;
      break;
    default:
      break;
  }
}

std::chrono::nanoseconds CounterFrequencyModel::now() const {
  std::lock_guard lock(mutex_);
  return std::chrono::nanoseconds(inputs_.now());
}

void CounterFrequencyModel::setInput(int index, bool level) {
  std::lock_guard lock(mutex_);
  inputs_.setLevel(index, level);
  settle();
}

// All levels change before a single settle, so changes applied together count as one step; in
// quadrature, going from 00 to 11 this way counts nothing.
void CounterFrequencyModel::setInputs(uint8_t levels) {
  std::lock_guard lock(mutex_);
  for (int c = 0; c < kChannels; ++c) inputs_.setLevel(c, bitOf(levels, c));
  settle();
}

void CounterFrequencyModel::startWave(int index, double hertz, double phaseDegrees) {
  std::lock_guard lock(mutex_);
  inputs_.startWave(index, hertz, phaseDegrees);
  settle();
}

void CounterFrequencyModel::advance(std::chrono::nanoseconds duration) {
  // Negative durations are rejected before the lock is taken.
  if (duration.count() < 0) throw std::invalid_argument("K690: time cannot go back");
  std::lock_guard lock(mutex_);
  advanceLocked(inputs_.now() + static_cast<uint64_t>(duration.count()));
}

uint8_t CounterFrequencyModel::inputs() const {
  std::lock_guard lock(mutex_);
  return static_cast<uint8_t>(inputs_.levels());
}

uint8_t CounterFrequencyModel::id() const {
  std::lock_guard lock(mutex_);
  return id_;
}

void CounterFrequencyModel::setId(uint8_t id) {
  std::lock_guard lock(mutex_);
  id_ = id;
}

// The channel range is checked before locking, so the exception is thrown without mutex_ held.
uint32_t CounterFrequencyModel::count(int index) const {
  checkChannel(index);
  std::lock_guard lock(mutex_);
  return channel(index).count;
}

uint32_t CounterFrequencyModel::period(int index) const {
  checkChannel(index);
  std::lock_guard lock(mutex_);
  return channel(index).period;
}

uint8_t CounterFrequencyModel::xorMask() const {
  std::lock_guard lock(mutex_);
  return xorMask_;
}

uint8_t CounterFrequencyModel::pairA() const {
  std::lock_guard lock(mutex_);
  return pairA_;
}

uint8_t CounterFrequencyModel::pairB() const {
  std::lock_guard lock(mutex_);
  return pairB_;
}

uint8_t CounterFrequencyModel::frequencySelect() const {
  std::lock_guard lock(mutex_);
  return freqSelect_;
}

uint8_t CounterFrequencyModel::frequencyMode() const {
  std::lock_guard lock(mutex_);
  return freqMode_;
}

uint8_t CounterFrequencyModel::filterEnables() const {
  std::lock_guard lock(mutex_);
  return filterEnables_;
}

uint16_t CounterFrequencyModel::filterWidth(int group) const {
  if (group < 0 || group >= kFilterGroups) {
    throw std::out_of_range("K690 filter group " + std::to_string(group) + " outside 0 to 2");
  }
  std::lock_guard lock(mutex_);
  return filterWidth_[static_cast<size_t>(group)];
}

uint8_t CounterFrequencyModel::xoredInputs() const {
  std::lock_guard lock(mutex_);
  uint8_t levels = 0;
  for (int c = 0; c < kChannels; ++c) {
    if (xored(c)) levels = static_cast<uint8_t>(levels | 1u << c);
  }
  return levels;
}

uint8_t CounterFrequencyModel::filteredInputs() const {
  std::lock_guard lock(mutex_);
  uint8_t levels = 0;
  for (int c = 0; c < kChannels; ++c) {
    if (channel(c).counted) levels = static_cast<uint8_t>(levels | 1u << c);
  }
  return levels;
}

}  // namespace varn::sim
