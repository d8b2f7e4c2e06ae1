/*
 * Simulates a serial-line analog input module whose channels can also act as HART masters for
 * attached field devices. answer parses a command, takes the mutex and walks a table of rows keyed
 * by lead character and body. The first matching row's handler builds the reply with accept or
 * reject. A HART exchange spans three commands: "$HT" stores a request header, "#HTS" adds the
 * data, sends the request to the device and frames its reply, and "#HTR" polls until the device's
 * reply delay has run out. settle drives channel values from loop behaviours and copies each
 * current into the attached device. All the accessors share the same mutex.
 */
#include "varn/sim/hart/hart_module.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace varn::sim {
namespace {

constexpr uint8_t kConfigurationChecksumBit = 0x40;
constexpr uint8_t kConfigurationFormatBits = 0x03;
constexpr uint8_t kReplyDelimiterShort = 0x06;  // slave to master, short frame
constexpr uint8_t kReplyDelimiterLong = 0x86;   // slave to master, long frame
// Decimal values are exactly 7 characters, such as "+01.500".
constexpr size_t kValueWidth = 7;

// A channel digit: one upper-case hex digit naming one of the eight channels.
bool parseChannelDigit(std::string_view text, int& channel) {
  // Only a single character is accepted, so "10" or "" is rejected.
  if (text.size() != 1) return false;
  const char c = text[0];
  // Accepts '0' up to, but not including, '0' + kChannels.
  if (c < '0' || c >= '0' + HartModule::kChannels) return false;
  channel = c - '0';
  return true;
}

bool validChannel(int channel) {
  return channel >= 0 && channel < HartModule::kChannels;
}

// Hex pairs into bytes; false for an odd length or a character that is not an
// upper-case hex digit.
bool parseHexBytes(std::string_view text, std::vector<uint8_t>& bytes) {
  // An odd length fails before any parsing. Bytes are appended to what bytes already holds, so
  // callers pass an empty vector, and a failure can leave some bytes behind.
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    uint8_t byte = 0;
    if (!protocol::parseHexByte(text.substr(i, 2), byte)) return false;
    bytes.push_back(byte);
  }
  return true;
}

std::string formatted(const char* format, double value) {
  char text[64];
  // Output longer than 63 characters is cut to fit the buffer, and an encoding error gives an
  // empty string.
  const int n = std::snprintf(text, sizeof text, format, value);
  return n < 0 ? std::string()
               : std::string(text, std::min(static_cast<size_t>(n), sizeof text - 1));
}

}  // namespace

// configuredAddress_ starts equal to the address given to Module; the "%" command later changes
// only configuredAddress_.
HartModule::HartModule(uint8_t address) : Module(address), configuredAddress_(address) {}

std::optional<std::string> HartModule::answer(std::string_view command) {
  const auto parsed = parse(command);
  // A command that cannot be parsed gets no reply at all and never takes the lock.
  if (!parsed) return std::nullopt;
  std::lock_guard lock(mutex_);
  return answerLocked(parsed->lead, parsed->body);
}

// The module's commands by lead character, one row each as
// docs/hart-module.md tables them. The first row whose body matches answers;
// a command no row takes is rejected.
std::span<const HartModule::CommandRow> HartModule::commands() {
  using enum BodyMatch;
  // Row order matters because the first match wins. The exact "#" row answers all values before
  // the prefix "" row, which matches any "#" body, so "HTS" and "HTR" must come before that row.
  // The "%" row with an empty prefix takes every "%" command.
  static constexpr CommandRow kCommands[] = {
      // identity, configuration and status values
      {'$', "M", Exact, &HartModule::answerName},
      {'$', "F", Exact, &HartModule::answerFirmware},
      {'$', "2", Exact, &HartModule::answerConfiguration},
      {'%', "", Prefix, &HartModule::setConfiguration},
      {'$', "5", Exact, &HartModule::answerResetStatus},
      {'$', "I", Exact, &HartModule::answerInitStatus},
      {'@', "OD", Exact, &HartModule::answerDbStatus},
      // watchdog
      {'~', "0", Exact, &HartModule::answerWatchdogStatus},
      {'~', "1", Exact, &HartModule::resetWatchdogStatus},
      {'~', "2", Exact, &HartModule::answerWatchdog},
      {'~', "3", Prefix, &HartModule::setWatchdog},
      // analog values, latches and calibration
      {'#', "", Exact, &HartModule::answerValues},
      {'#', "HTS", Prefix,
       &HartModule::hartData},  // before the channel's value, which takes any body
      {'#', "HTR", Prefix, &HartModule::hartRead},
      {'#', "", Prefix, &HartModule::answerValue},
      {'@', "RH", Prefix, &HartModule::readLatches},
      {'@', "RL", Prefix, &HartModule::readLatches},
      {'@', "CH", Prefix, &HartModule::clearLatches},
      {'@', "CL", Prefix, &HartModule::clearLatches},
      {'~', "E1", Exact, &HartModule::setCalibrationMode},
      {'~', "E0", Exact, &HartModule::setCalibrationMode},
      {'$', "1C", Prefix, &HartModule::calibrate},
      {'$', "0C", Prefix, &HartModule::calibrate},
      // HART master
      {'$', "HT", Prefix, &HartModule::hartHeader},
  };
  return kCommands;
}

