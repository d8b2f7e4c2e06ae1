/*
 * Simulated library modules that a test drives from two sides: controller-facing calls such as
 * init, reads, outputs, PWM and QLINK commands, and test-side setters and getters that plant
 * inputs or inspect what was driven. Every controller-facing call takes mutex_ and logs a request
 * text such as "ReadAI(2, 5)" through beginLocked. If an injected failure is due, it returns that
 * code before any check. Range and argument checks come next, and state changes only on success.
 * Test-side accessors skip the request log and ignore out-of-range channels, returning defaults.
 */
#include "varn/sim/controller/library_modules.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "qor_errors.h"

namespace varn::sim {
namespace {

std::string argText(int value) {
  return std::to_string(value);
}
std::string argText(uint32_t value) {
  return std::to_string(value);
}
std::string argText(float value) {
  std::array<char, 32> text{};
  // to_chars without a format gives the shortest text that reads back as the same float, such as
  // "2.5"; 32 chars hold any such form.
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), result.ptr);
}

// "Name(a, b, ...)".
template <class... Args>
std::string request(std::string_view name, Args... args) {
  std::string text(name);
  text += '(';
  bool first = true;
  ((text += (first ? "" : ", ") + argText(args), first = false), ...);
  text += ')';
  return text;
}

template <class Values>
bool inRange(int index, const Values& values) {
  // A negative index is rejected before the size_t cast, so -1 never turns into a huge index.
  return index >= 0 && static_cast<size_t>(index) < values.size();
}

struct FamilyName {
  AnalogInputFamily family;
  const char* name;
};
constexpr std::array<FamilyName, 3> kFamilyNames{{
    {AnalogInputFamily::K610, "K610"},
    {AnalogInputFamily::K620, "K620"},
    {AnalogInputFamily::K620F, "K620F"},
}};

std::string familyName(AnalogInputFamily family) {
  for (const auto& entry : kFamilyNames) {
    if (entry.family == family) return entry.name;
  }
  // A family missing from the table is named like K610.
  return "K610";
}

}  // namespace

// ---- LibraryModule ----

std::vector<std::string> LibraryModule::requests() const {
  std::lock_guard lock(mutex_);
  return {requests_.begin(), requests_.end()};
}

void LibraryModule::clearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

void LibraryModule::failWith(int code, int count) {
  std::lock_guard lock(mutex_);
  failCode_ = code;
  failCount_ = code == QOR_OK ? 0 : count;
}

int LibraryModule::initCount() const {
  std::lock_guard lock(mutex_);
  return inits_;
}

int LibraryModule::beginLocked(std::string text) {
  requests_.push_back(std::move(text));
  if (requests_.size() > kRequestLogCapacity) requests_.pop_front();
  if (failCount_ == 0) return QOR_OK;
  if (failCount_ > 0) --failCount_;
  return failCode_;
}

int LibraryModule::initLocked(std::string text) {
  const int code = beginLocked(std::move(text));
  if (code == QOR_OK) ++inits_;
  return code;
}

// ---- AnalogInputSlotModule ----

AnalogInputSlotModule::AnalogInputSlotModule(AnalogInputFamily family, int channels)
    : LibraryModule(familyName(family)), family_(family) {
  // The channel count is fixed here; values_ and lastTypes_ get one entry per channel.
  if (channels < 1 || channels > kMaxChannels) {
    throw std::invalid_argument("analog input slot module: channels must be 1 to 16");
  }
  values_.assign(static_cast<size_t>(channels), 0.0f);
  // -1 marks a channel that has not yet had a valid read.
  lastTypes_.assign(static_cast<size_t>(channels), -1);
}

int AnalogInputSlotModule::init() {
  std::lock_guard lock(mutex_);
  return initLocked(request("Init"));
}

int AnalogInputSlotModule::read(int channel, int typeCode, float& value) {
  std::lock_guard lock(mutex_);
  // Even a request with a bad channel or type code uses up one injected failure. On any failure
  // value is left as passed in.
  if (int code = beginLocked(request("ReadAI", channel, typeCode)); code != QOR_OK) return code;
  if (!inRange(channel, values_)) return QOR_ERR_CHANNEL_RANGE;
  if (typeCode < 0 || typeCode > kTypeCodeMax) return QOR_ERR_ARGUMENT;
  // Only a successful read records the type code.
  lastTypes_[static_cast<size_t>(channel)] = typeCode;
  value = values_[static_cast<size_t>(channel)];
  return QOR_OK;
}

void AnalogInputSlotModule::setValue(int channel, float value) {
  std::lock_guard lock(mutex_);
  if (inRange(channel, values_)) values_[static_cast<size_t>(channel)] = value;
}

float AnalogInputSlotModule::value(int channel) const {
  std::lock_guard lock(mutex_);
  return inRange(channel, values_) ? values_[static_cast<size_t>(channel)] : 0.0f;
}

