// Input behaviours over plant time: each formula at known times, the models
// following them on a line whose clock the test holds, and outputs wired to
// inputs. No wall clock: every time here is one the test sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <set>
#include <string>

#include "varn/sim/hart/hart_module.h"
#include "varn/sim/line/behaviour.h"
#include "varn/sim/line/modules.h"
#include "varn/sim/plant/plant.h"

namespace varn::sim {
namespace {

using namespace std::chrono_literals;

// Names each parameterised row after its name field; gtest accepts only letters, digits and
// underscores there, which every row name keeps to.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& row) {
  return row.param.name;
}

// ---- the formulas ----

struct AnalogCase {
  const char* name;
  AnalogBehaviour behaviour;
  PlantTime t;
  double expected;
};

class SimAnalogBehaviour : public ::testing::TestWithParam<AnalogCase> {};

TEST_P(SimAnalogBehaviour, TakesTheFormulasValue) {
  const AnalogCase& c = GetParam();
  // valueAt depends only on the behaviour and the time it is given, so no clock is needed; 1e-9
  // leaves room for rounding alone.
  EXPECT_NEAR(valueAt(c.behaviour, c.t), c.expected, 1e-9);
}

// Offset 10, amplitude 5, a 4 s period and a phase of 0 degrees. By the rows the value is 10 + 5
// sin(2πt/4s + phase), so 3 s gives 5, and 4001 s, a thousand periods on, gives 15.
const SineWave kSine{10.0, 5.0, 4s, 0.0};
// Climbs from 0 to 100 over each 10 s and starts over: 2.5 s gives 25, 10 s less 1 ms gives 99.99,
// and 10 s gives 0 again.
const Ramp kRampUp{0.0, 100.0, 10s};

INSTANTIATE_TEST_SUITE_P(
    Formulas, SimAnalogBehaviour,
    ::testing::Values(
        AnalogCase{"SineStartsAtItsOffset", kSine, 0s, 10.0},
        AnalogCase{"SinePeaksAtAQuarterPeriod", kSine, 1s, 15.0},
        AnalogCase{"SineTroughAtThreeQuarters", kSine, 3s, 5.0},
        AnalogCase{"SineAtAnEighth", kSine, 500ms, 10.0 + 5.0 * std::numbers::sqrt2 / 2.0},
        AnalogCase{"SineAfterAThousandPeriods", kSine, 4001s, 15.0},
        AnalogCase{"SinePhaseShiftsTheStart", SineWave{10.0, 5.0, 4s, 90.0}, 0s, 15.0},
        AnalogCase{"RampStartsAtFrom", kRampUp, 0s, 0.0},
        AnalogCase{"RampAQuarterUp", kRampUp, 2500ms, 25.0},
        AnalogCase{"RampJustBeforeItsEnd", kRampUp, 10s - 1ms, 99.99},
        AnalogCase{"RampBeginsAgainAfterAPeriod", kRampUp, 10s, 0.0},
        AnalogCase{"RampDownwards", Ramp{100.0, 0.0, 10s}, 2500ms, 75.0},
        AnalogCase{"StepHoldsFromBeforeItsTime", Step{1.0, 2.0, 5s}, 5s - 1ns, 1.0},
        AnalogCase{"StepTakesToAtItsTime", Step{1.0, 2.0, 5s}, 5s, 2.0},
        AnalogCase{"StepAtZeroIsToFromTheStart", Step{1.0, 2.0, 0s}, 0s, 2.0}),
    caseName<AnalogCase>);

// Step k covers k·100 ms up to (k+1)·100 ms and holds drawnPoint(20, 2, 7, k) throughout. So its
// start and 99 ms into it read the same value, within 20 ± 2.
TEST(SimBehaviour, NoiseHoldsEachDrawForItsStepWithinItsBounds) {
  const BoundedNoise noise{20.0, 2.0, 100ms, 7};
  std::set<double> draws;
  double lowest = 1e9;
  double highest = -1e9;
  for (int k = 0; k < 1000; ++k) {
    const PlantTime stepStart = k * PlantTime(100ms);
    const double value = valueAt(noise, stepStart);
    EXPECT_EQ(valueAt(noise, stepStart + 99ms), value) << "step " << k;
    EXPECT_EQ(value, drawnPoint(20.0, 2.0, 7, k));
    ASSERT_GE(value, 18.0);
    ASSERT_LE(value, 22.0);
    draws.insert(value);
    lowest = std::min(lowest, value);
    highest = std::max(highest, value);
  }
  // More than 990 distinct values in 1000 steps, with extremes within 0.2 of each bound, show the
  // draws neither repeat nor bunch at the centre.
  EXPECT_GT(draws.size(), 990u) << "neighbouring steps draw unrelated values";
  EXPECT_LT(lowest, 18.2) << "the draws span the band";
  EXPECT_GT(highest, 21.8);
  // The fourth field is the seed: 8 instead of 7 draws another value at step 0.
  EXPECT_NE(valueAt(BoundedNoise{20.0, 2.0, 100ms, 8}, 0s), valueAt(noise, 0s))
      << "another seed, another sequence";
}

// Drift passes drawnPoint(50, 10, 3, k) at each whole second, and halfway through a period it sits
// on the mean of the two points, as a half-cosine does.
TEST(SimBehaviour, DriftPassesItsDrawnPointsWithoutJumps) {
  const Drift drift{50.0, 10.0, 1s, 3};
  for (int k = 0; k < 20; ++k) {
    const PlantTime at = k * PlantTime(1s);
    const double from = drawnPoint(50.0, 10.0, 3, k);
    const double to = drawnPoint(50.0, 10.0, 3, k + 1);
    EXPECT_NEAR(valueAt(drift, at), from, 1e-9) << "period " << k;
    EXPECT_NEAR(valueAt(drift, at + 500ms), (from + to) / 2.0, 1e-9) << "period " << k;
  }
  // The half-cosine between two points 20 apart at most climbs 20 * pi / 2
  // per period at its steepest: about 0.0314 a millisecond.
  double previous = valueAt(drift, 0s);
  // Twenty thousand 1 ms samples stay within 40 to 60 and never move more than 0.0315, just above
  // the steepest 0.0314, so nothing jumps where periods meet.
  for (int ms = 1; ms <= 20'000; ++ms) {
    const double value = valueAt(drift, std::chrono::milliseconds(ms));
    ASSERT_GE(value, 40.0);
    ASSERT_LE(value, 60.0);
    ASSERT_LT(std::fabs(value - previous), 0.0315) << "at " << ms << " ms";
    previous = value;
  }
}

// A digital row: the level at t and the rising edges counted from 0 up to and including t.
struct DigitalCase {
  const char* name;
  DigitalBehaviour behaviour;
  PlantTime t;
  bool level;
  uint64_t risingEdges;
};

class SimDigitalBehaviour : public ::testing::TestWithParam<DigitalCase> {};

TEST_P(SimDigitalBehaviour, LevelAndRisingEdgesByThen) {
  const DigitalCase& c = GetParam();
  EXPECT_EQ(levelAt(c.behaviour, c.t), c.level);
  EXPECT_EQ(risingEdges(c.behaviour, c.t), c.risingEdges);
}

// High for the first 250 ms of each 1 s period; every period after the first opens with a rising
// edge, so 2.5 s has seen two.
const SquareWave kQuarterDuty{1s, 250ms};
// Each character is one 100 ms step, repeating every 400 ms: at 1 s the step is 10, index 2, a
// '1'.
const BitPattern k0110{"0110", 100ms};

INSTANTIATE_TEST_SUITE_P(
    Formulas, SimDigitalBehaviour,
    ::testing::Values(
        // The start is where the input begins, not an edge.
        DigitalCase{"SquareStartsHigh", kQuarterDuty, 0s, true, 0},
        DigitalCase{"SquareHighToTheEndOfItsDuty", kQuarterDuty, 250ms - 1ns, true, 0},
        DigitalCase{"SquareLowAfterItsDuty", kQuarterDuty, 250ms, false, 0},
        DigitalCase{"SquareRisesAtEachPeriod", kQuarterDuty, 1s, true, 1},
        DigitalCase{"SquareCountsEveryPeriodBetween", kQuarterDuty, 2500ms, false, 2},
        DigitalCase{"PatternStartsWithItsFirstBit", k0110, 0s, false, 0},
        DigitalCase{"PatternRisesIntoASetBit", k0110, 100ms, true, 1},
        DigitalCase{"PatternFallsOnAClearBit", k0110, 350ms, false, 1},
        // Rises into steps 1, 5 and 9; the wrap from the last 0 to the first 0 is none.
        DigitalCase{"PatternRepeats", k0110, 1s, true, 3},
        DigitalCase{"PatternWrapRises", BitPattern{"10", 1ms}, 1s, true, 500},
        DigitalCase{"PatternOfOnesNeverRises", BitPattern{"1", 10ms}, 10s, true, 0}),
    caseName<DigitalCase>);

// Pulses fall at k/hertz for k from 1, so 10 Hz has 2 just before 300 ms and 3 at it, and none at
// 0.
TEST(SimBehaviour, CountRatePulsesAtWholeMultiplesOfItsPeriod) {
  EXPECT_EQ(pulsesBy(CountRate{10.0}, 0s), 0u);
  EXPECT_EQ(pulsesBy(CountRate{10.0}, 300ms - 1ns), 2u);
  EXPECT_EQ(pulsesBy(CountRate{10.0}, 300ms), 3u);
  EXPECT_EQ(pulsesBy(CountRate{0.5}, 4s), 2u);
  // 1e7 Hz for 3600 s is 3.6e10 pulses, beyond 32 bits, so pulsesBy returns a wider count.
  EXPECT_EQ(pulsesBy(CountRate{1e7}, 1h), 36'000'000'000u);
}

// ---- the models on a line with a held clock ----

constexpr const char* kLivePlant = R"(
[[remote.module]]
address = 1
kind = "dio"
inputs = 4
outputs = 4
di = [{ kind = "square", period_ms = 100 }, 1, 0, 0]
di_counts = [5]

[[remote.module]]
address = 2
kind = "ai"
channels = 3
values = [{ kind = "sine", offset = 10, amplitude = 5, period_ms = 4000 },
          { kind = "step", from = 1, to = 2, at_ms = 500 }]

[[remote.module]]
address = 3
kind = "ao"
channels = 2
values = [0, 1.5]

[[remote.module]]
address = 4
kind = "counter"
channels = 2
counts = [{ kind = "rate", hertz = 4, start = 100 }, { kind = "rate", hertz = 1, start = 4294967295 }]

[[remote.module]]
address = 5
kind = "th"
celsius = { kind = "ramp", from = 20, to = 30, period_ms = 10000 }
humidity = { kind = "drift", center = 50, amplitude = 10, period_ms = 1000 }

[[remote.module]]
address = 8
kind = "hart"
devices = [
  { channel = 0, loop_current = { kind = "ramp", from = 4, to = 20, period_ms = 16000 }, range = [0, 200] },
  { channel = 1, polling_address = 1, loop_current = 9.5, variables = [33.0] },
]

[[remote.wire]]
from = 1
output = 3
to = 1
input = 3

[[remote.wire]]
from = 3
output = 1
to = 2
input = 2
)";

// Each test gets its own plant parsed from kLivePlant, so clocks, counts and written outputs never
// carry between tests.
class SimLivePlant : public ::testing::Test {
 protected:
  // Holds the plant's clock at t and brings every module to it.
  void at(PlantTime t) {
    line.clock().hold(t);
    // The accessors below are read after settle, which brings every module to the held time; a
    // command instead advances its module itself.
    line.settle();
  }