std::string HartModule::answerLocked(char lead, std::string_view body) {
  for (const CommandRow& row : commands()) {
    if (row.lead != lead) continue;
    // For example, "#HTR3" has lead '#' and body "HTR3". The "HTS" row fails, the "HTR" row
    // matches, and the handler gets rest "3".
    const bool matches =
        row.match == BodyMatch::Exact ? body == row.name : body.starts_with(row.name);
    if (matches) return (this->*row.answer)({lead, row.name, body.substr(row.name.size())});
  }
  return reject();
}

// ---- identity, configuration and status values ----

std::string HartModule::answerName(const MatchedCommand& command) {
  return accept(command.lead) + name_;
}

std::string HartModule::answerFirmware(const MatchedCommand& command) {
  return accept(command.lead) + firmware_;
}

std::string HartModule::answerConfiguration(const MatchedCommand& command) {
  // For example, checksum on with format 2 gives 0x40 | 0x02 = 0x42. After the accept prefix come
  // "00", the baud code and this byte, all in hex.
  const auto configuration =
      static_cast<uint8_t>((checksumEnabled_ ? kConfigurationChecksumBit : 0) |
                           (dataFormat_ & kConfigurationFormatBits));
  return accept(command.lead) + "00" + protocol::formatByte(baudCode_) +
         protocol::formatByte(configuration);
}

std::string HartModule::answerResetStatus(const MatchedCommand& command) {
  // The status is read and then cleared, so a second query returns 0 until the status is set
  // again.
  const int status = resetStatus_;
  resetStatus_ = 0;  // reading acknowledges the reset
  return accept(command.lead) + std::to_string(status);
}

std::string HartModule::answerInitStatus(const MatchedCommand& command) {
  return accept(command.lead) + std::to_string(initStatus_);
}

std::string HartModule::answerDbStatus(const MatchedCommand& command) {
  return accept(command.lead) + std::to_string(dbStatus_);
}

// ---- watchdog ----

std::string HartModule::answerWatchdogStatus(const MatchedCommand& command) {
  return accept(command.lead) + std::to_string(watchdogStatus_);
}

std::string HartModule::resetWatchdogStatus(const MatchedCommand& command) {
  watchdogStatus_ = 0;
  return accept(command.lead);
}

std::string HartModule::answerWatchdog(const MatchedCommand& command) {
  return accept(command.lead) + (watchdogEnabled_ ? "1" : "0") +
         protocol::formatByte(watchdogValue_);
}

