// Counts, periods and the inputs.
#include <bit>

#include "counters.h"
#include "os_services.h"

namespace varn::k690 {
namespace {

constexpr int kPeriodSelector = 8;            // + channel: the channel's period register
constexpr double kReferenceHz = 100000000.0;  // the period counter's clock
// Frequency mode 1 measures eleven periods at once.
constexpr double kOneEleventh = 1.0 / 11.0;
static_assert(std::bit_cast<uint64_t>(kOneEleventh) == 0x3FB745D1745D1746u);

uint8_t bit(int channel) {
  return static_cast<uint8_t>(1u << channel);
}

}  // namespace

int clearChannel(const Module& module, SlotState& state, int channel) {
  module.write(Reg::CntClear, bit(channel));
  module.write(Reg::CntClear, 0);
  state.readBefore[static_cast<size_t>(channel)] = 0;
  return QOR_K690_OK;
}

int clearAll(const Module& module, SlotState& state) {
  module.write(Reg::CntClear, 0xFF);
  module.write(Reg::CntClear, 0);
  state.readBefore.fill(0);
  return QOR_K690_OK;
}

uint32_t latchValue(const Module& module, int selector) {
  module.write(Reg::CntSelect, static_cast<uint8_t>(selector));
  module.write(Reg::CntLatch, 0);
  const uint32_t byte0 = module.read(Reg::CntByte0);
  const uint32_t byte1 = module.read(Reg::CntByte1);
  const uint32_t byte2 = module.read(Reg::CntByte2);
  const uint32_t byte3 = module.read(Reg::CntByte3);
  return byte0 | byte1 << 8 | byte2 << 16 | byte3 << 24;
}

// A count below the one read before has wrapped: overflow is reported until
// the count is back at that value or the channel is cleared.
int readCountUp(const Module& module, SlotState& state, int channel, uint32_t& count,
                int& overflow) {
  const auto c = static_cast<size_t>(channel);
  const uint32_t value = latchValue(module, channel);
  count = value;
  if (state.readBefore[c] == 0) {
    overflow = 0;
    state.lastValue[c] = value;
  } else if (value < state.lastValue[c]) {
    overflow = 1;
  } else {
    state.lastValue[c] = value;
    overflow = 0;
  }
  state.readBefore[c] = 1;
  return QOR_K690_OK;
}

int readCountPair(const Module& module, SlotState& state, int channel, int& count, int& overflow) {
  const int even = channel & ~1;
  uint32_t evenCount = 0;
  uint32_t oddCount = 0;
  int evenOverflow = 0;
  int oddOverflow = 0;
  readCountUp(module, state, even, evenCount, evenOverflow);
  readCountUp(module, state, even + 1, oddCount, oddOverflow);
  count = static_cast<int>(evenCount - oddCount);  // two's-complement difference
  overflow = evenOverflow == 1 || oddOverflow == 1 ? 1 : 0;
  return QOR_K690_OK;
}

// A period seen once keeps giving its frequency until a new one arrives or
// the time-out has passed since the last one.
int readFrequency(const Module& module, SlotState& state, int channel, double& hertz) {
  const auto c = static_cast<size_t>(channel);
  const uint32_t period = latchValue(module, channel + kPeriodSelector);
  const uint32_t tickMs = os_GetTickCount();
  if (period != 0) {
    state.lastValue[c] = period;
    state.lastPeriodTime[c] = tickMs;
    clearChannel(module, state, channel);
  } else if (tickMs - state.lastPeriodTime[c] >= uint32_t{state.freqTimeoutMs[c]}) {
    hertz = 0;
    return QOR_K690_ERR_FREQ_TIMEOUT;
  }
  auto counts = static_cast<float>(state.lastValue[c]);
  if (counts == 0) {
    hertz = 0;
    return QOR_K690_OK;
  }
  if ((state.freqModeShadow & bit(channel)) != 0) {
    counts = static_cast<float>(static_cast<double>(counts) * kOneEleventh);
  }
  hertz = kReferenceHz / static_cast<double>(counts);
  return QOR_K690_OK;
}

int readInputs(const Module& module, uint8_t lowSelector, uint8_t highSelector, int& inputs) {
  module.write(Reg::DiRead, lowSelector);
  const uint8_t low = module.read(Reg::DiRead);
  Module::pause();
  module.write(Reg::DiRead, highSelector);
  const uint8_t high = module.read(Reg::DiRead);
  inputs = (low & 0x0F) + 16 * (high & 0x0F);
  return QOR_K690_OK;
}

}  // namespace varn::k690
