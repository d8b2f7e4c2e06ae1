// The K640 counter module behind its libraries.
#include "varn/sim/controller/library_modules.h"

#include <array>

#include "library_request.h"
#include "qor_errors.h"

namespace varn::sim {

using namespace library_request;

namespace {
// How each split read hands the 32-bit count over: the low word keeps the
// bits under the split, the high word the bits above it (A/B phase: the
// whole count, and the direction of the last step).
struct SplitRead {
  CounterSlotModule::Mode mode;
  const char* name;
  int splitBit;  // 32: no split
};
// Up mode splits at bit 28, so a count of 0x30000005 reads as low 5 and high 3. Pulse/direction
// and up/down split at bit 31.
constexpr std::array<SplitRead, 4> kSplitReads{{
    {CounterSlotModule::Mode::PulseDir, "ReadCntPulseDir", 31},
    {CounterSlotModule::Mode::UpDown, "ReadCntUpDown", 31},
    {CounterSlotModule::Mode::Up, "ReadCntUp", 28},
    {CounterSlotModule::Mode::ABPhase, "ReadCntABPhase", 32},
}};
}  // namespace

CounterSlotModule::CounterSlotModule() : LibraryModule("K640") {}

int CounterSlotModule::init() {
  std::lock_guard lock(mutex_);
  // Initialization is handed to initLocked together with the InitDriver request.
  return initLocked(request("InitDriver"));
}

int CounterSlotModule::setChannelMode(int channel, int mode) {
  std::lock_guard lock(mutex_);
  // beginLocked's result is checked first, so its error wins over a bad channel or mode.
  if (int code = beginLocked(request("SetChannelMode", channel, mode)); code != QOR_OK) {
    return code;
  }
  if (!validChannel(channel)) return QOR_ERR_CHANNEL_RANGE;
  // Accepted modes run from 0 up to ABPhase.
  if (mode < 0 || mode > static_cast<int>(Mode::ABPhase)) return QOR_ERR_ARGUMENT;
  // The channel is rebuilt with the new mode and keeps only its hertz; every other field restarts
  // at zero or false.
  channels_[static_cast<size_t>(channel)] =
      Channel{static_cast<Mode>(mode), 0, false, channels_[static_cast<size_t>(channel)].hertz};
  return QOR_OK;
}

int CounterSlotModule::readSplit(Mode mode, int channel, uint32_t& low, uint32_t& high) {
  const SplitRead* split = nullptr;
  // The table is searched before locking. A mode with no entry, such as Frequency, fails without
  // making a request.
  for (const auto& entry : kSplitReads) {
    if (entry.mode == mode) split = &entry;
  }
  if (split == nullptr) return QOR_ERR_ARGUMENT;
  std::lock_guard lock(mutex_);
  if (int code = beginLocked(request(split->name, channel)); code != QOR_OK) return code;
  if (!validChannel(channel)) return QOR_ERR_CHANNEL_RANGE;
  const Channel& entry = channels_[static_cast<size_t>(channel)];
  // The read call must match the channel's configured mode.
  if (entry.mode != mode) return QOR_ERR_CHANNEL_MODE;
  if (split->splitBit == 32) {
    low = entry.count;
    // In A/B phase the high word is 1 after a step backwards and 0 after a step forwards.
    high = entry.backwards ? 1u : 0u;
  } else {
    low = entry.count & ((uint32_t{1} << split->splitBit) - 1u);
    high = entry.count >> split->splitBit;
  }
  return QOR_OK;
}

int CounterSlotModule::readFrequency(int channel, uint32_t& hertz) {
  std::lock_guard lock(mutex_);
  if (int code = beginLocked(request("ReadFreq", channel)); code != QOR_OK) return code;
  if (!validChannel(channel)) return QOR_ERR_CHANNEL_RANGE;
  const Channel& entry = channels_[static_cast<size_t>(channel)];
  if (entry.mode != Mode::Frequency) return QOR_ERR_CHANNEL_MODE;
  hertz = entry.hertz;
  return QOR_OK;
}

int CounterSlotModule::clear(int channel) {
  std::lock_guard lock(mutex_);
  if (int code = beginLocked(request("ClrCnt", channel)); code != QOR_OK) return code;
  if (!validChannel(channel)) return QOR_ERR_CHANNEL_RANGE;
  channels_[static_cast<size_t>(channel)].count = 0;
  return QOR_OK;
}

CounterSlotModule::Mode CounterSlotModule::mode(int channel) const {
  std::lock_guard lock(mutex_);
  // These test-side accessors make no request. They return a default, or do nothing, for
  // out-of-range channels instead of failing.
  return validChannel(channel) ? channels_[static_cast<size_t>(channel)].mode : kDefaultMode;
}

void CounterSlotModule::setMode(int channel, Mode mode) {
  std::lock_guard lock(mutex_);
  if (validChannel(channel)) channels_[static_cast<size_t>(channel)].mode = mode;
}

uint32_t CounterSlotModule::count(int channel) const {
  std::lock_guard lock(mutex_);
  return validChannel(channel) ? channels_[static_cast<size_t>(channel)].count : 0;
}

void CounterSlotModule::setCount(int channel, uint32_t count) {
  std::lock_guard lock(mutex_);
  if (validChannel(channel)) channels_[static_cast<size_t>(channel)].count = count;
}

void CounterSlotModule::addPulses(int channel, int64_t pulses) {
  std::lock_guard lock(mutex_);
  // Zero pulses return early, so the last direction is kept.
  if (!validChannel(channel) || pulses == 0) return;
  Channel& entry = channels_[static_cast<size_t>(channel)];
  // Example: a count of 2 with -3 pulses gives 0xFFFFFFFF and marks the channel backwards.
  entry.count += static_cast<uint32_t>(static_cast<uint64_t>(pulses));  // modulo 2^32
  entry.backwards = pulses < 0;
}

void CounterSlotModule::setFrequency(int channel, uint32_t hertz) {
  std::lock_guard lock(mutex_);
  if (validChannel(channel)) channels_[static_cast<size_t>(channel)].hertz = hertz;
}

}  // namespace varn::sim