int AnalogInputSlotModule::lastTypeCode(int channel) const {
  std::lock_guard lock(mutex_);
  return inRange(channel, lastTypes_) ? lastTypes_[static_cast<size_t>(channel)] : -1;
}

// ---- AnalogOutputSlotModule ----

AnalogOutputSlotModule::AnalogOutputSlotModule() : LibraryModule("K630") {}

int AnalogOutputSlotModule::init() {
  std::lock_guard lock(mutex_);
  return initLocked(request("Initial"));
}

int AnalogOutputSlotModule::drive(const char* name, int channel, Mode mode, float value, float low,
                                  float high) {
  std::lock_guard lock(mutex_);
  // The request is logged under the caller's name, with channel and value.
  if (int code = beginLocked(request(name, channel, value)); code != QOR_OK) return code;
  if (!inRange(channel, outputs_)) return QOR_ERR_CHANNEL_RANGE;
  if (!(value >= low && value <= high)) return QOR_ERR_ARGUMENT;  // NaN fails too
  // The mode is stored with the value, so output() tells whether voltage or current last drove the
  // channel.
  outputs_[static_cast<size_t>(channel)] = {mode, value};
  return QOR_OK;
}

int AnalogOutputSlotModule::voltageOut(int channel, float volts) {
  return drive("VoltageOut", channel, Mode::Voltage, volts, kMinVolts, kMaxVolts);
}

int AnalogOutputSlotModule::currentOut(int channel, float milliamps) {
  return drive("CurrentOut", channel, Mode::Current, milliamps, kMinMilliamps, kMaxMilliamps);
}

AnalogOutputSlotModule::Output AnalogOutputSlotModule::output(int channel) const {
  std::lock_guard lock(mutex_);
  return inRange(channel, outputs_) ? outputs_[static_cast<size_t>(channel)] : Output{};
}

// ---- CounterSlotModule ----

namespace {
// How each split read hands the 32-bit count over: the low word keeps the
// bits under the split, the high word the bits above it (A/B phase: the
// whole count, and the direction of the last step).
struct SplitRead {
  CounterSlotModule::Mode mode;
  const char* name;
  int splitBit;  // 32: no split
};
// Example for Up, split at 28: a count of 0x30000005 reads as low 0x00000005 and high 3. PulseDir
// at 31: 0x80000001 reads as low 1 and high 1.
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
  return initLocked(request("InitDriver"));
}

int CounterSlotModule::setChannelMode(int channel, int mode) {
  std::lock_guard lock(mutex_);
  if (int code = beginLocked(request("SetChannelMode", channel, mode)); code != QOR_OK) {
    return code;
  }
  if (!validChannel(channel)) return QOR_ERR_CHANNEL_RANGE;
  if (mode < 0 || mode > static_cast<int>(Mode::ABPhase)) return QOR_ERR_ARGUMENT;
  // Changing mode clears the count and the direction but keeps the frequency the test planted.
  channels_[static_cast<size_t>(channel)] =
      Channel{static_cast<Mode>(mode), 0, false, channels_[static_cast<size_t>(channel)].hertz};
  return QOR_OK;
}

