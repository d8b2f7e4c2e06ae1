// The three board libraries end to end against the simulated controller's
// board model: Init with good, missing and invalid calibration, a voltage set
// at an input read back in volts, a voltage written read back as the DAC's
// code and output, digital I/O, and the EEPROM test. The libraries reach the
// model through the real platform (libqorsdk, libzbboardsdk, libos_services).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <latch>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "board_library.h"
#include "morvelsdk.h"
#include "varn/sim/controller/controller_registry.h"

namespace varn::test {
namespace {

using sim::BoardModel;
using sim::Controller;
using sim::ControllerLine;
using sim::ExpansionBoard;
using sim::ScopedController;

// Table rows print by their name in failure messages.
template <typename Case>
requires requires(const Case& c) {
  std::string_view(c.name);
}
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

BoardModel modelOf(Board board) {
  switch (board) {
    case Board::ZB302K:
      return BoardModel::ZB302K;
    case Board::ZB302:
      return BoardModel::ZB302;
    case Board::ZB301:
      return BoardModel::ZB301;
  }
  return BoardModel::ZB302K;
}

// One calibration field: its byte address in the calibration block and text.
struct FieldText {
  int address;
  std::string text;
};
using Fields = std::vector<FieldText>;

// The calibration that matches the model's converters: -10 to +10 V (ZB302K,
// ZB302) or -5 to +5 V (ZB301) over counts 0 to 4095, on every record.
Fields idealCalibration(Board board) {
  std::vector<int> records;  // gain field addresses; the offset is 8 further
  std::string gain = "0.488400";
  std::string offset = "-10.0000";
  switch (board) {
    case Board::ZB302K:
      for (int record = 0; record < 14; ++record) records.push_back(16 * record);
      break;
    case Board::ZB302:
      records = {0, 32, 48};
      break;
    case Board::ZB301:
      records = {0, 16, 32};
      gain = "0.244200";
      offset = "-5.00000";
      break;
  }
  Fields fields;
  for (int at : records) {
    fields.push_back({at, gain});
    fields.push_back({at + 8, offset});
  }
  return fields;
}

Fields with(Fields fields, const Fields& changes) {
  for (const FieldText& change : changes) {
    bool replaced = false;
    for (FieldText& field : fields) {
      if (field.address == change.address) {
        field.text = change.text;
        replaced = true;
      }
    }
    if (!replaced) fields.push_back(change);
  }
  return fields;
}

// Init's result bit for a board that does not answer with its ID.
int idFlag(Board board) {
  return board == Board::ZB301 ? 0x10 : 0x80;
}

// Mounts a board of the model on a fresh CE-line controller.
class BoardBench {
 public:
  explicit BoardBench(Board board)
      : lib_(BoardLibrary::of(board)),
        model_(std::make_shared<ExpansionBoard>(modelOf(board))),
        controller_(std::make_shared<Controller>(ControllerLine::Ce)) {
    controller_->setBoard(model_);
  }

  void write(const Fields& fields) {
    for (const FieldText& field : fields) {
      model_->eeprom().load(7, field.address, {field.text.begin(), field.text.end()});
    }
  }

  const BoardLibrary& lib() const { return lib_; }
  ExpansionBoard& model() { return *model_; }
  Controller& controller() { return *controller_; }