std::string HartModule::setWatchdog(const MatchedCommand& command) {
  // After the "3": the enable flag in decimal, the value as two hex digits.
  const std::string_view rest = command.rest;
  // Needs at least one enable digit plus the two hex digits of the value.
  if (rest.size() < 3) return reject();
  // The enable part is everything except the last two characters, so multi-digit flags are
  // allowed.
  const std::string_view enable = rest.substr(0, rest.size() - 2);
  uint8_t value = 0;
  if (!std::all_of(enable.begin(), enable.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      !protocol::parseHexByte(rest.substr(rest.size() - 2), value)) {
    return reject();
  }
  // Any non-zero digit enables the watchdog. For example, rest "13F" enables it with value 0x3F,
  // and "005A" disables it with value 0x5A.
  watchdogEnabled_ = enable.find_first_not_of('0') != std::string_view::npos;
  watchdogValue_ = value;
  return accept(command.lead);
}

// ---- analog values, latches and calibration ----

std::string HartModule::answerValues(const MatchedCommand&) {
  // The values are concatenated with no separator, one fixed-width field per channel.
  return ">" + formatAll(false, false);
}

std::string HartModule::answerValue(const MatchedCommand& command) {
  int channel = 0;
  if (!parseChannelDigit(command.rest, channel)) return reject();
  const Channel& source = channels_[static_cast<size_t>(channel)];
  return ">" + formatValue(source.value, source);
}

// "RH"/"RL" and a channel digit, or none for all channels.
std::string HartModule::readLatches(const MatchedCommand& command) {
  // The second character of "RH" or "RL" selects the latch.
  const bool high = command.name[1] == 'H';
  // Latch reads reply with "!" instead of ">". An empty rest returns every channel.
  if (command.rest.empty()) return "!" + formatAll(true, high);
  int channel = 0;
  if (!parseChannelDigit(command.rest, channel)) return reject();
  const Channel& source = channels_[static_cast<size_t>(channel)];
  return "!" + formatValue(high ? source.latchHigh : source.latchLow, source);
}

// "CH"/"CL" and a channel digit, or none for all channels: each latch takes
// its channel's present value.
std::string HartModule::clearLatches(const MatchedCommand& command) {
  const bool high = command.name[1] == 'H';
  const bool all = command.rest.empty();
  int channel = 0;
  // A bad channel digit rejects before any latch is touched.
  if (!all && !parseChannelDigit(command.rest, channel)) return reject();
  for (int c = 0; c < kChannels; ++c) {
    if (!all && c != channel) continue;
    Channel& target = channels_[static_cast<size_t>(c)];
    (high ? target.latchHigh : target.latchLow) = target.value;
  }
  return accept(command.lead);
}

std::string HartModule::setCalibrationMode(const MatchedCommand& command) {
  // Any other name, that is "E0", turns calibration mode off.
  calibrationEnabled_ = command.name == "E1";
  return accept(command.lead);
}

// "1C" (zero) or "0C" (full scale) and a channel digit; in calibration mode only.
std::string HartModule::calibrate(const MatchedCommand& command) {
  int channel = 0;
  if (!parseChannelDigit(command.rest, channel)) return reject();
  // The channel digit is checked first, but both failures give the same reject.
  if (!calibrationEnabled_) return reject();
  Channel& target = channels_[static_cast<size_t>(channel)];
  // Only the counter for the selected calibration changes; the channel value and range stay the
  // same.
  ++(command.name[0] == '1' ? target.zeroCalibrations : target.fullCalibrations);
  return accept(command.lead);
}

std::string HartModule::setConfiguration(const MatchedCommand& command) {
  const std::string_view body = command.rest;
  // New address, type code, baud-rate code, configuration byte.
  std::vector<uint8_t> fields;
  // Needs exactly 8 hex characters, which make 4 bytes.
  if (body.size() != 8 || !parseHexBytes(body, fields)) return reject();
  const uint8_t configuration = fields[3];
  // Any bit outside 0x40 and 0x03 rejects the whole command before any field changes. For example,
  // 0x42 is accepted and 0x80 is rejected.
  if ((configuration & ~(kConfigurationChecksumBit | kConfigurationFormatBits)) != 0)
    return reject();
  configuredAddress_ = fields[0];
  baudCode_ = fields[2];
  checksumEnabled_ = (configuration & kConfigurationChecksumBit) != 0;
  dataFormat_ = configuration & kConfigurationFormatBits;
  return accept(command.lead);
}

std::string HartModule::formatValue(float value, const Channel& channel) const {
  // Formats at or above kTwosComplement print 4 hex digits; lower formats print 7-character
  // decimals.
  const bool hex = dataFormat_ >= kTwosComplement;
  // The limits are checked before formatting, so an out-of-range value shows only its marker.
  if (value > channel.high) return hex ? markers_.hexOver : markers_.decimalOver;
  if (value < channel.low) return hex ? markers_.hexUnder : markers_.decimalUnder;
  if (hex) {
    // Full scale is the larger magnitude of the two limits. For example, with limits -10 and 10, a
    // value of 5 gives 16383.5, lround makes it 16384, and the output is "4000".
    const float fullScale = std::max(std::fabs(channel.low), std::fabs(channel.high));
    const double scaled = fullScale > 0.0f ? value / fullScale * 32767.0 : 0.0;
    const auto count = static_cast<int32_t>(std::clamp(std::lround(scaled), -32768L, 32767L));
    char text[8];
    // Masking to 16 bits prints negatives in two's complement, so -32767 prints as "8001".
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(count) & 0xFFFFu);
    return text;
  }
  std::string text;
  if (dataFormat_ == kPercentOfRange) {
    const float span = channel.high - channel.low;
    // For example, limits 0 to 20 and value 5 give 25, which prints as "+025.00". A zero or
    // negative span prints 0.
    text = formatted("%+07.2f", span > 0.0f ? (value - channel.low) / span * 100.0 : 0.0);
  } else {
    // For example, 1.5 prints "+01.500", while 123.456 prints "+123.456", which is 8 characters.
    text = formatted("%+07.3f", value);
  }
  // A value the field cannot show is out of range as well.
  if (text.size() != kValueWidth) return value < 0 ? markers_.decimalUnder : markers_.decimalOver;
  return text;
}

