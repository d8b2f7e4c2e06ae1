/*
 * Simulates an analog input module with a fixed number of channels, set at construction. It
 * answers only "#AI", with a status character followed by every channel's value. Each channel
 * holds a value, low and high limits and an optional behaviour. settle recomputes values from
 * behaviours at a plant time. status compares each value with its limits. One mutex guards the
 * channels for both serial answers and the test-side setters.
 */
#include "varn/sim/line/analog_input_module.h"

#include <limits>
#include <stdexcept>

namespace varn::sim {
namespace {
// Infinite defaults mean no channel reads over or under until a range is set.
constexpr float kNoLow = -std::numeric_limits<float>::infinity();
constexpr float kNoHigh = std::numeric_limits<float>::infinity();
}  // namespace

AnalogInputModule::AnalogInputModule(uint8_t address, int channels) : Module(address) {
  if (channels < 1 || channels > kMaxChannels) {
    throw std::invalid_argument("analog input module: channels must be 1 to 15");
  }
  // Every channel starts at 0 with no limits and no behaviour.
  values_.assign(static_cast<size_t>(channels), Channel{0.0f, kNoLow, kNoHigh, std::nullopt});
}

std::optional<std::string> AnalogInputModule::answer(std::string_view command) {
  const auto parsed = parse(command);
  if (!parsed) return std::nullopt;
  std::lock_guard lock(mutex_);
  // Only an exact "#AI" body is answered; anything else is rejected.
  if (parsed->lead == '#' && parsed->body == "AI") {
    std::string reply = accept('#');
    reply.push_back(statusLocked());
    for (const Channel& channel : values_) reply += protocol::formatReal(channel.value);
    return reply;
  }
  return reject();
}

float AnalogInputModule::value(int channel) const {
  // The bounds are checked before locking, and an out-of-range channel reads 0.
  if (channel < 0 || channel >= channelCount()) return 0.0f;
  std::lock_guard lock(mutex_);
  return values_[static_cast<size_t>(channel)].value;
}

void AnalogInputModule::setValue(int channel, float value) {
  if (channel < 0 || channel >= channelCount()) return;
  std::lock_guard lock(mutex_);
  values_[static_cast<size_t>(channel)].value = value;
}

void AnalogInputModule::setBehaviour(int channel, std::optional<AnalogBehaviour> behaviour) {
  if (channel < 0 || channel >= channelCount()) return;
  std::lock_guard lock(mutex_);
  values_[static_cast<size_t>(channel)].behaviour = std::move(behaviour);
}

bool AnalogInputModule::hasBehaviour(int channel) const {
  if (channel < 0 || channel >= channelCount()) return false;
  std::lock_guard lock(mutex_);
  return values_[static_cast<size_t>(channel)].behaviour.has_value();
}

void AnalogInputModule::settle(PlantTime now) {
  std::lock_guard lock(mutex_);
  for (Channel& channel : values_) {
    // Channels without a behaviour keep their last set value.
    if (channel.behaviour) channel.value = static_cast<float>(valueAt(*channel.behaviour, now));
  }
}

void AnalogInputModule::setRange(int channel, float low, float high) {
  if (channel < 0 || channel >= channelCount()) return;
  std::lock_guard lock(mutex_);
  values_[static_cast<size_t>(channel)].low = low;
  values_[static_cast<size_t>(channel)].high = high;
}

void AnalogInputModule::setRangeAll(float low, float high) {
  std::lock_guard lock(mutex_);
  for (Channel& channel : values_) {
    channel.low = low;
    channel.high = high;
  }
}

void AnalogInputModule::clearRanges() {
  // Restores the infinite limits on every channel.
  setRangeAll(kNoLow, kNoHigh);
}

char AnalogInputModule::status() const {
  std::lock_guard lock(mutex_);
  return statusLocked();
}

// The caller holds mutex_. Any over-range channel returns 'O' at once, even if an earlier channel
// was under. For example, values 5 (low 10) and 30 (high 20) give 'O'.
char AnalogInputModule::statusLocked() const {
  bool under = false;
  for (const Channel& channel : values_) {
    if (channel.value > channel.high) return 'O';
    if (channel.value < channel.low) under = true;
  }
  return under ? 'U' : 'N';
}

}  // namespace varn::sim
