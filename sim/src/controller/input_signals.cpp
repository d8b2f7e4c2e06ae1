/*
 * Models a set of digital input lines, each either held at a fixed level or driven by a square
 * wave whose edges fall at fixed nanosecond instants. Level changes and wave starts take effect at
 * the current time now_. Time only moves forward through stepTo, which may go no further than
 * nextEdge, so no wave edge is ever skipped. Each wave channel keeps an origin, a half period and
 * the index of its next edge, and scheduleNext turns that index into an absolute time.
 * ScriptedInputs uses setInput, startWave and advance to play pulse trains and step lists.
 */
#include "varn/sim/controller/input_signals.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace varn::sim {

InputSignals::InputSignals(int channels) {
  // The upper limit keeps every channel inside the uint32_t bitmasks that levels and stepTo
  // return, one bit per channel, so the shift 1u << i stays below 32.
  if (channels < 1 || channels > 32) {
    throw std::invalid_argument("InputSignals: 1 to 32 channels, not " + std::to_string(channels));
  }
  channels_.resize(static_cast<size_t>(channels));
}

void InputSignals::check(int channel) const {
  // A negative channel or one at or past channels() throws out_of_range rather than indexing
  // channels_.
  if (channel < 0 || channel >= channels()) {
    throw std::out_of_range("input channel " + std::to_string(channel) + " (the model has " +
                            std::to_string(channels()) + ")");
  }
}

InputSignals::Channel& InputSignals::at(int channel) {
  check(channel);
  return channels_[static_cast<size_t>(channel)];
}

const InputSignals::Channel& InputSignals::at(int channel) const {
  check(channel);
  return channels_[static_cast<size_t>(channel)];
}

bool InputSignals::level(int channel) const {
  return at(channel).level;
}

// Bit i is set while channel i is high: channels 0 and 2 high give 0b101, which is 5.
uint32_t InputSignals::levels() const {
  uint32_t bits = 0;
  for (size_t i = 0; i < channels_.size(); ++i) {
    if (channels_[i].level) bits |= 1u << i;
  }
  return bits;
}

// A fixed level cancels any wave on the channel, and nextTime = kNever drops it from nextEdge. The
// result tells whether the level actually flipped.
bool InputSignals::setLevel(int channel, bool level) {
  Channel& c = at(channel);
  c.wave = false;
  c.nextTime = kNever;
  const bool changed = c.level != level;
  c.level = level;
  return changed;
}

// Edge j of a wave lies at originNs + j half periods, rounded to the
// nanosecond: always the same instants, however the time is stepped.
uint64_t InputSignals::edgeTime(double originNs, double halfPeriodNs, int64_t index) {
  // Example: origin 1000, half period 333.33, index 1 gives 1333.33, stored as 1333.
  return static_cast<uint64_t>(std::llround(originNs + static_cast<double>(index) * halfPeriodNs));
}

void InputSignals::scheduleNext(Channel& channel) const {
  channel.nextTime = edgeTime(channel.originNs, channel.halfPeriodNs, channel.nextIndex);
}