std::string HartModule::formatAll(bool latches, bool high) const {
  std::string text;
  for (const Channel& channel : channels_) {
    // The latches flag picks between live values and latches, and high then picks which latch.
    const float value = !latches ? channel.value : high ? channel.latchHigh : channel.latchLow;
    text += formatValue(value, channel);
  }
  return text;
}

// ---- HART master ----

std::string HartModule::hartHeader(const MatchedCommand& command) {
  const std::string_view body = command.rest;
  // Channel digit, then preambles, delimiter, address (5 or 1 bytes), command.
  int channel = 0;
  std::vector<uint8_t> bytes;
  // The byte count is checked before bytes[1] is read.
  if (body.empty() || !parseChannelDigit(body.substr(0, 1), channel) ||
      !parseHexBytes(body.substr(1), bytes) || bytes.size() < 2) {
    return reject();
  }
  HartRequest request;
  request.preambles = bytes[0];
  request.delimiter = bytes[1];
  // For example, a short header is preambles, delimiter, one address byte and the command: 4
  // bytes, or 8 hex characters after the channel digit.
  const size_t addressBytes = request.longAddress() ? 5 : 1;
  if (bytes.size() != 2 + addressBytes + 1) return reject();
  std::copy_n(bytes.begin() + 2, addressBytes, request.address.begin());
  request.command = bytes[2 + addressBytes];
  // A new header replaces any earlier header that was never sent.
  hart_[static_cast<size_t>(channel)].header = request;
  return accept('$');
}

std::string HartModule::hartData(const MatchedCommand& command) {
  const std::string_view body = command.rest;
  int channel = 0;
  std::vector<uint8_t> data;
  if (body.empty() || !parseChannelDigit(body.substr(0, 1), channel) ||
      !parseHexBytes(body.substr(1), data)) {
    return reject();
  }
  HartChannel& master = hart_[static_cast<size_t>(channel)];
  // The header is consumed here, so each header is sent only once and must be set again before
  // more data.
  if (!master.header) return reject();  // data without a header
  HartRequest request = *master.header;
  master.header.reset();
  request.data = std::move(data);
  master.sent = request;
  // The reply is framed at send time. Later changes to the device or to the checksum setting do
  // not alter a reply that is already pending.
  if (master.device && master.device->addressedBy(request)) {
    master.frame =
        frameReply(request, *master.device, master.device->respond(request), passesDeviceChecksum_);
    master.pollsLeft = master.device->replyDelayPolls;
    // Polls are counted down from the device's reply delay.
    master.state = HartChannel::State::Waiting;
  } else {
    master.state = HartChannel::State::NoAnswer;
  }
  return ">";
}

std::string HartModule::hartRead(const MatchedCommand& command) {
  const std::string_view body = command.rest;
  int channel = 0;
  if (!parseChannelDigit(body, channel)) return reject();
  HartChannel& master = hart_[static_cast<size_t>(channel)];
  // Every poll with a valid channel digit is counted, whatever the state.
  ++master.polls;
  // ">", the address, a state letter and the channel digit; then the frame or
  // the error number from index 5.
  const std::string prefix = ">" + protocol::formatByte(address());
  const std::string digit(body);
  switch (master.state) {
    case HartChannel::State::Idle:
      // An idle channel stays idle and reports kNoRequest on every poll.
      return prefix + "E" + digit + std::to_string(kNoRequest);
    case HartChannel::State::NoAnswer:
      master.state = HartChannel::State::Idle;
      // A missing answer is reported once, and the channel then goes back to idle.
      return prefix + "E" + digit + std::to_string(kNoDeviceAnswer);
    case HartChannel::State::Waiting:
      // The kNeverReplies sentinel answers "R" forever without counting down.
      if (master.pollsLeft == HartFieldDevice::kNeverReplies) return prefix + "R" + digit;
      // For example, a delay of 2 gives "R", then "R", then "D" with the frame on the third poll.
      if (master.pollsLeft > 0) {
        --master.pollsLeft;
        return prefix + "R" + digit;
      }
      master.state = HartChannel::State::Idle;
      return prefix + "D" + digit + master.frame;
  }
  return reject();
}