// The table lookup comes before the lock and the log. A mode with no entry, such as Frequency,
// returns an argument error without being recorded.
int CounterSlotModule::readSplit(Mode mode, int channel, uint32_t& low, uint32_t& high) {
  const SplitRead* split = nullptr;
  for (const auto& entry : kSplitReads) {
    if (entry.mode == mode) split = &entry;
  }
  if (split == nullptr) return QOR_ERR_ARGUMENT;
  std::lock_guard lock(mutex_);
  if (int code = beginLocked(request(split->name, channel)); code != QOR_OK) return code;
  if (!validChannel(channel)) return QOR_ERR_CHANNEL_RANGE;
  const Channel& entry = channels_[static_cast<size_t>(channel)];
  // The channel must already be in the mode the read asks for.
  if (entry.mode != mode) return QOR_ERR_CHANNEL_MODE;
  if (split->splitBit == 32) {
    low = entry.count;
    high = entry.backwards ? 1u : 0u;
  } else {
    // splitBit is at most 31 in this branch, so the mask shift stays inside 32 bits.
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

// Invalid channels read as kDefaultMode, and count below reads them as 0.
CounterSlotModule::Mode CounterSlotModule::mode(int channel) const {
  std::lock_guard lock(mutex_);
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
  // Zero pulses change nothing, the direction included.
  if (!validChannel(channel) || pulses == 0) return;
  Channel& entry = channels_[static_cast<size_t>(channel)];
  // The count wraps: a count of 2 plus -3 pulses gives 0xFFFFFFFF, with backwards set.
  entry.count += static_cast<uint32_t>(static_cast<uint64_t>(pulses));  // modulo 2^32
  entry.backwards = pulses < 0;
}

void CounterSlotModule::setFrequency(int channel, uint32_t hertz) {
  std::lock_guard lock(mutex_);
  if (validChannel(channel)) channels_[static_cast<size_t>(channel)].hertz = hertz;
}

// ---- PwmSlotModule ----

PwmSlotModule::PwmSlotModule() : LibraryModule("K650") {}

// change edits a copy, and the copy is stored only if change returns true. A rejected argument
// leaves the channel as it was, though the request stays logged.
int PwmSlotModule::withChannel(const std::string& text, int channel, auto change) {
  std::lock_guard lock(mutex_);
  if (int code = beginLocked(text); code != QOR_OK) return code;
  if (!inRange(channel, channels_)) return QOR_ERR_CHANNEL_RANGE;
  Channel updated = channels_[static_cast<size_t>(channel)];
  if (!change(updated)) return QOR_ERR_ARGUMENT;
  channels_[static_cast<size_t>(channel)] = updated;
  return QOR_OK;
}

int PwmSlotModule::init() {
  std::lock_guard lock(mutex_);
  const int code = initLocked(request("Init"));
  if (code == QOR_OK) {
    // A successful init stops every channel but keeps its other settings.
    for (Channel& channel : channels_) channel.running = false;
  }
  return code;
}

int PwmSlotModule::getDI(uint32_t& inputs, uint32_t& running) {
  std::lock_guard lock(mutex_);
  if (int code = beginLocked(request("GetDI")); code != QOR_OK) return code;
  inputs = inputs_;
  running = 0;
  for (size_t i = 0; i < channels_.size(); ++i) {
    // Bit i is set while channel i is running.
    if (channels_[i].running) running |= uint32_t{1} << i;
  }
  return QOR_OK;
}

int PwmSlotModule::setDutyDeci(int channel, uint32_t frequencyHz, uint32_t dutyDeci) {
  return withChannel(request("SetPWMDuty_Deci", channel, frequencyHz, dutyDeci), channel,
                     [&](Channel& c) {
                       if (frequencyHz < 1 || frequencyHz > kMaxFrequencyHz) return false;
                       if (dutyDeci > kMaxDutyDeci) return false;
                       // The period is 1,000,000 divided by the frequency, truncated: 3000 Hz
                       // gives 333. With 1000 Hz and dutyDeci 250, the period is 1000, highCount
                       // 250 and lowCount 750.
                       const uint32_t period = 1'000'000u / frequencyHz;
                       c.frequencyHz = frequencyHz;
                       c.dutyDeci = dutyDeci;
                       // The 64-bit product keeps period × dutyDeci from overflowing.
                       c.highCount = static_cast<uint32_t>(uint64_t{period} * dutyDeci / 1000u);
                       c.lowCount = period - c.highCount;
                       return true;
                     });
}

int PwmSlotModule::setDutyCount(int channel, uint32_t highCount, uint32_t lowCount) {
  return withChannel(request("SetPWMDutyCount", channel, highCount, lowCount), channel,
                     [&](Channel& c) {
                       // The sum is taken in 64 bits so two large counts cannot wrap to zero. High
                       // 250 and low 750 give 1000 Hz and dutyDeci 250. A period over 1,000,000
                       // gives 0 Hz.
                       const uint64_t period = uint64_t{highCount} + lowCount;
                       if (period == 0) return false;
                       c.highCount = highCount;
                       c.lowCount = lowCount;
                       c.frequencyHz = static_cast<uint32_t>(1'000'000u / period);
                       c.dutyDeci = static_cast<uint32_t>(uint64_t{highCount} * 1000u / period);
                       return true;
                     });
}

int PwmSlotModule::setCountMode(int channel, uint8_t mode) {
  return withChannel(request("SetPWMCountMode", channel, static_cast<int>(mode)), channel,
                     [&](Channel& c) {
                       // Only count modes 0 and 1 are accepted.
                       if (mode > 1) return false;
                       c.countMode = mode;
                       return true;
                     });
}

int PwmSlotModule::setBurstCount(int channel, uint32_t periods) {
  return withChannel(request("SetBurstCount", channel, periods), channel, [&](Channel& c) {
    // A burst of zero periods is refused.
    if (periods == 0) return false;
    c.burstCount = periods;
    return true;
  });
}

int PwmSlotModule::start(int channel) {
  return withChannel(request("PWM_Start", channel), channel, [](Channel& c) {
    c.running = true;
    return true;
  });
}

int PwmSlotModule::stop(int channel) {
  return withChannel(request("PWM_Stop", channel), channel, [](Channel& c) {
    c.running = false;
    return true;
  });
}

int PwmSlotModule::setSync(int channel, uint32_t enable) {
  return withChannel(request("SetSyncChannel", channel, enable), channel, [&](Channel& c) {
    c.sync = enable != 0;
    return true;
  });
}

// Only channels flagged through setSync start; syncStop below stops only those. No channel
// argument is checked.
int PwmSlotModule::syncStart() {
  std::lock_guard lock(mutex_);
  if (int code = beginLocked(request("Sync_Start")); code != QOR_OK) return code;
  for (Channel& channel : channels_) {
    if (channel.sync) channel.running = true;
  }
  return QOR_OK;
}

int PwmSlotModule::syncStop() {
  std::lock_guard lock(mutex_);
  if (int code = beginLocked(request("Sync_Stop")); code != QOR_OK) return code;
  for (Channel& channel : channels_) {
    if (channel.sync) channel.running = false;
  }
  return QOR_OK;
}

int PwmSlotModule::setHardwareTrigger(int channel, uint32_t enable) {
  return withChannel(request("SetHardwareTrigChannel", channel, enable), channel, [&](Channel& c) {
    c.hardwareTrigger = enable != 0;
    return true;
  });
}

void PwmSlotModule::setInputs(uint32_t inputs) {
  std::lock_guard lock(mutex_);
  // Input bits at or above kInputs are dropped.
  inputs_ = inputs & ((uint32_t{1} << kInputs) - 1u);
}

PwmSlotModule::Channel PwmSlotModule::channel(int channel) const {
  std::lock_guard lock(mutex_);
  return inRange(channel, channels_) ? channels_[static_cast<size_t>(channel)] : Channel{};
}

// ---- QlinkSlotModule ----

namespace {
bool validPart(int part) {
  // Each address part ranges from 0 to kMaxAddressPart.
  return part >= 0 && part <= QlinkSlotModule::kMaxAddressPart;
}
}  // namespace

QlinkSlotModule::QlinkSlotModule() : LibraryModule("K670") {}

int QlinkSlotModule::init() {
  std::lock_guard lock(mutex_);
  return initLocked(request("Init"));
}

int QlinkSlotModule::readBit(int part1, int part2, int bit) {
  std::lock_guard lock(mutex_);
  // An injected failure, a bad bit or an unknown station all return 0, which looks the same as a
  // low input. The address parts are not range-checked here.
  if (beginLocked(request("ReadDIBit", part1, part2, bit)) != QOR_OK) return 0;
  if (bit < 0 || bit >= kBits) return 0;
  const auto station = stations_.find({part1, part2});
  if (station == stations_.end()) return 0;
  return (station->second.inputs >> bit) & 1;
}

int QlinkSlotModule::writeBit(int part1, int part2, int bit, int value) {
  std::lock_guard lock(mutex_);
  if (int code = beginLocked(request("WriteDOBit", part1, part2, bit, value)); code != QOR_OK) {
    return code;
  }
  // Argument checks come before the lookup, so a bad address gives QOR_ERR_ARGUMENT, while a valid
  // address with no station gives QOR_ERR_TIMEOUT.
  if (!validPart(part1) || !validPart(part2) || bit < 0 || bit >= kBits) return QOR_ERR_ARGUMENT;
  const auto station = stations_.find({part1, part2});
  if (station == stations_.end()) return QOR_ERR_TIMEOUT;
  const auto mask = static_cast<uint16_t>(1u << bit);
  // A nonzero value sets the bit and zero clears it. The other output bits are kept.
  station->second.outputs = static_cast<uint16_t>(value != 0 ? (station->second.outputs | mask)
                                                             : (station->second.outputs & ~mask));
  return QOR_OK;
}

void QlinkSlotModule::addStation(int part1, int part2, uint16_t inputs) {
  // Unlike the controller calls, a bad address throws here. Re-adding an existing station replaces
  // it and clears its outputs.
  if (!validPart(part1) || !validPart(part2)) {
    throw std::invalid_argument("QLINK station address parts must be 0 to 255");
  }
  std::lock_guard lock(mutex_);
  stations_[{part1, part2}] = Station{inputs, 0};
}

bool QlinkSlotModule::hasStation(int part1, int part2) const {
  std::lock_guard lock(mutex_);
  return stations_.count({part1, part2}) != 0;
}

void QlinkSlotModule::setStationInputs(int part1, int part2, uint16_t inputs) {
  std::lock_guard lock(mutex_);
  const auto station = stations_.find({part1, part2});
  // An unknown station is ignored, and stationOutputs below reads it as 0.
  if (station != stations_.end()) station->second.inputs = inputs;
}

uint16_t QlinkSlotModule::stationOutputs(int part1, int part2) const {
  std::lock_guard lock(mutex_);
  const auto station = stations_.find({part1, part2});
  return station == stations_.end() ? 0 : station->second.outputs;
}

}  // namespace varn::sim
