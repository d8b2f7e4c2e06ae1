// Channel modes, XOR mask, filters, frequency modes and time-outs: each kept
// in the library, written to the module and stored in its EEPROM; and the
// start-up that restores them.
#include <array>

#include "counters.h"
#include "eeprom.h"
#include "os_services.h"
#include "settings.h"

namespace varn::k690 {
namespace {

uint8_t bit(int n) {
  return static_cast<uint8_t>(1u << n);
}

void setBit(uint8_t& byte, int n, bool on) {
  byte = on ? static_cast<uint8_t>(byte | bit(n)) : static_cast<uint8_t>(byte & ~bit(n));
}

// Pair configuration and period measurement of each channel mode. A pair
// mode configures both channels of the pair; the single-channel modes clear
// the pair's bits.
struct ModeBits {
  bool pair;
  bool pairA;
  bool pairB;
  bool measuresPeriods;
};
constexpr std::array<ModeBits, 5> kModeBits{{
    {true, false, true, false},    // 0 pulse/direction
    {true, false, false, false},   // 1 up/down
    {false, false, false, true},   // 2 frequency
    {false, false, false, false},  // 3 up counter
    {true, true, true, false},     // 4 A/B phase
}};
constexpr int kDefaultMode = QOR_K690_MODE_UP;
constexpr int kMaxMode = static_cast<int>(kModeBits.size()) - 1;

constexpr uint16_t kDefaultTimeoutMs = 1000;
constexpr unsigned kDefaultFilterUs = 1;
constexpr unsigned kMaxFilterUs = 0x7FFF;
constexpr std::array<int, 3> kDefaultUpdateTime{330, 1000, 100};

// Writes the pair bits. A set with B clear is no mode, so the registers never
// pass through it: PAIR_A goes first unless it is being set.
void writePairBits(const Module& module, SlotState& state, int pair, const ModeBits& mode) {
  setBit(state.pairA, pair, mode.pairA);
  setBit(state.pairB, pair, mode.pairB);
  if (mode.pairA) {
    module.write(Reg::PairB, state.pairB);
    module.write(Reg::PairA, state.pairA);
  } else {
    module.write(Reg::PairA, state.pairA);
    module.write(Reg::PairB, state.pairB);
  }
}

void recordMode(const Module& module, SlotState& state, int channel, int mode) {
  storeWord(module, kWordChannelMode0 + channel, mode);
  state.channelMode[static_cast<size_t>(channel)] = static_cast<uint8_t>(mode);
}

int storedMode(const Module& module, int channel) {
  // A word that holds no mode (a damaged EEPROM) gives the default mode.
  const int mode = readWord(module, kWordChannelMode0 + channel) & 0x0F;
  return mode > kMaxMode ? kDefaultMode : mode;
}

// The even channel decides a pair's mode: a pair mode there configures both
// channels. A pair mode held by the odd channel alone is stale: its partner
// was set to a single-channel mode afterwards, which cleared the pair's bits,
// and the pair tail had cleared the odd channel's period bit, so the channel
// counts up on its own. It is restored as that, never as the pair.
void restorePairModes(const Module& module, SlotState& state, int pair) {
  const int even = 2 * pair;
  const int evenMode = storedMode(module, even);
  setChannelMode(module, state, even, evenMode);
  if (kModeBits[static_cast<size_t>(evenMode)].pair) return;
  int oddMode = storedMode(module, even + 1);
  if (kModeBits[static_cast<size_t>(oddMode)].pair) oddMode = QOR_K690_MODE_UP;
  setChannelMode(module, state, even + 1, oddMode);
}

}  // namespace

int setChannelMode(const Module& module, SlotState& state, int channel, int mode) {
  if (mode > kMaxMode) return QOR_K690_ERR_RANGE;
  if (mode < 0) return QOR_K690_OK;
  const ModeBits& bits = kModeBits[static_cast<size_t>(mode)];
  const int pair = channel / 2;
  writePairBits(module, state, pair, bits);
  if (!bits.pair) {
    setBit(state.freqSelect, channel, bits.measuresPeriods);
    module.write(Reg::FreqSelect, state.freqSelect);
    clearChannel(module, state, channel);
    recordMode(module, state, channel, mode);
    return QOR_K690_OK;
  }
  const int even = 2 * pair;
  for (const int c : {even, even + 1}) {
    setBit(state.freqSelect, c, false);
    module.write(Reg::FreqSelect, state.freqSelect);
  }
  clearChannel(module, state, even);
  clearChannel(module, state, even + 1);
  recordMode(module, state, even, mode);
  recordMode(module, state, even + 1, mode);
  return QOR_K690_OK;
}

int setXor(const Module& module, SlotState& state, int channel, bool on) {
  setBit(state.xorShadow, channel, on);
  module.write(Reg::XorMask, state.xorShadow);
  storeWord(module, kWordXorMask, state.xorShadow);
  return QOR_K690_OK;
}

// Any non-zero mode is mode 1, in the library as in the register.
void setFreqMode(const Module& module, SlotState& state, int channel, int mode) {
  const bool elevenPeriods = mode != 0;
  state.freqMode[static_cast<size_t>(channel)] = elevenPeriods ? 1 : 0;
  setBit(state.freqModeEeprom, channel, elevenPeriods);
  setBit(state.freqModeShadow, channel, elevenPeriods);
  module.write(Reg::FreqMode, state.freqModeShadow);
  storeWordIfChanged(module, kWordFreqModes, state.freqModeEeprom);
}

int setFreqTimeout(const Module& module, SlotState& state, int channel, int milliseconds) {
  const auto timeout = static_cast<uint16_t>(milliseconds & 0xFFFF);
  state.freqTimeoutMs[static_cast<size_t>(channel)] = timeout;
  return storeWord(module, kWordFreqTimeout0 + channel, timeout);
}

// The module takes the width in half microseconds, a byte at a time.
int setFilterWidth(const Module& module, SlotState& state, int channel, unsigned microseconds) {
  unsigned width = microseconds > kMaxFilterUs ? kMaxFilterUs : microseconds;
  if (width == 0) width = 1;
  const int group = filterGroup(channel);
  state.lpfWidthUs[static_cast<size_t>(group)] = static_cast<int>(width);
  storeWord(module, kWordFilterWidth0 + group, static_cast<int>(width));
  const auto halfMicroseconds = static_cast<uint16_t>(2 * width);
  const auto widthRegister = static_cast<Reg>(static_cast<int>(Reg::LpfWidth01) + group);
  module.writeAndPause(Reg::LpfWidthByte, 0);
  module.writeAndPause(widthRegister, static_cast<uint8_t>(halfMicroseconds & 0xFF));
  module.writeAndPause(Reg::LpfWidthByte, 1);
  module.writeAndPause(widthRegister, static_cast<uint8_t>(halfMicroseconds >> 8));
  return QOR_K690_OK;
}

void setFilterStatus(const Module& module, SlotState& state, int channel, bool on) {
  setBit(state.lpfEnable, channel, on);
  if (channel < 4) {
    module.write(Reg::LpfEnableLo, static_cast<uint8_t>(state.lpfEnable & 0x0F));
  } else {
    module.write(Reg::LpfEnableHi, static_cast<uint8_t>(state.lpfEnable >> 4));
  }
  storeWordIfChanged(module, kWordFilterEnables, state.lpfEnable);
}

void recoverDefaults(const Module& module, SlotState& state) {
  for (int c = 0; c < kChannels; ++c) {
    setXor(module, state, c, false);
    setChannelMode(module, state, c, kDefaultMode);
    setFreqMode(module, state, c, 0);
  }
  for (int c = 0; c < kChannels; ++c) {
    setFilterStatus(module, state, c, false);
    setFilterWidth(module, state, c, kDefaultFilterUs);
    setFreqTimeout(module, state, c, kDefaultTimeoutMs);
  }
  storeWordIfChanged(module, kWordValidMark, kValidMark);
  storeWordIfChanged(module, kWordLibraryVersion, QOR_K690_LIB_VERSION);
}

int initDriver(const Module& module, SlotState& state) {
  // Register reset.
  module.read(Reg::LpfEnableHi);
  state.xorShadow = 0;
  module.writeAndPause(Reg::XorMask, 0);
  module.writeAndPause(Reg::PairB, 0);
  module.writeAndPause(Reg::LpfEnableLo, 0);
  module.write(Reg::LpfEnableHi, 0);

  // State reset.
  state.lpfWidthUs.fill(static_cast<int>(kDefaultFilterUs));
  state.lpfEnable = 0;
  state.pairA = 0;
  state.pairB = 0;
  state.updateTime = kDefaultUpdateTime;
  state.readBefore.fill(0);
  state.lastPeriodTime.fill(os_GetTickCount());
  state.freqTimeoutMs.fill(kDefaultTimeoutMs);
  state.lastValue.fill(0);

  if (readWord(module, kWordValidMark) != kValidMark) {
    recoverDefaults(module, state);
    return QOR_K690_OK;
  }

  for (int pair = 0; pair < kChannels / 2; ++pair) restorePairModes(module, state, pair);

  state.xorShadow = static_cast<uint8_t>(readWord(module, kWordXorMask) & 0xFF);
  const uint8_t xorMask = state.xorShadow;
  for (int c = 0; c < kChannels; ++c) setXor(module, state, c, (xorMask & bit(c)) != 0);

  for (int group = 0; group < kFilterGroups; ++group) {
    const unsigned width = readWord(module, kWordFilterWidth0 + group) & 0x7FFF;
    setFilterWidth(module, state, 2 * group, width);  // channels 0, 2, 4
  }

  state.lpfEnable = static_cast<uint8_t>(readWord(module, kWordFilterEnables) & 0xFF);
  const uint8_t enables = state.lpfEnable;
  for (int c = 0; c < kChannels; ++c) setFilterStatus(module, state, c, (enables & bit(c)) != 0);

  state.freqModeEeprom = static_cast<uint8_t>(readWord(module, kWordFreqModes) & 0xFF);
  const uint8_t freqModes = state.freqModeEeprom;
  for (int c = 0; c < kChannels; ++c) {
    const int mode = (freqModes & bit(c)) != 0 ? 1 : 0;
    state.freqMode[static_cast<size_t>(c)] = mode;
    setFreqMode(module, state, c, mode);
    state.freqTimeoutMs[static_cast<size_t>(c)] = readWord(module, kWordFreqTimeout0 + c);
  }
  return QOR_K690_OK;
}

}  // namespace varn::k690