std::string HartModule::frameReply(const HartRequest& request, const HartFieldDevice& device,
                                   const HartResponse& response, bool withChecksum) {
  std::vector<uint8_t> frame;  // delimiter to the last data byte: what the checksum covers
  frame.push_back(request.longAddress() ? kReplyDelimiterLong : kReplyDelimiterShort);
  const size_t addressBytes = request.longAddress() ? 5 : 1;
  const auto address = device.replyAddress(request);
  frame.insert(frame.end(), address.begin(), address.begin() + addressBytes);
  frame.push_back(request.command);
  // The byte count covers the response code, the status and the data. Command 1 gives 2 + 5 = 7.
  frame.push_back(static_cast<uint8_t>(2 + response.data.size()));
  frame.push_back(response.responseCode);
  frame.push_back(response.deviceStatus);
  frame.insert(frame.end(), response.data.begin(), response.data.end());
  if (withChecksum) {
    uint8_t checksum = 0;
    // The checksum is the XOR of the delimiter through the last data byte; the preambles are not
    // included.
    for (uint8_t byte : frame) checksum ^= byte;
    frame.push_back(checksum);
  }

  std::string text;
  // The preamble count comes from the device, not from request.preambles.
  for (int i = 0; i < device.preambles; ++i) text += "FF";
  for (uint8_t byte : frame) text += protocol::formatByte(byte);
  return text;
}

// ---- accessors ----

float HartModule::value(int channel) const {
  // An invalid channel returns 0 without taking the lock; the other per-channel accessors follow
  // the same rule.
  if (!validChannel(channel)) return 0.0f;
  std::lock_guard lock(mutex_);
  return channels_[static_cast<size_t>(channel)].value;
}

void HartModule::setValue(int channel, float value) {
  if (!validChannel(channel)) return;
  std::lock_guard lock(mutex_);
  setValueLocked(channels_[static_cast<size_t>(channel)], value);
}

// The caller must hold mutex_. The latches keep the running maximum and minimum of every value
// set.
void HartModule::setValueLocked(Channel& channel, float value) {
  channel.value = value;
  channel.latchHigh = std::max(channel.latchHigh, value);
  channel.latchLow = std::min(channel.latchLow, value);
}

// Passing nullopt stops the behaviour but leaves the last value in place.
void HartModule::setLoopBehaviour(int channel, std::optional<AnalogBehaviour> behaviour) {
  if (!validChannel(channel)) return;
  std::lock_guard lock(mutex_);
  channels_[static_cast<size_t>(channel)].loop = std::move(behaviour);
}

bool HartModule::hasLoopBehaviour(int channel) const {
  if (!validChannel(channel)) return false;
  std::lock_guard lock(mutex_);
  return channels_[static_cast<size_t>(channel)].loop.has_value();
}

void HartModule::settle(PlantTime now) {
  std::lock_guard lock(mutex_);
  for (size_t i = 0; i < channels_.size(); ++i) {
    Channel& channel = channels_[i];
    if (!channel.loop) continue;
    // Each sample also updates the latches and sets the attached device's loopCurrent, so its HART
    // primary variable and percent follow the loop.
    const auto current = static_cast<float>(valueAt(*channel.loop, now));
    setValueLocked(channel, current);
    if (hart_[i].device) hart_[i].device->loopCurrent = current;
  }
}

void HartModule::setRange(int channel, float low, float high) {
  if (!validChannel(channel)) return;
  std::lock_guard lock(mutex_);
  channels_[static_cast<size_t>(channel)].low = low;
  channels_[static_cast<size_t>(channel)].high = high;
}

float HartModule::latch(int channel, bool high) const {
  if (!validChannel(channel)) return 0.0f;
  std::lock_guard lock(mutex_);
  const Channel& source = channels_[static_cast<size_t>(channel)];
  return high ? source.latchHigh : source.latchLow;
}

int HartModule::dataFormat() const {
  std::lock_guard lock(mutex_);
  return dataFormat_;
}

void HartModule::setDataFormat(int format) {
  std::lock_guard lock(mutex_);
  // Only the low two bits are kept, the same as with the "%" command.
  dataFormat_ = format & kConfigurationFormatBits;
}

