// The input signals of a register-level model, on the model's own clock.
//
// A model's time moves only when a test or a plant file's script advances
// it, so what the model counts and measures is exact and the same on every
// run. Each input channel holds a level or runs a square wave (50 % duty);
// the model steps from edge to edge and handles each at its time.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "varn/sim/export.h"

namespace varn::sim {

// One step of a scripted input sequence (a plant file's "script").
struct InputStep {
  enum class Kind {
    Level,   // channel goes to level now (an edge when it changes); ends a wave
    Wave,    // channel runs a square wave of hertz from now on, phaseDegrees late
    Pulses,  // channel gives pulses periods of hertz, then stays low; time advances
    Advance  // time advances by duration
  };
  Kind kind = Kind::Advance;
  int channel = 0;
  bool level = false;
  double hertz = 0;
  double phaseDegrees = 0;
  uint64_t pulses = 0;
  std::chrono::nanoseconds duration{0};
};
using InputScript = std::vector<InputStep>;

class InputSignals;

// A model whose inputs tests and scripts drive. Its time moves only in
// advance (and pulses, which advances).
class VARN_SIM_API ScriptedInputs {
 public:
  virtual ~ScriptedInputs() = default;

  virtual std::chrono::nanoseconds now() const = 0;
  // As InputSignals: std::out_of_range for a channel the model does not
  // have, std::invalid_argument for a bad frequency or phase.
  virtual void setInput(int channel, bool level) = 0;
  virtual void startWave(int channel, double hertz, double phaseDegrees) = 0;
  // Moves the model's time on, handling every edge on the way.
  virtual void advance(std::chrono::nanoseconds duration) = 0;

  // count pulses of hertz from now on (rising now, high half a period), then
  // low; time advances by count periods.
  void pulses(int channel, uint64_t count, double hertz);
  // Runs the steps in order.
  void play(const InputScript& script);
};

class VARN_SIM_API InputSignals {
 public:
  static constexpr double kMaxHertz = 10'000'000.0;
  static constexpr uint64_t kNever = UINT64_MAX;

  // std::invalid_argument for a channel count outside 1 to 32.
  explicit InputSignals(int channels);

  int channels() const { return static_cast<int>(channels_.size()); }
  // Nanoseconds since the model started.
  uint64_t now() const { return now_; }
  bool level(int channel) const;
  // Bit n = channel n.
  uint32_t levels() const;

  // Both std::out_of_range for a channel the model does not have.
  // The level from now on; ends a wave on the channel. True when it changed.
  bool setLevel(int channel, bool level);
  // A square wave from now on; its rising edges come phaseDegrees of a period
  // after those of a wave started now with phase 0 (which rises now). Returns
  // whether the level changed now. std::invalid_argument for hertz outside
  // (0, kMaxHertz] or a phase outside [0, 360).
  bool startWave(int channel, double hertz, double phaseDegrees);

  // Time of the next wave edge, kNever when no wave runs.
  uint64_t nextEdge() const;
  // Moves the clock to time (from now to nextEdge()) and applies the edges
  // due then. Returns the channels whose level changed, bit n = channel n.
  // std::invalid_argument for a time before now or past the next edge.
  uint32_t stepTo(uint64_t time);

  // Time of edge index of a wave whose edge 0 (rising) lies at originNs.
  static uint64_t edgeTime(double originNs, double halfPeriodNs, int64_t index);

 private:
  struct Channel {
    bool level = false;
    bool wave = false;
    double originNs = 0;  // where edge 0 (a rising edge) of the wave falls
    double halfPeriodNs = 0;
    int64_t nextIndex = 0;  // even: rising, odd: falling
    uint64_t nextTime = kNever;
  };
  void scheduleNext(Channel& channel) const;
  // std::out_of_range for a channel the model does not have.
  void check(int channel) const;
  Channel& at(int channel);
  const Channel& at(int channel) const;

  std::vector<Channel> channels_;
  uint64_t now_ = 0;
};

}  // namespace varn::sim
