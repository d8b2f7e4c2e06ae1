// Analog input: channel select, the settling wait, the ADC's serial frame
// clocked bit by bit through the ADC register, and the count in volts.
#include <cmath>
#include <limits>

#include "board.h"
#include "morvelsdk.h"

namespace varn::boards {
namespace {

constexpr int kCountBits = 12;
constexpr int kLeadPulses = 2;
constexpr float kNoReading = std::numeric_limits<float>::quiet_NaN();

// Changes bits in the ADC shadow and writes the whole shadow byte.
void writeAdc(BoardState& state, uint8_t set, uint8_t clear) {
  state.adcShadow = static_cast<uint8_t>((state.adcShadow | set) & ~clear);
  _qor_outp(kRegAdc, state.adcShadow);
}

// One clock pulse, waiting wait microseconds after each edge (0: no waits).
void pulse(BoardState& state, int wait) {
  writeAdc(state, kAdcSclk, 0);
  if (wait > 0) waitMicroseconds(static_cast<unsigned>(wait));
  writeAdc(state, 0, kAdcSclk);
  if (wait > 0) waitMicroseconds(static_cast<unsigned>(wait));
}

bool validSet(int set) {
  if constexpr (kBoard.inputSets == InputSets::ByInputMode) {
    return set >= 0 && set < kInputSets;
  } else {
    return true;
  }
}

// The calibration set a read uses: ZB302K's by the input type read at Init,
// ZB301's by the caller's input mode; the others have one.
std::size_t inputSet(const BoardState& state, int set) {
  if constexpr (kBoard.inputSets == InputSets::ByInputType) {
    return state.inputType == 1 ? 1 : 0;
  } else if constexpr (kBoard.inputSets == InputSets::ByInputMode) {
    return static_cast<std::size_t>(set);
  } else {
    return 0;
  }
}

// Whether the board EEPROM holds a record for the channel in that set. A
// board with a record per channel has none for some channels of a set
// (ZB302K input type 1: channels 4 to 7), whose gain and offset stay 0 and
// would give a plausible 0.0 V.
constexpr bool hasInputRecord(std::size_t set, int channel) {
  if constexpr (kBoard.inputSets != InputSets::ByInputType) return true;
  for (const CalibrationRecord& record : kBoard.inputRecords) {
    if (static_cast<std::size_t>(record.set) == set && record.channel == channel) return true;
  }
  return false;
}

}  // namespace

int readConverter(BoardState& state, unsigned leadWait) {
  writeAdc(state, 0, kAdcCs);
  waitMicroseconds(leadWait);
  for (int i = 0; i < kLeadPulses; ++i) pulse(state, 0);
  waitMicroseconds(static_cast<unsigned>(kBoard.gapWait));
  for (int i = 0; i < kBoard.pulsesAfterGap; ++i) pulse(state, 0);
  // Each bit is on the data line before the pulse that follows it, MSB first.
  int count = 0;
  for (int bit = 0; bit < kCountBits; ++bit) {
    count = (count << 1) + (_qor_inp(kRegAdc) & kAdcDout);
    pulse(state, kBoard.bitWait);
  }
  writeAdc(state, kAdcCs, 0);
  // Not written: the next frame's chip select also brings the clock low.
  state.adcShadow = 0;
  return count;
}

void selectChannel(int channel) {
  _qor_outp(kRegAdcChannel, static_cast<uint8_t>(channel & (kInputChannels - 1)));
}

int readInputType() {
  return _qor_inp(kRegAiType);
}

float countToVolts(const BoardState& state, int count, int channel, int set) {
  if (!validSet(set)) return kNoReading;
  const std::size_t row = inputSet(state, set);
  std::size_t column = 0;
  if constexpr (kBoard.inputSets == InputSets::ByInputType) {
    column = static_cast<std::size_t>(channel & (kInputChannels - 1));
    if (!hasInputRecord(row, static_cast<int>(column))) return kNoReading;
  }
  const float gain = state.calibration.inputGain[row][column];
  const float offset = state.calibration.inputOffset[row][column];
  // Single precision, one rounding per step.
  const float product = static_cast<float>(count) * gain;
  const float volts = product + offset;
  if constexpr (kBoard.clampVolts > 0.0f) {
    const double limit = static_cast<double>(kBoard.clampVolts);
    if (static_cast<double>(volts) < -limit) return -kBoard.clampVolts;
    if (static_cast<double>(volts) > limit) return kBoard.clampVolts;
  }
  return volts;
}

float analogIn(BoardState& state, int channel, int set) {
  if (channel < 0 || channel >= kInputChannels || !validSet(set)) return kNoReading;
  if (!hasInputRecord(inputSet(state, set), channel)) return kNoReading;
  selectChannel(channel);
  const bool settle = state.settleDelay != 0 && channel != state.lastChannel;
  int leadWait = kBoard.leadWait;
  if constexpr (kBoard.settlesInLeadWait) {
    if (settle) leadWait = kBoard.settledLeadWait;
  } else {
    if (settle) waitMicroseconds(static_cast<unsigned>(state.settleDelay));
  }
  state.lastChannel = channel;
  const int count = readConverter(state, static_cast<unsigned>(leadWait));
  return countToVolts(state, count, channel, set);
}

}  // namespace varn::boards