 private:
  const BoardLibrary& lib_;
  std::shared_ptr<ExpansionBoard> model_;
  ScopedController controller_;
};

// ---- Init ----

struct InitCase {
  const char* name;
  Board board;
  bool calibrated;  // the ideal calibration first, then the changes
  Fields changes;
  uint8_t id;
  int result;
};

class BoardInit : public ::testing::TestWithParam<InitCase> {};

TEST_P(BoardInit, ReportsWhatItFound) {
  const InitCase& c = GetParam();
  BoardBench bench(c.board);
  bench.write(with(c.calibrated ? idealCalibration(c.board) : Fields{}, c.changes));
  bench.model().setId(c.id);
  EXPECT_EQ(bench.lib().init(), c.result);
  // Whatever it found, Init sets every analog output.
  for (int dac = 0; dac < bench.lib().analogOutputs(); ++dac) {
    EXPECT_EQ(bench.model().dacFrames(dac), 1u) << "DAC " << dac;
  }
  EXPECT_EQ(bench.lib().delay(), 125);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, BoardInit, ::testing::Values(
    InitCase{"Zb302kGood", Board::ZB302K, true, {}, 9, 0},
    InitCase{"Zb302kErased", Board::ZB302K, false, {}, 9, 0x03},
    InitCase{"Zb302kNoBoard", Board::ZB302K, true, {}, 0, 0x80},
    InitCase{"Zb302kType1OffsetOf10", Board::ZB302K, true, {{152, "+10.0000"}}, 9, 0x01},
    InitCase{"Zb302kOutputGainWithoutLeading0", Board::ZB302K, true, {{208, "1.000000"}}, 9, 0x02},
    InitCase{"Zb302Good", Board::ZB302, true, {}, 9, 0},
    InitCase{"Zb302Erased", Board::ZB302, false, {}, 9, 0x3F},
    InitCase{"Zb302NoBoard", Board::ZB302, false, {}, 0, 0xBF},
    InitCase{"Zb302InputGainOf10", Board::ZB302, true, {{0, "01000.00"}}, 9, 0x01},
    InitCase{"Zb302InputGainBelow10", Board::ZB302, true, {{0, "0999.999"}}, 9, 0},
    InitCase{"Zb302InputOffsetNotANumber", Board::ZB302, true, {{8, "+abcdefg"}}, 9, 0x02},
    InitCase{"Zb302Output0GainMissing", Board::ZB302, true, {{32, "        "}}, 9, 0x04},
    InitCase{"Zb302Output1OffsetOf10", Board::ZB302, true, {{56, "+10.0000"}}, 9, 0x20},
    InitCase{"Zb302Output1OffsetOfMinus10", Board::ZB302, true, {{56, "-10.0000"}}, 9, 0},
    InitCase{"Zb301Good", Board::ZB301, true, {}, 9, 0},
    InitCase{"Zb301Erased", Board::ZB301, false, {}, 9, 0x0F},
    InitCase{"Zb301NoBoard", Board::ZB301, true, {}, 0, 0x10},
    InitCase{"Zb301Mode1GainMissing", Board::ZB301, true, {{16, "x"}}, 9, 0x01},
    InitCase{"Zb301OutputGainOf0", Board::ZB301, true, {{32, "0.000000"}}, 9, 0x04},
    InitCase{"Zb301OutputOffsetMissing", Board::ZB301, true, {{40, "5.000000"}}, 9, 0x08}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

// ---- analog input ----

struct InputCase {
  const char* name;
  Board board;
  bool calibrated;
  int inputType;  // the input-type register (ZB302K)
  int channel;
  int mode;  // ZB301's input mode
  float volts;
  float expected;
  float tolerance;
};

class BoardAnalogIn : public ::testing::TestWithParam<InputCase> {};

TEST_P(BoardAnalogIn, ReadsTheVoltageAtTheInput) {
  const InputCase& c = GetParam();
  BoardBench bench(c.board);
  Fields fields = c.calibrated ? idealCalibration(c.board) : Fields{};
  // ZB302K type-1 records (8 to 11): 0 V at count 0; ZB301 mode 1: -4 V; so
  // that a read with the wrong set shows.
  if (c.board == Board::ZB302K) {
    for (int record = 8; record < 12; ++record) {
      fields = with(fields, {{16 * record + 8, "+0.00000"}});
    }
  }
  if (c.board == Board::ZB301) fields = with(fields, {{24, "-4.00000"}});
  bench.write(fields);
  bench.model().setInputType(static_cast<uint8_t>(c.inputType));
  ASSERT_EQ(bench.lib().init() & idFlag(c.board), 0);
  for (int channel = 0; channel < 8; ++channel) bench.model().setInputVoltage(channel, -1.0f);
  bench.model().setInputVoltage(c.channel, c.volts);

  const float volts = bench.lib().analogIn(c.channel, c.mode);
  EXPECT_NEAR(volts, c.expected, c.tolerance);
  EXPECT_EQ(bench.model().selectedChannel(), c.channel);
  // A second read of the same channel skips the settling wait, same value.
  EXPECT_EQ(bench.lib().analogIn(c.channel, c.mode), volts);
  EXPECT_EQ(bench.model().conversions(), 2u);
}

// Half a count of -10 to +10 V, and of -5 to +5 V, plus rounding.
constexpr float kHalfCount20 = 0.0025f;
constexpr float kHalfCount10 = 0.0013f;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, BoardAnalogIn, ::testing::Values(
    InputCase{"Zb302kChannel0", Board::ZB302K, true, 0, 0, 0, 3.3f, 3.3f, kHalfCount20},
    InputCase{"Zb302kChannel7", Board::ZB302K, true, 0, 7, 0, -9.9f, -9.9f, kHalfCount20},
    InputCase{"Zb302kTopOfTheRange", Board::ZB302K, true, 0, 3, 0, 12.0f, 10.0f, kHalfCount20},
    // Input type 1 takes the type-1 records (offset 0 here): count 2048 of 0 V.
    InputCase{"Zb302kType1Channel2", Board::ZB302K, true, 1, 2, 0, 0.0f, 2048 * 0.004884f, 1e-5f},
    InputCase{"Zb302kType2UsesType0", Board::ZB302K, true, 2, 2, 0, -4.1f, -4.1f, kHalfCount20},
    InputCase{"Zb302kUncalibratedIsNotClamped", Board::ZB302K, false, 0, 1, 0, 10.0f, 20.0f, 1e-5f},
    InputCase{"Zb302Channel4", Board::ZB302, true, 0, 4, 0, -2.5f, -2.5f, kHalfCount20},
    InputCase{"Zb302Channel6", Board::ZB302, true, 0, 6, 0, 9.0f, 9.0f, kHalfCount20},
    // The defaults read 0 to 20 V for the model's -10 to +10 V: count 2048
    // gives about 10.002 V, clamped to 10.0; count 0 gives 0.0.
    InputCase{"Zb302UncalibratedClamps", Board::ZB302, false, 0, 0, 0, 0.0f, 10.0f, 0.0f},
    InputCase{"Zb302UncalibratedBottom", Board::ZB302, false, 0, 0, 0, -10.0f, 0.0f, 0.0f},
    InputCase{"Zb301Mode0", Board::ZB301, true, 0, 1, 0, 1.25f, 1.25f, kHalfCount10},
    // Mode 1 takes the second record (offset -4 V here): 1.25 V is count 2559.
    InputCase{"Zb301Mode1", Board::ZB301, true, 0, 1, 1, 1.25f, 2559 * 0.002442f - 4.0f, 1e-5f},
    InputCase{"Zb301ClampsAt5", Board::ZB301, true, 0, 1, 1, 4.5f, 5.0f, 0.0f},
    // The defaults are the model's range exactly.
    InputCase{"Zb301Uncalibrated", Board::ZB301, false, 0, 6, 0, -4.2f, -4.2f, kHalfCount10}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

// Input type 1 has calibration records for channels 0 to 3 only. Channels 4
// to 7 have no gain and offset, which would read a plausible 0.0 V whatever
// the input: they read NaN instead, as a channel above 7 does, without a
// conversion. Channels 0 to 3 still read with the type-1 records.
TEST(BoardAnalogInType1, Zb302kChannelsWithoutCalibrationReadNaN) {
  BoardBench bench(Board::ZB302K);
  bench.write(idealCalibration(Board::ZB302K));
  bench.model().setInputType(1);
  ASSERT_EQ(bench.lib().init() & idFlag(Board::ZB302K), 0);
  for (int channel = 0; channel < 8; ++channel) bench.model().setInputVoltage(channel, 7.5f);
  for (int channel = 0; channel < 4; ++channel) {
    EXPECT_NEAR(bench.lib().analogIn(channel, 0), 7.5f, kHalfCount20) << channel;
  }
  const uint64_t conversions = bench.model().conversions();
  const int selected = bench.model().selectedChannel();
  for (int channel = 4; channel < 8; ++channel) {
    EXPECT_TRUE(std::isnan(bench.lib().analogIn(channel, 0))) << channel;
  }
  EXPECT_EQ(bench.model().conversions(), conversions) << "no conversion for a NaN";
  EXPECT_EQ(bench.model().selectedChannel(), selected) << "no channel selected";

  // The same board read as type 0 has all eight records.
  bench.model().setInputType(0);
  ASSERT_EQ(bench.lib().init() & idFlag(Board::ZB302K), 0);
  EXPECT_NEAR(bench.lib().analogIn(5, 0), 7.5f, kHalfCount20);
}

// count × gain + offset rounds twice in single precision: the product, then
// the sum. A fused multiply-add rounds once; on these counts and calibrations
// that gives the neighbouring float, so each row's reading is exact to the bit.
struct RoundingCase {
  const char* name;
  Board board;
  bool calibrated;
  int mode;  // ZB301's input mode
  int count;
  uint32_t gainBits;  // the gain and offset the library holds after Init
  float offset;
  uint32_t voltsBits;  // the reading
};

class BoardCountToVolts : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(BoardCountToVolts, RoundsTheProductThenTheSum) {
  const RoundingCase& c = GetParam();
  const float fused =
      std::fma(static_cast<float>(c.count), std::bit_cast<float>(c.gainBits), c.offset);
  ASSERT_NE(std::bit_cast<uint32_t>(fused), c.voltsBits)
      << "the row must tell one rounding from two";

  BoardBench bench(c.board);
  bench.write(c.calibrated ? idealCalibration(c.board) : Fields{});
  bench.lib().init();
  bench.model().setInputVoltage(0, bench.model().voltsFor(c.count));
  ASSERT_EQ(bench.lib().analogInHex(), c.count);
  if (c.calibrated) {
    ASSERT_EQ(std::bit_cast<uint32_t>(bench.lib().inputGain(c.mode)), c.gainBits);
    ASSERT_EQ(bench.lib().inputOffset(c.mode), c.offset);
  }
  EXPECT_EQ(std::bit_cast<uint32_t>(bench.lib().analogIn(0, c.mode)), c.voltsBits);
  if (c.board != Board::ZB302K) {
    const float volts =
        c.board == Board::ZB301
            ? bench.lib().call<float(int, int)>("AnalogInHexToFloat", c.count, c.mode)
            : bench.lib().call<float(int)>("AnalogInHexToFloat", c.count);
    EXPECT_EQ(std::bit_cast<uint32_t>(volts), c.voltsBits);
  }
}

// The ideal calibration's gain field "0.488400" is 0x3BA009F6 (ZB301's
// "0.244200" 0x3B2009F6); ZB301's default gain 10/4095 is 0x3B200A01.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, BoardCountToVolts, ::testing::Values(
    RoundingCase{"Zb302kCalibrated", Board::ZB302K, true, 0, 100, 0x3BA009F6, -10.0f, 0xC1182F84},
    RoundingCase{"Zb302Calibrated", Board::ZB302, true, 0, 251, 0x3BA009F6, -10.0f, 0xC10C62C8},
    RoundingCase{"Zb301Calibrated", Board::ZB301, true, 0, 157, 0x3B2009F6, -5.0f, 0xC093BB3C},
    RoundingCase{"Zb301Defaults", Board::ZB301, false, 1, 409, 0x3B200A01, -5.0f, 0xC0800A00}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

TEST(BoardAnalogInHex, Zb302kReadsTheSelectedChannel) {
  BoardBench bench(Board::ZB302K);
  bench.lib().init();
  bench.model().setInputVoltage(6, bench.model().voltsFor(0x5A3));
  bench.lib().selectChannel(14);  // masked to 6
  EXPECT_EQ(bench.lib().analogInHex(), 0x5A3);
}

// ---- analog output ----

struct OutputCase {
  const char* name;
  Board board;
  bool calibrated;
  Fields changes;
  int channel;
  float volts;
  int code;
};

class BoardAnalogOut : public ::testing::TestWithParam<OutputCase> {};

TEST_P(BoardAnalogOut, SetsTheDacCode) {
  const OutputCase& c = GetParam();
  BoardBench bench(c.board);
  bench.write(with(c.calibrated ? idealCalibration(c.board) : Fields{}, c.changes));
  bench.lib().init();
  bench.controller().gpio().set(86, false);
  bench.lib().analogOut(c.channel, c.volts);
  const int dac = c.board == Board::ZB301 ? 0 : c.channel;
  EXPECT_EQ(bench.model().dacCode(dac), c.code);
  EXPECT_EQ(bench.model().dacFrames(dac), 2u) << "Init's frame and this one";
  if (c.calibrated && c.changes.empty()) {
    // Calibrated to the model, the output is the voltage asked within half a
    // count, or the end of the range it lies past.
    const float low = c.board == Board::ZB301 ? -5.0f : -10.0f;
    const float wanted = std::fmin(std::fmax(c.volts, low), -low);
    EXPECT_NEAR(bench.model().dacVoltage(dac), wanted, -low / 4095.0f + 1e-5f);
  }
  EXPECT_EQ(bench.controller().gpio().get(86), c.board == Board::ZB301)
      << "ZB301 drives GPIO line 86 high after each frame";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, BoardAnalogOut, ::testing::Values(
    // Default calibration (nothing in the EEPROM).
    OutputCase{"Zb302FiveVolts", Board::ZB302, false, {}, 0, 5.0f, 1024},
    OutputCase{"Zb302BelowTheRange", Board::ZB302, false, {}, 1, -1.0f, 0},
    OutputCase{"Zb302TopOfTheRange", Board::ZB302, false, {}, 0, 20.0f, 4095},
    OutputCase{"Zb302AboveTheRangeHoldsTheTop", Board::ZB302, false, {}, 1, 21.0f, 4095},
    OutputCase{"Zb302Infinity", Board::ZB302, false, {}, 0, INFINITY, 4095},
    OutputCase{"Zb301Bottom", Board::ZB301, false, {}, 0, -5.0f, 0},
    OutputCase{"Zb301Zero", Board::ZB301, false, {}, 0, 0.0f, 2047},
    OutputCase{"Zb301Top", Board::ZB301, false, {}, 0, 5.0f, 4095},
    OutputCase{"Zb301AboveTheRangeHoldsTheTop", Board::ZB301, false, {}, 0, 5.1f, 4095},
    OutputCase{"Zb302kZeroIsLiftedToCode1", Board::ZB302K, false, {}, 0, 0.0f, 1},
    OutputCase{"Zb302kBelowTheRange", Board::ZB302K, false, {}, 1, -10.0f, 0},
    // ZB302K with an offset of -10 V and the default gain.
    OutputCase{"Zb302kOffsetBottom", Board::ZB302K, false, {{200, "-10.0000"}}, 0, -10.0f, 1},
    OutputCase{"Zb302kOffsetZero", Board::ZB302K, false, {{200, "-10.0000"}}, 0, 0.0f, 2048},
    OutputCase{"Zb302kOffsetTop", Board::ZB302K, false, {{200, "-10.0000"}}, 0, 9.99f, 4094},
    // Calibrated to the model: the output is the voltage asked.
    OutputCase{"Zb302kCalibrated", Board::ZB302K, true, {}, 1, -3.3f, 1372},
    OutputCase{"Zb302Calibrated", Board::ZB302, true, {}, 1, 2.5f, 2559},
    OutputCase{"Zb302CalibratedPastTheTop", Board::ZB302, true, {}, 0, 10.5f, 4095},
    OutputCase{"Zb301Calibrated", Board::ZB301, true, {}, 0, -1.75f, 1331}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

TEST(BoardAnalogOutGuard, ZeroOutputGainSetsNothing) {
  // ZB302 keeps a gain field of 0 (no Init bit); an output through it would
  // divide by zero, so none is sent and the DAC keeps its code.
  BoardBench bench(Board::ZB302);
  bench.write(with(idealCalibration(Board::ZB302), {{32, "0.000000"}}));
  EXPECT_EQ(bench.lib().init(), 0);
  EXPECT_EQ(bench.lib().outputGain(0), 0.0f);
  EXPECT_EQ(bench.model().dacFrames(0), 0u);
  EXPECT_EQ(bench.model().dacFrames(1), 1u);
  bench.lib().analogOut(0, 1.0f);
  EXPECT_EQ(bench.model().dacFrames(0), 0u);
}

// ---- threads ----

// Clock pulses of each DAC frame on a DAC register, from the I/O space's log:
// the rising clock edges between chip select falling and rising.
std::vector<int> framesInLog(const std::vector<sim::IoAccess>& log, uint32_t reg) {
  constexpr uint8_t kCs = 0x02;
  constexpr uint8_t kClock = 0x04;
  std::vector<int> frames;
  uint8_t lines = kCs | kClock;
  int clocks = 0;
  for (const sim::IoAccess& access : log) {
    if (access.offset != reg || access.kind != sim::IoAccess::Kind::Write) continue;
    const uint8_t next = access.value;
    if ((lines & kCs) && !(next & kCs)) clocks = 0;
    if (!(lines & kCs) && !(next & kCs) && !(lines & kClock) && (next & kClock)) ++clocks;
    if (!(lines & kCs) && (next & kCs)) frames.push_back(clocks);
    lines = next;
  }
  return frames;
}

TEST(BoardThreads, CallersOfOneLibraryNeverInterleaveFrames) {
  BoardBench bench(Board::ZB302);
  bench.write(idealCalibration(Board::ZB302));
  ASSERT_EQ(bench.lib().init(), 0);
  bench.model().setInputVoltage(2, 4.0f);
  bench.controller().io().clearLog();
  // Both writers start together; their frames (52 writes each) stay within
  // the log's 65536 accesses.
  constexpr int kCalls = 600;
  std::latch start(2);
  const auto writer = [&](float volts) {
    start.arrive_and_wait();
    for (int i = 0; i < kCalls; ++i) bench.lib().analogOut(0, volts);
  };
  std::vector<float> readings;
  std::thread up(writer, 5.0f);
  std::thread down(writer, -5.0f);
  for (int i = 0; i < 5; ++i) readings.push_back(bench.lib().analogIn(2));
  up.join();
  down.join();

  const std::vector<int> frames = framesInLog(bench.controller().io().log(), 0x1022);
  EXPECT_EQ(frames, std::vector<int>(2 * kCalls, 16)) << "every frame whole, 16 clocks";
  const int code = bench.model().dacCode(0);
  EXPECT_TRUE(code == 3071 || code == 1024) << code;
  for (const float volts : readings) EXPECT_NEAR(volts, 4.0f, kHalfCount20);
}

// ---- digital I/O ----

class BoardDigital : public ::testing::TestWithParam<Board> {};

TEST_P(BoardDigital, InputsAndOutputsReachTheBoard) {
  BoardBench bench(GetParam());
  bench.lib().writeAllDo(0);
  _qor_outp(0x1000, 0x0A);  // another program switched outputs 1 and 3 on
  bench.lib().init();
  // ZB302 and ZB301 switch the outputs off at Init; ZB302K leaves them.
  EXPECT_EQ(bench.model().outputs(), GetParam() == Board::ZB302K ? 0x0Au : 0x0u);
  EXPECT_EQ(bench.lib().readAllDo(), 0) << "the image is what the library wrote";

  bench.model().setInputs(0x5);
  EXPECT_EQ(bench.lib().readAllDi(), 0x5);
  EXPECT_EQ(bench.lib().readOneDi(2), 1);
  EXPECT_EQ(bench.lib().readOneDi(1), 0);

  bench.lib().writeOneDo(2, 1);
  bench.lib().writeOneDo(0, 1);
  EXPECT_EQ(bench.model().outputs(), 0x5u);
  bench.lib().writeAllDo(0x1F);
  EXPECT_EQ(bench.model().outputs(), 0xFu);
  EXPECT_EQ(bench.lib().readAllDo(), 0xF);
}

INSTANTIATE_TEST_SUITE_P(Boards, BoardDigital,
                         ::testing::Values(Board::ZB302K, Board::ZB302, Board::ZB301),
                         [](const auto& row) { return std::string(boardName(row.param)); });

// ---- the EEPROM test ----

TEST(BoardEepromTest, Zb301OverwritesTheCalibration) {
  BoardBench bench(Board::ZB301);
  bench.write(idealCalibration(Board::ZB301));
  ASSERT_EQ(bench.lib().init(), 0);
  bench.lib().testEeprom();
  for (int block = 0; block < 8; ++block) {
    EXPECT_EQ(bench.model().eeprom().block(block), std::vector<uint8_t>(256, 0x42)) << block;
  }
  EXPECT_TRUE(bench.model().eeprom().writeProtected());
  EXPECT_EQ(bench.lib().init(), 0x0F) << "every record now fails its first-character test";
  bench.model().setId(0);
  EXPECT_EQ(bench.lib().init(), 0x1F);
}

TEST(BoardEepromTest, Zb302ChangesNothing) {
  BoardBench bench(Board::ZB302);
  bench.write(idealCalibration(Board::ZB302));
  ASSERT_EQ(bench.lib().init(), 0);
  const auto before = bench.model().eeprom().block(7);
  bench.lib().testEeprom();
  EXPECT_EQ(bench.model().eeprom().block(7), before);
  EXPECT_EQ(bench.model().eeprom().writeCount(), 0u);
  EXPECT_EQ(bench.lib().init(), 0);
}

}  // namespace
}  // namespace varn::test
