/*
 * Simulates a counter module with 1 to 32 channels of 32-bit counts. The host reads a count with a
 * '#' CN command and clears one with a '$' CL command through answer. The simulation can set
 * counts, add pulses, or give a channel a CountRate that settle turns into pulses. settle adds,
 * for each rated channel, the pulses due between the last settled time and now, so it needs times
 * that move forward.
 */
#include "varn/sim/line/counter_module.h"

#include <stdexcept>

namespace varn::sim {

CounterModule::CounterModule(uint8_t address, int channels) : Module(address) {
  if (channels < 1 || channels > kMaxChannels) {
    throw std::invalid_argument("counter module: channels must be 1 to 32");
  }
  counts_.assign(static_cast<size_t>(channels), 0u);
  rates_.assign(static_cast<size_t>(channels), std::nullopt);
}

std::optional<std::string> CounterModule::answer(std::string_view command) {
  const auto parsed = parse(command);
  if (!parsed) return std::nullopt;
  const std::string_view body = parsed->body;
  std::lock_guard lock(mutex_);
  int channel = 0;
  // Both commands are four characters: a two-letter code, then a channel in two hex digits. The
  // channel is checked first, so one parse serves both codes.
  if (body.size() == 4 && protocol::parseChannel(body.substr(2), channelCount(), channel)) {
    if (parsed->lead == '#' && body.substr(0, 2) == "CN") {
      return accept('#') + protocol::formatCount(counts_[static_cast<size_t>(channel)]);
    }
    if (parsed->lead == '$' && body.substr(0, 2) == "CL") {
      // Clearing leaves settled_ alone, so later settles add only pulses due after the last settle
      // time.
      counts_[static_cast<size_t>(channel)] = 0;
      return accept('$');
    }
  }
  return reject();
}

uint32_t CounterModule::count(int channel) const {
  if (channel < 0 || channel >= channelCount()) return 0;
  std::lock_guard lock(mutex_);
  return counts_[static_cast<size_t>(channel)];
}

void CounterModule::setCount(int channel, uint32_t count) {
  if (channel < 0 || channel >= channelCount()) return;
  std::lock_guard lock(mutex_);
  counts_[static_cast<size_t>(channel)] = count;
}

void CounterModule::addPulses(int channel, uint32_t n) {
  if (channel < 0 || channel >= channelCount()) return;
  std::lock_guard lock(mutex_);
  counts_[static_cast<size_t>(channel)] += n;
}

void CounterModule::setRate(int channel, std::optional<CountRate> rate) {
  if (channel < 0 || channel >= channelCount()) return;
  std::lock_guard lock(mutex_);
  rates_[static_cast<size_t>(channel)] = rate;
}

void CounterModule::settle(PlantTime now) {
  std::lock_guard lock(mutex_);
  // Equal or earlier times change nothing, so settled_ never moves back and the difference below
  // never goes negative.
  if (now <= settled_) return;
  for (size_t i = 0; i < counts_.size(); ++i) {
    if (!rates_[i]) continue;
    // The pulses since the last settle; the count wraps at 2^32 as the module's does.
    counts_[i] += static_cast<uint32_t>(pulsesBy(*rates_[i], now) - pulsesBy(*rates_[i], settled_));
  }
  // For example, at 2 Hz with settled_ at 1.2 s and now at 3.0 s, pulsesBy gives 6 and 2, so 4
  // pulses are added. A rate set later counts only from this time.
  settled_ = now;
}

}  // namespace varn::sim
