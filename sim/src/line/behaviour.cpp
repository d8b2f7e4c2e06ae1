#include "varn/sim/line/behaviour.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varn::sim {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Spelled out for compilers without aggregate deduction (clang before 17).
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// How far t is into its period, in whole nanoseconds: a whole number of
// periods is exactly 0.
int64_t intoPeriod(PlantTime t, PlantTime period) {
  const int64_t into = t.count() % period.count();
  return into < 0 ? into + period.count() : into;
}

// Where t falls in its period, 0 to below 1.
double phaseOf(PlantTime t, PlantTime period) {
  return static_cast<double>(intoPeriod(t, period)) / static_cast<double>(period.count());
}

// Whole periods (steps) up to t; negative before the start.
int64_t periodsBy(PlantTime t, PlantTime period) {
  const int64_t whole = t.count() / period.count();
  return (t.count() < 0 && t.count() % period.count() != 0) ? whole - 1 : whole;
}

// A 64-bit mix (splitmix64's finaliser): neighbouring steps give unrelated draws.
uint64_t mixed(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

bool bitHigh(const BitPattern& pattern, int64_t step) {
  const auto n = static_cast<int64_t>(pattern.bits.size());
  return pattern.bits[static_cast<size_t>(((step % n) + n) % n)] == '1';
}

// Rising edges at the step boundaries 1 to k of a pattern.
uint64_t patternRises(const BitPattern& pattern, int64_t k) {
  const auto n = static_cast<int64_t>(pattern.bits.size());
  if (k <= 0 || n == 0) return 0;
  // The boundary into step j rises when step j - 1 is low and step j high.
  const auto risesIn = [&](int64_t steps) {
    uint64_t rises = 0;
    for (int64_t j = 1; j <= steps; ++j) rises += !bitHigh(pattern, j - 1) && bitHigh(pattern, j);
    return rises;
  };
  return static_cast<uint64_t>(k / n) * risesIn(n) + risesIn(k % n);
}

}  // namespace

double drawnPoint(double center, double amplitude, uint32_t seed, int64_t k) {
  const uint64_t bits = mixed((uint64_t{seed} << 32) ^ static_cast<uint64_t>(k));
  const double unit = static_cast<double>(bits >> 11) * 0x1.0p-53;  // 0 to below 1
  return center + amplitude * (2.0 * unit - 1.0);
}

double valueAt(const AnalogBehaviour& behaviour, PlantTime t) {
  return std::visit(
      Overloaded{
          [t](const SineWave& wave) {
            const double turns = phaseOf(t, wave.period) + wave.phaseDegrees / 360.0;
            return wave.offset + wave.amplitude * std::sin(2.0 * std::numbers::pi * turns);
          },
          [t](const Ramp& ramp) {
            return ramp.from + (ramp.to - ramp.from) * phaseOf(t, ramp.period);
          },
          [t](const Step& step) { return t < step.at ? step.from : step.to; },
          [t](const BoundedNoise& noise) {
            return drawnPoint(noise.center, noise.amplitude, noise.seed, periodsBy(t, noise.step));
          },
          [t](const Drift& drift) {
            const int64_t k = periodsBy(t, drift.period);
            const double from = drawnPoint(drift.center, drift.amplitude, drift.seed, k);
            const double to = drawnPoint(drift.center, drift.amplitude, drift.seed, k + 1);
            const double eased =
                (1.0 - std::cos(std::numbers::pi * phaseOf(t, drift.period))) / 2.0;
            return from + (to - from) * eased;
          },
      },
      behaviour);
}

double largestMagnitude(const AnalogBehaviour& behaviour) {
  return std::visit(
      Overloaded{
          [](const SineWave& wave) { return std::fabs(wave.offset) + std::fabs(wave.amplitude); },
          [](const Ramp& ramp) { return std::max(std::fabs(ramp.from), std::fabs(ramp.to)); },
          [](const Step& step) { return std::max(std::fabs(step.from), std::fabs(step.to)); },
          [](const BoundedNoise& noise) {
            return std::fabs(noise.center) + std::fabs(noise.amplitude);
          },
          [](const Drift& drift) { return std::fabs(drift.center) + std::fabs(drift.amplitude); },
      },
      behaviour);
}

bool levelAt(const DigitalBehaviour& behaviour, PlantTime t) {
  return std::visit(
      Overloaded{
          [t](const SquareWave& wave) { return intoPeriod(t, wave.period) < wave.high.count(); },
          [t](const BitPattern& pattern) {
            return !pattern.bits.empty() && bitHigh(pattern, periodsBy(t, pattern.step));
          },
      },
      behaviour);
}

uint64_t risingEdges(const DigitalBehaviour& behaviour, PlantTime t) {
  if (t.count() <= 0) return 0;
  return std::visit(Overloaded{
                        [t](const SquareWave& wave) {
                          return static_cast<uint64_t>(t.count() / wave.period.count());
                        },
                        [t](const BitPattern& pattern) {
                          return patternRises(pattern, t.count() / pattern.step.count());
                        },
                    },
                    behaviour);
}

uint64_t pulsesBy(const CountRate& rate, PlantTime t) {
  if (t.count() <= 0) return 0;
  // Nanoseconds times hertz first: for a whole rate the product is exact, so
  // the count steps exactly at k / hertz.
  return static_cast<uint64_t>(std::floor(static_cast<double>(t.count()) * rate.hertz / 1e9));
}

}  // namespace varn::sim
