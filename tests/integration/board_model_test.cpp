// The board model's serial converters, clocked by hand through the
// controller SDK's register writes: a frame clocked as the board expects
// reads or sets the right value, and one clock pulse too many or too few
// reads or sets a wrong one, as it would on the board.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "morvelsdk.h"
#include "varn/sim/controller/controller_registry.h"

namespace varn::sim {
namespace {

constexpr uint32_t kDac0 = 0x1022;
constexpr uint32_t kAdc = 0x1024;
constexpr uint32_t kAdcChannel = 0x1026;
constexpr uint8_t kData = 0x01;
constexpr uint8_t kCs = 0x02;
constexpr uint8_t kClock = 0x04;
constexpr int kPattern = 0xA5C;  // 1010 0101 1100: a shift either way shows

// Table rows print by their name in failure messages.
template <typename Case>
requires requires(const Case& c) {
  std::string_view(c.name);
}
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

struct ClockingCase {
  const char* name;
  BoardModel model;
  int extraClocks;  // -1, 0 or +1 against the board's own frame
  int expected;     // what comes out
};

class ModelClocking : public ::testing::TestWithParam<ClockingCase> {
 protected:
  ModelClocking() { controller_->setBoard(board_); }

  std::shared_ptr<ExpansionBoard> board_ = std::make_shared<ExpansionBoard>(GetParam().model);
  ScopedController controller_{std::make_shared<Controller>(ControllerLine::Ce)};
};

TEST_P(ModelClocking, AdcShiftsTheCountOutAfterItsLeadInClocks) {
  const ClockingCase& c = GetParam();
  const int lead = board_->traits().adcLeadClocks + c.extraClocks;
  board_->setInputVoltage(3, board_->voltsFor(kPattern));
  _qor_outp(kAdcChannel, 3);
  const auto pulse = [] {
    _qor_outp(kAdc, kClock);
    _qor_outp(kAdc, 0);
  };
  _qor_outp(kAdc, kCs);
  _qor_outp(kAdc, 0);  // chip select falls: the conversion
  for (int i = 0; i < lead; ++i) pulse();
  int count = 0;
  for (int bit = 0; bit < 12; ++bit) {
    count = (count << 1) | (_qor_inp(kAdc) & kData);
    pulse();
  }
  _qor_outp(kAdc, kCs);
  EXPECT_EQ(count, c.expected);
  EXPECT_EQ(_qor_inp(kAdc) & kData, 0) << "the data line idles low";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Adc, ModelClocking, ::testing::Values(
    ClockingCase{"Zb302kRight", BoardModel::ZB302K, 0, kPattern},
    ClockingCase{"Zb302kOneTooMany", BoardModel::ZB302K, 1, (kPattern << 1) & 0xFFF},
    ClockingCase{"Zb302kOneTooFew", BoardModel::ZB302K, -1, kPattern >> 1},
    ClockingCase{"Zb302Right", BoardModel::ZB302, 0, kPattern},
    ClockingCase{"Zb302OneTooMany", BoardModel::ZB302, 1, (kPattern << 1) & 0xFFF},
    ClockingCase{"Zb301OneTooFew", BoardModel::ZB301, -1, kPattern >> 1}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

class ModelDac : public ModelClocking {};

TEST_P(ModelDac, DacLatchesTheFrameWhenChipSelectRises) {
  const ClockingCase& c = GetParam();
  const int frameBits = board_->traits().dacFrameBits;
  const int shift = board_->traits().dacCodeShift;
  const auto sendFrame = [&](int code, int bits) {
    const uint32_t word = static_cast<uint32_t>(code) << shift;
    _qor_outp(kDac0, kCs | kClock);
    _qor_outp(kDac0, 0);  // chip select falls
    // The frame's bits MSB first, as many as asked: a shorter frame drops its
    // last bits, a longer one clocks zeros after them.
    for (int i = 0; i < bits; ++i) {
      const int n = frameBits - 1 - i;
      const uint8_t data = n >= 0 && ((word >> n) & 1u) ? kData : 0;
      _qor_outp(kDac0, data);
      _qor_outp(kDac0, data | kClock);
      _qor_outp(kDac0, data);
    }
    _qor_outp(kDac0, kCs);  // chip select rises: the latch
  };
  sendFrame(0, frameBits);
  ASSERT_EQ(board_->dacCode(0), 0);
  sendFrame(kPattern, frameBits + c.extraClocks);
  EXPECT_EQ(board_->dacCode(0), c.expected);
  EXPECT_EQ(board_->dacFrameClocks(0), frameBits + c.extraClocks);
  EXPECT_EQ(board_->dacFrames(0), 2u);
  EXPECT_FLOAT_EQ(board_->dacVoltage(0), board_->voltsFor(c.expected));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Dac, ModelDac, ::testing::Values(
    ClockingCase{"Zb302kRight", BoardModel::ZB302K, 0, kPattern},
    ClockingCase{"Zb302kOneTooMany", BoardModel::ZB302K, 1, (kPattern << 1) & 0xFFF},
    ClockingCase{"Zb302OneTooFew", BoardModel::ZB302, -1, kPattern >> 1},
    ClockingCase{"Zb301Right", BoardModel::ZB301, 0, kPattern},
    ClockingCase{"Zb301OneTooMany", BoardModel::ZB301, 1, (kPattern << 1) & 0xFFF},
    ClockingCase{"Zb301OneTooFew", BoardModel::ZB301, -1, kPattern >> 1}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

TEST(ModelConverters, TransferCoversTheBoardsRange) {
  const ExpansionBoard zb302(BoardModel::ZB302);
  EXPECT_EQ(zb302.countFor(-10.0f), 0);
  EXPECT_EQ(zb302.countFor(10.0f), 4095);
  EXPECT_EQ(zb302.countFor(0.0f), 2048);
  EXPECT_EQ(zb302.countFor(-12.0f), 0) << "held to the range";
  EXPECT_EQ(zb302.countFor(25.0f), 4095);
  EXPECT_FLOAT_EQ(zb302.voltsFor(4095), 10.0f);
  const ExpansionBoard zb301(BoardModel::ZB301);
  EXPECT_EQ(zb301.countFor(-5.0f), 0);
  EXPECT_EQ(zb301.countFor(5.0f), 4095);
  EXPECT_FLOAT_EQ(zb301.voltsFor(0), -5.0f);
  EXPECT_EQ(zb301.dacFrames(1), 0u) << "ZB301 has one DAC";
}

}  // namespace
}  // namespace varn::sim