bool InputSignals::startWave(int channel, double hertz, double phaseDegrees) {
  Channel& c = at(channel);
  if (!(hertz > 0 && hertz <= kMaxHertz)) {
    throw std::invalid_argument("wave frequency " + std::to_string(hertz) +
                                " Hz outside 0 to 10 MHz");
  }
  if (!(phaseDegrees >= 0 && phaseDegrees < 360)) {
    throw std::invalid_argument("wave phase " + std::to_string(phaseDegrees) +
                                " outside 0 to 360 degrees");
  }
  const double halfPeriod = 1e9 / (2 * hertz);
  // The delay is the phase as a fraction of the full period: 90 degrees at 1 kHz gives 0.25 ×
  // 1,000,000 = 250,000 ns.
  const double delay = phaseDegrees / 360 * 2 * halfPeriod;
  // The edge at or before now: edge 0 now (rising), or edge -1 (falling) or
  // -2 (rising) of a late wave.
  int64_t current = 0;
  // At 270 degrees and 1 kHz the delay is 750,000, more than the 500,000 half period. Edge -2
  // (rising) then lies 250,000 ns back, so the line is high now, and edge -1 falls 250,000 ns
  // ahead. At 90 or 180 degrees edge -1 (falling) is the latest, so the line starts low.
  if (delay > halfPeriod) {
    current = -2;
  } else if (delay > 0) {
    current = -1;
  }
  // Even edges rise and odd edges fall. In C++, -2 % 2 is 0 but -1 % 2 is -1, so negative indices
  // keep the same parity rule.
  const bool level = current % 2 == 0;
  const bool changed = c.level != level;
  c.level = level;
  c.wave = true;
  c.originNs = static_cast<double>(now_) + delay;
  c.halfPeriodNs = halfPeriod;
  // The edge after the current one is the first to fire. At 0 degrees that is edge 1, half a
  // period after now.
  c.nextIndex = current + 1;
  scheduleNext(c);
  return changed;
}

// The earliest pending edge over all wave channels, or kNever when no channel carries a wave.
uint64_t InputSignals::nextEdge() const {
  uint64_t next = kNever;
  for (const Channel& c : channels_) {
    if (c.wave && c.nextTime < next) next = c.nextTime;
  }
  return next;
}

uint32_t InputSignals::stepTo(uint64_t time) {
  // Staying within now and the next edge keeps edges from being passed over. A time equal to now
  // is accepted and only fires edges due exactly then.
  if (time < now_ || time > nextEdge()) {
    throw std::invalid_argument("InputSignals::stepTo: a time outside now to the next edge");
  }
  now_ = time;
  uint32_t changed = 0;
  for (size_t i = 0; i < channels_.size(); ++i) {
    Channel& c = channels_[i];
    // Only wave channels whose edge falls exactly at this time change. The returned mask marks the
    // channels whose level flipped.
    if (!c.wave || c.nextTime != time) continue;
    const bool level = c.nextIndex % 2 == 0;
    if (level != c.level) changed |= 1u << i;
    c.level = level;
    ++c.nextIndex;
    scheduleNext(c);
  }
  return changed;
}

// Count full pulses starting with a rising edge now, ending with the channel held low and its wave
// stopped. A zero count returns without starting a wave or moving time.
void ScriptedInputs::pulses(int channel, uint64_t count, double hertz) {
  if (count == 0) return;
  const auto start = static_cast<uint64_t>(now().count());
  startWave(channel, hertz, 0);
  // Up to just before the rising edge that would begin pulse count + 1; the
  // last falling edge lies half a period before it.
  const uint64_t end = InputSignals::edgeTime(static_cast<double>(start), 1e9 / (2 * hertz),
                                              2 * static_cast<int64_t>(count));
  // Example: 3 pulses at 1 kHz put edge 6 at start + 3 ms. Stopping 1 ns short lets the last
  // falling edge, at 2.5 ms, fire but not the rising edge 6, which setInput then cancels.
  advance(std::chrono::nanoseconds(end - start - 1));
  setInput(channel, false);
  // The final nanosecond leaves the time at exactly count full periods after the start.
  advance(std::chrono::nanoseconds(1));
}

void ScriptedInputs::play(const InputScript& script) {
  // Steps run strictly in order, so a Level or Wave step takes effect at the time reached by the
  // Advance and Pulses steps before it.
  for (const InputStep& step : script) {
    switch (step.kind) {
      case InputStep::Kind::Level:
        setInput(step.channel, step.level);
        break;
      case InputStep::Kind::Wave:
        startWave(step.channel, step.hertz, step.phaseDegrees);
        break;
      case InputStep::Kind::Pulses:
        pulses(step.channel, step.pulses, step.hertz);
        break;
      case InputStep::Kind::Advance:
        advance(step.duration);
        break;
    }
  }
}

}  // namespace varn::sim