  // plant is declared before line, so it is built first and line can bind to its remote module
  // line.
  Plant plant = parsePlantText(kLivePlant, "live.toml");
  ModuleLine& line = plant.remote;
};

TEST_F(SimLivePlant, InputsReadTheirFormulaAtTheHeldTime) {
  auto& ai = line.module<AnalogInputModule>(2);
  auto& th = line.module<TemperatureHumidityModule>(5);
  auto& hart = line.module<HartModule>(8);

  // At 0 the sine sits at its offset 10, the step due at 500 ms still reads 1, and the ramp reads
  // its start, 20.
  at(0s);
  EXPECT_FLOAT_EQ(ai.value(0), 10.0f);
  EXPECT_FLOAT_EQ(ai.value(1), 1.0f);
  EXPECT_FLOAT_EQ(th.celsius(), 20.0f);

  // At 1 s the sine peaks at 15, the step has passed, and the 20 to 30 ramp over 10 s has climbed
  // 1.
  at(1s);
  EXPECT_FLOAT_EQ(ai.value(0), 15.0f);
  EXPECT_FLOAT_EQ(ai.value(1), 2.0f);
  EXPECT_FLOAT_EQ(th.celsius(), 21.0f);
  const float humidityAt1s = th.humidity();
  EXPECT_GE(humidityAt1s, 40.0f);
  EXPECT_LE(humidityAt1s, 60.0f);

  // A quarter of the way up the ramp: 8 mA, a quarter of the 0 to 200 range.
  at(4s);
  EXPECT_FLOAT_EQ(hart.value(0), 8.0f);
  const std::optional<HartFieldDevice> device = hart.device(0);
  ASSERT_TRUE(device.has_value());
  EXPECT_FLOAT_EQ(device->loopCurrent, 8.0f);
  // The loop ramps 4 to 20 mA over 16 s, and percent is (loop − 4)/16, which drives the primary
  // variable across the range.
  EXPECT_FLOAT_EQ(device->primaryVariable(), 50.0f);
  EXPECT_FLOAT_EQ(device->percent(), 25.0f);
  // A device without a range keeps its constant loop current and variables.
  EXPECT_FLOAT_EQ(hart.device(1)->loopCurrent, 9.5f);
  EXPECT_FLOAT_EQ(hart.device(1)->primaryVariable(), 33.0f);

  // Going back to 1 s gives the same humidity: the drift is a function of the time.
  at(1s);
  EXPECT_EQ(th.humidity(), humidityAt1s) << "the same time gives the same value";
}

TEST_F(SimLivePlant, CommandsAnswerWithTheValuesOfTheirTime) {
  // No settle of its own: the command brings the module to the clock's time.
  line.clock().hold(1s);
  // Channel 2 reads 1.5, the value of output 1 of AO module 3 wired to it.
  EXPECT_EQ(line.handleLine("#02AI"), ">N+15.0000+2.0000+1.5000\r");
  // Bit 0 is the square and bit 1 the constant 1, hence 0x03.
  EXPECT_EQ(line.handleLine("$01DI"), "!0100000003\r") << "square high at 1 s, input 1 set";
  line.clock().hold(1050ms);
  EXPECT_EQ(line.handleLine("$01DI"), "!0100000002\r") << "square low at 1.05 s";
  // The counter starts at 100 and pulses every 250 ms: 250, 500, 750 and 1000 ms give 104.
  EXPECT_EQ(line.handleLine("#04CN00"), ">0000000104\r") << "100 + 4 Hz for 1.05 s";
}

TEST_F(SimLivePlant, CountersCountWhatHappenedBetweenCommands) {
  auto& dio = line.module<DigitalIoModule>(1);
  auto& counter = line.module<CounterModule>(4);

  at(1050ms);
  // Rising edges at 100 ms, 200 ms, ... 1000 ms on top of the preset 5.
  EXPECT_EQ(dio.diCount(0), 15u);
  EXPECT_EQ(counter.count(0), 104u);
  // Counter 1 is preset to 4294967295, the top of 32 bits, so its pulse at 1 s wraps it to 0.
  EXPECT_EQ(counter.count(1), 0u) << "4294967295 and one pulse wraps";

  // Going back adds no edges or pulses, and the counts already reached stay.
  at(500ms);  // a time before the last counts nothing
  EXPECT_EQ(dio.diCount(0), 15u);
  EXPECT_EQ(counter.count(0), 104u);

  // From 1050 ms to 2 s, ten square edges (1100 to 2000 ms) make 25, four pulses (1250 to 2000 ms)
  // make 108, and counter 1's pulse at 2 s makes 1.
  at(2s);
  EXPECT_EQ(dio.diCount(0), 25u);
  EXPECT_EQ(counter.count(0), 108u);
  EXPECT_EQ(counter.count(1), 1u);

  // A cleared counter counts on from 0.
  EXPECT_EQ(line.handleLine("$04CL00"), "!04\r");
  line.clock().hold(2500ms);
  // After the clear at 2 s, pulses at 2250 and 2500 ms give 2; the one at 2 s was counted before
  // the clear.
  EXPECT_EQ(line.handleLine("#04CN00"), ">0000000002\r");
}

TEST_F(SimLivePlant, WrittenOutputsReachTheirWiredInputs) {
  auto& dio = line.module<DigitalIoModule>(1);
  auto& ai = line.module<AnalogInputModule>(2);
  line.clock().hold(25ms);  // square high

  // At load the wired AI took the AO's value, as at power-up.
  EXPECT_FLOAT_EQ(ai.value(2), 1.5f);

  EXPECT_EQ(line.handleLine("#01DO031"), ">\r");
  // Bits 0, 1 and the wired 3 give 0x0B.
  EXPECT_EQ(line.handleLine("$01DI"), "!010000000B\r") << "output 3 drives input 3";
  // The count of input 3 holds the edge the wired output caused when it went on.
  EXPECT_EQ(line.handleLine("#01DC03"), ">0000000001\r") << "the wired input's rising edge";
  EXPECT_EQ(line.handleLine("#01DO030"), ">\r");
  EXPECT_EQ(line.handleLine("$01DI"), "!0100000003\r");
  EXPECT_EQ(dio.diCount(3), 1u) << "a falling edge counts nothing";

  // The AO write reaches AI channel 2 at once, without a settle.
  EXPECT_EQ(line.handleLine("#03AO01-2.2500"), ">\r");
  EXPECT_FLOAT_EQ(ai.value(2), -2.25f);
  // At 25 ms the sine reads 10 + 5 sin(2π · 0.025/4) ≈ 10.1963, and the step, due at 500 ms, is
  // still 1.
  EXPECT_EQ(line.handleLine("#02AI"), ">N+10.1963+1.0000-2.2500\r");
}

// Each refused wire must throw std::invalid_argument whose message contains the reason, and must
// add nothing to the line.
TEST(SimLiveLine, WiresAreRefusedWithTheirReason) {
  ModuleLine line;
  line.add<DigitalIoModule>(0x01, 4, 4);
  auto& driven = line.add<DigitalIoModule>(0x02, 4, 0);
  line.add<AnalogOutputModule>(0x03, 2);
  line.add<AnalogInputModule>(0x04, 2);
  line.add<CounterModule>(0x05, 2);
  driven.setBehaviour(1, SquareWave{1s, 500ms});
  // The one accepted wire: output 0 of module 01 now drives input 0 of module 02, which the last
  // refusal relies on.
  line.addWire({0x01, 0, 0x02, 0});

  const auto refused = [&](const Wire& wire, const std::string& reason) {
    try {
      line.addWire(wire);
      ADD_FAILURE() << "accepted, expected: " << reason;
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
    }
  };
  refused({0x09, 0, 0x02, 2}, "no module 09");
  refused({0x01, 0, 0x04, 0}, "a digital output drives a digital input");
  refused({0x03, 0, 0x02, 2}, "an analog output drives an analog input");
  refused({0x05, 0, 0x04, 0}, "which has no outputs to wire");
  // Outputs and inputs count from 0, so module 01 has outputs 0 to 3 and module 03 has outputs 0
  // and 1.
  refused({0x01, 4, 0x02, 2}, "output 4 of module 01 does not exist");
  refused({0x01, 1, 0x02, 4}, "input 4 of module 02 does not exist");
  refused({0x03, 2, 0x04, 0}, "output 2 of module 03 does not exist");
  // Input 1 was given a square wave, so no wire may drive it as well.
  refused({0x01, 1, 0x02, 1}, "input 1 of module 02 follows a behaviour");
  refused({0x01, 2, 0x02, 0}, "input 0 of module 02 is driven by output 0 of module 01 already");
  // The refusals left the list as it was, with only the first wire.
  EXPECT_EQ(line.wires().size(), 1u);
}

// The demo plant that varn-host polls in the README's first command: its
// inputs move, and the outputs its host files write come back as inputs.
TEST(SimDemoPlant, InputsMoveAndWrittenOutputsComeBack) {
  Plant plant = loadPlantFile(VARN_DEMO_PLANT);
  ModuleLine& line = plant.remote;

  line.clock().hold(250ms);
  const auto analogEarly = line.handleLine("#02AI");
  // 0xA7 is bits 0, 1, 2, 5 and 7; once the square goes low, bit 1 drops and 0xA5 remains.
  EXPECT_EQ(line.handleLine("$01DI"), "!01000000A7\r") << "inputs 0, 2, 5, 7 and the square on 1";
  line.clock().hold(750ms);
  EXPECT_NE(line.handleLine("#02AI"), analogEarly);
  EXPECT_EQ(line.handleLine("$01DI"), "!01000000A5\r") << "the square wave is off";

  // The writes of examples/host-*.toml.
  EXPECT_EQ(line.handleLine("#01DO041"), ">\r");
  // 0xAD is 0xA5 with bit 3 added.
  EXPECT_EQ(line.handleLine("$01DI"), "!01000000AD\r") << "output 4 drives input 3";
  EXPECT_EQ(line.handleLine("#03AO01+4.5000"), ">\r");
  // The reply is not checked; the command runs before channel 3 is read directly.
  line.handleLine("#02AI");
  EXPECT_FLOAT_EQ(line.module<AnalogInputModule>(0x02).value(3), 4.5f) << "ao1 drives ai3";

  line.clock().hold(2s);
  EXPECT_EQ(line.handleLine("#04CN01"), ">0000100200\r") << "100000 and 100 a second";
  // Edges at 200, 400, up to 2000 ms are ten, on top of the preset 7.
  EXPECT_EQ(line.handleLine("#05DC00"), ">0000000017\r") << "7 and a rising edge every 200 ms";
  // The HART module has had no command, so settle brings it to 2 s before device(0) is read.
  line.settle();
  // The transmitter's loop at the top of its sine: 16 mA, 75 % of 0 to 100 degrees.
  const std::optional<HartFieldDevice> transmitter = line.module<HartModule>(0x08).device(0);
  ASSERT_TRUE(transmitter.has_value());
  // (16 − 4)/16 is 75 %, so the 0 to 100 degree range reads 75.
  EXPECT_FLOAT_EQ(transmitter->loopCurrent, 16.0f);
  EXPECT_FLOAT_EQ(transmitter->primaryVariable(), 75.0f);
}

}  // namespace
}  // namespace varn::sim