HartModule::Markers HartModule::markers() const {
  std::lock_guard lock(mutex_);
  return markers_;
}

void HartModule::setMarkers(Markers markers) {
  std::lock_guard lock(mutex_);
  markers_ = std::move(markers);
}

std::string HartModule::name() const {
  std::lock_guard lock(mutex_);
  return name_;
}

void HartModule::setName(std::string name) {
  std::lock_guard lock(mutex_);
  name_ = std::move(name);
}

std::string HartModule::firmware() const {
  std::lock_guard lock(mutex_);
  return firmware_;
}

void HartModule::setFirmware(std::string firmware) {
  std::lock_guard lock(mutex_);
  firmware_ = std::move(firmware);
}

uint8_t HartModule::configuredAddress() const {
  std::lock_guard lock(mutex_);
  return configuredAddress_;
}

uint8_t HartModule::baudCode() const {
  std::lock_guard lock(mutex_);
  return baudCode_;
}

bool HartModule::checksumEnabled() const {
  std::lock_guard lock(mutex_);
  return checksumEnabled_;
}

int HartModule::resetStatus() const {
  std::lock_guard lock(mutex_);
  return resetStatus_;
}

void HartModule::setResetStatus(int status) {
  std::lock_guard lock(mutex_);
  resetStatus_ = status;
}

int HartModule::initStatus() const {
  std::lock_guard lock(mutex_);
  return initStatus_;
}

void HartModule::setInitStatus(int status) {
  std::lock_guard lock(mutex_);
  initStatus_ = status;
}

int HartModule::dbStatus() const {
  std::lock_guard lock(mutex_);
  return dbStatus_;
}

void HartModule::setDbStatus(int status) {
  std::lock_guard lock(mutex_);
  dbStatus_ = status;
}

int HartModule::watchdogStatus() const {
  std::lock_guard lock(mutex_);
  return watchdogStatus_;
}

void HartModule::setWatchdogStatus(int status) {
  std::lock_guard lock(mutex_);
  watchdogStatus_ = status;
}

bool HartModule::watchdogEnabled() const {
  std::lock_guard lock(mutex_);
  return watchdogEnabled_;
}

uint8_t HartModule::watchdogValue() const {
  std::lock_guard lock(mutex_);
  return watchdogValue_;
}

bool HartModule::calibrationEnabled() const {
  std::lock_guard lock(mutex_);
  return calibrationEnabled_;
}

int HartModule::zeroCalibrations(int channel) const {
  if (!validChannel(channel)) return 0;
  std::lock_guard lock(mutex_);
  return channels_[static_cast<size_t>(channel)].zeroCalibrations;
}

int HartModule::fullCalibrations(int channel) const {
  if (!validChannel(channel)) return 0;
  std::lock_guard lock(mutex_);
  return channels_[static_cast<size_t>(channel)].fullCalibrations;
}

void HartModule::attachDevice(int channel, HartFieldDevice device) {
  if (!validChannel(channel)) return;
  std::lock_guard lock(mutex_);
  // Attaching does not reset the channel's master state, so a reply already framed from an earlier
  // device is still delivered.
  hart_[static_cast<size_t>(channel)].device = std::move(device);
}

void HartModule::detachDevice(int channel) {
  if (!validChannel(channel)) return;
  std::lock_guard lock(mutex_);
  hart_[static_cast<size_t>(channel)].device.reset();
}

std::optional<HartFieldDevice> HartModule::device(int channel) const {
  if (!validChannel(channel)) return std::nullopt;
  std::lock_guard lock(mutex_);
  return hart_[static_cast<size_t>(channel)].device;
}

std::optional<HartRequest> HartModule::lastRequest(int channel) const {
  if (!validChannel(channel)) return std::nullopt;
  std::lock_guard lock(mutex_);
  return hart_[static_cast<size_t>(channel)].sent;
}

int HartModule::replyPolls(int channel) const {
  if (!validChannel(channel)) return 0;
  std::lock_guard lock(mutex_);
  return hart_[static_cast<size_t>(channel)].polls;
}

bool HartModule::passesDeviceChecksum() const {
  std::lock_guard lock(mutex_);
  return passesDeviceChecksum_;
}

void HartModule::setPassesDeviceChecksum(bool passes) {
  std::lock_guard lock(mutex_);
  // The setting is applied when "#HTS" frames a reply, not when "#HTR" reads it.
  passesDeviceChecksum_ = passes;
}

}  // namespace varn::sim
