// Input behaviours over plant time (docs/plant-file.md, "Behaviours"): what an
// input of a simulated module reads at time t since the plant started. Each is
// a pure function of t, so the same time always gives the same value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "varn/sim/export.h"
#include "varn/sim/line/plant_clock.h"

namespace varn::sim {

// ---- analog inputs (AI channels, HART loops, temperature and humidity) ----

// offset + amplitude * sin(2 pi (t / period + phase / 360)).
struct SineWave {
  double offset = 0.0;
  double amplitude = 0.0;
  PlantTime period{};
  double phaseDegrees = 0.0;
};
// From `from` up (or down) to `to` over one period, then again from `from`.
struct Ramp {
  double from = 0.0;
  double to = 0.0;
  PlantTime period{};
};
// `from` before `at`, `to` from then on.
struct Step {
  double from = 0.0;
  double to = 0.0;
  PlantTime at{};
};
// A new value every `step`, drawn evenly from center - amplitude to
// center + amplitude and held for the step.
struct BoundedNoise {
  double center = 0.0;
  double amplitude = 0.0;
  PlantTime step{};
  uint32_t seed = 0;
};
// A slow wander within center +- amplitude: a drawn point every `period`,
// joined by smooth (half-cosine) curves.
struct Drift {
  double center = 0.0;
  double amplitude = 0.0;
  PlantTime period{};
  uint32_t seed = 0;
};
using AnalogBehaviour = std::variant<SineWave, Ramp, Step, BoundedNoise, Drift>;

VARN_SIM_API double valueAt(const AnalogBehaviour& behaviour, PlantTime t);
// The largest magnitude the behaviour ever takes.
double largestMagnitude(const AnalogBehaviour& behaviour);
// The point a noise or drift behaviour draws for step (or period) k: in
// [center - amplitude, center + amplitude].
VARN_SIM_API double drawnPoint(double center, double amplitude, uint32_t seed, int64_t k);

// ---- digital inputs ----

// High for the first `high` of every period (rising at 0, period, 2 period, ...).
struct SquareWave {
  PlantTime period{};
  PlantTime high{};
};
// One character of `bits` ('0' or '1') per step, from the first, over and over.
struct BitPattern {
  std::string bits;
  PlantTime step{};
};
using DigitalBehaviour = std::variant<SquareWave, BitPattern>;

VARN_SIM_API bool levelAt(const DigitalBehaviour& behaviour, PlantTime t);
// Rising edges in (0, t]: the level at 0 is where the input starts, not an edge.
VARN_SIM_API uint64_t risingEdges(const DigitalBehaviour& behaviour, PlantTime t);

// ---- counters ----

// Pulses at a steady rate: floor(hertz * t) of them by t.
struct CountRate {
  double hertz = 0.0;
};
VARN_SIM_API uint64_t pulsesBy(const CountRate& rate, PlantTime t);

}  // namespace varn::sim
