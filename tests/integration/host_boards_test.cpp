// The expansion-board tags through the CE driver's exports, the real board
// libraries and board SDK, to the simulated controller's board model: each
// board's digital and analog inputs read back, its outputs written. The
// x86 build has no board tags.
#include <gtest/gtest.h>
#include <host_driver.h>
#include <qor_errors.h>
#include <udrv_status.h>

#include <memory>
#include <string>
#include <vector>

#include "varn/host/driver.h"
#include "varn/sim/controller/controller_registry.h"
#include "varn/sim/plant/plant.h"

namespace varn::host {
namespace {

struct BoardRow {
  const char* model;
  const char* prefix;    // of the board's headers
  const char* aiHeader;  // with ZB301's input type
  const char* range;     // the calibration fields of -10 to +10 V or -5 to +5 V
  int outputs;
  float volts[4];  // at analog inputs 0 to 3, within the board's range
};

void PrintTo(const BoardRow& row, std::ostream* os) {
  *os << row.model;
}

const BoardRow kBoards[] = {
    {"ZB302K",
     "ZB302K",
     "ZB302KAI",
     "gain = \"0.488400\"\noffset = \"-10.0000\"",
     2,
     {1.5f, -2.25f, 7.0f, -9.5f}},
    {"ZB302",
     "ZB302",
     "ZB302AI",
     "gain = \"0.488400\"\noffset = \"-10.0000\"",
     2,
     {-0.5f, 3.75f, 9.9f, -6.0f}},
    {"ZB301",
     "ZB301",
     "ZB301AI:1",
     "gain = \"0.244200\"\noffset = \"-5.00000\"",
     1,
     {0.75f, -4.5f, 2.0f, 4.9f}},
};

// A CE-line controller with one slot and the board, calibrated to its
// converters on every input record used here and every output.
std::string plantText(const BoardRow& row) {
  std::string text = "[controller]\nline = \"ce\"\nslots = 1\n[controller.board]\nmodel = \"";
  text += std::string(row.model) + "\"\ndi = 0x6\n";
  const auto calibration = [&](const std::string& key) {
    text += "[[controller.board.calibration]]\n" + key + "\n" + row.range + "\n";
  };
  calibration("input = 0");
  if (std::string(row.model) == "ZB302K") {
    for (int record = 1; record < 4; ++record) calibration("input = " + std::to_string(record));
  }
  if (std::string(row.model) == "ZB301") calibration("input = 1");
  for (int output = 0; output < row.outputs; ++output) {
    calibration("output = " + std::to_string(output));
  }
  return text;
}

class HostBoards : public ::testing::TestWithParam<BoardRow> {
 protected:
  void SetUp() override {
    sim::Plant plant = sim::parsePlantText(plantText(GetParam()), "boards.toml");
    board_ = plant.controller->board();
    for (int channel = 0; channel < 4; ++channel) {
      board_->setInputVoltage(channel, GetParam().volts[channel]);
    }
    controller_ = std::make_unique<sim::ScopedController>(plant.controller);
    driver_ = loadDriver(VARN_DRIVER_CE, Build::Ce);
    Settings settings;
    settings.portIndex = -1;  // no remote line: the board needs none
    const OpenResult opened = driver_->open(settings);
    ASSERT_TRUE(opened.ok()) << opened.status;
  }
  void TearDown() override {
    if (driver_) driver_->close();
  }

  std::string header(const char* kind) const { return GetParam().prefix + std::string(kind); }

  std::shared_ptr<sim::ExpansionBoard> board_;
  std::unique_ptr<sim::ScopedController> controller_;
  std::unique_ptr<Driver> driver_;
};

TEST_P(HostBoards, InputsReadBackThroughTheDriver) {
  const GroupResult di = driver_->readGroup("", header("DI"), {"0:0:4:4:0", "", "", ""});
  ASSERT_TRUE(di.ok()) << di.status();
  EXPECT_EQ(di.values, (std::vector<Value>{Value::ofInteger(0), Value::ofInteger(1),
                                           Value::ofInteger(1), Value::ofInteger(0)}));

  const GroupResult ai = driver_->readGroup("", GetParam().aiHeader, {"0:0:4:0:0", "", "", ""});
  ASSERT_TRUE(ai.ok()) << ai.status();
  ASSERT_EQ(ai.values.size(), 4u);
  const double halfCount = std::string(GetParam().model) == "ZB301" ? 0.0013 : 0.0025;
  for (int channel = 0; channel < 4; ++channel) {
    EXPECT_EQ(ai.values[channel].type, UDRV_TYPE_REAL);
    EXPECT_NEAR(ai.values[channel].real, GetParam().volts[channel], halfCount) << channel;
  }
  EXPECT_EQ(board_->conversions(), 4u) << "one conversion per tag of the run";
}

TEST_P(HostBoards, OutputsReachTheBoard) {
  const int channel = GetParam().outputs - 1;
  const std::string address =
      "0:0:0:" + std::to_string(GetParam().outputs) + ":" + std::to_string(channel);
  const CallResult ao = driver_->writeItem("", header("AO"), address, Value::ofReal(2.5));
  ASSERT_TRUE(ao.ok()) << ao.status;
  // Within half a count; ZB302K lifts its codes by 3 mV on top.
  const double tolerance = std::string(GetParam().model) == "ZB302K" ? 0.0055 : 0.0025;
  EXPECT_NEAR(board_->dacVoltage(channel), 2.5, tolerance);

  const CallResult on = driver_->writeItem("", header("DO"), "0:0:0:4:3", Value::ofInteger(1));
  ASSERT_TRUE(on.ok()) << on.status;
  EXPECT_EQ(board_->outputs(), 0x8u);
  const CallResult refused = driver_->writeItem("", header("DO"), "0:0:0:4:4", Value::ofInteger(1));
  EXPECT_FALSE(refused.ok()) << "the board has four outputs";
  EXPECT_EQ(refused.status, QOR_ERR_CHANNEL_RANGE);
}

INSTANTIATE_TEST_SUITE_P(Boards, HostBoards, ::testing::ValuesIn(kBoards),
                         [](const auto& row) { return std::string(row.param.model); });

// A ZB302K whose input-type register reads 1 has calibration for channels 0
// to 3 only: the library gives NaN for channels 4 to 7, and the driver leaves
// those tags without a value, serves the rest of the run and reports them at
// the finishing call, never a plausible 0.0 V.
TEST(HostBoardsZb302kType1, ChannelsWithoutCalibrationAreLeftUnserved) {
  std::string text = plantText(kBoards[0]);
  text.replace(text.find("di = "), 0, "ai_type = 1\n");
  for (int record = 8; record < 12; ++record) {
    text += "[[controller.board.calibration]]\ninput = " + std::to_string(record) + "\n" +
            kBoards[0].range + "\n";
  }
  sim::Plant plant = sim::parsePlantText(text, "boards.toml");
  const std::shared_ptr<sim::ExpansionBoard> board = plant.controller->board();
  for (int channel = 0; channel < 8; ++channel) board->setInputVoltage(channel, 3.5f);
  sim::ScopedController controller(plant.controller);
  const auto driver = loadDriver(VARN_DRIVER_CE, Build::Ce);
  Settings settings;
  settings.portIndex = -1;
  ASSERT_TRUE(driver->open(settings).ok());

  const GroupResult ai = driver->readGroup("", "ZB302KAI", {"0:0:4:0:2", "", "", ""});
  EXPECT_TRUE(ai.start.ok()) << ai.start.status;
  EXPECT_EQ(ai.status(), UDRV_STATUS_VALUES_UNSERVED);
  ASSERT_EQ(ai.values.size(), 4u);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(ai.values[k].type, UDRV_TYPE_REAL) << "channel " << 2 + k;
    EXPECT_NEAR(ai.values[k].real, 3.5, 0.0025) << "channel " << 2 + k;
  }
  for (int k = 2; k < 4; ++k) EXPECT_FALSE(ai.values[k].present()) << "channel " << 2 + k;
  EXPECT_EQ(board->conversions(), 2u) << "channels 4 and 5 are not converted";
  driver->close();
}

TEST(HostBoardsX86, BoardTagsAreNotServed) {
  std::string text = plantText(kBoards[1]);
  text.replace(text.find("\"ce\""), 4, "\"x86\"");
  sim::Plant plant = sim::parsePlantText(text, "boards.toml");
  sim::ScopedController controller(plant.controller);
  const auto driver = loadDriver(VARN_DRIVER_X86, Build::X86);
  Settings settings;
  settings.portIndex = 0;  // no remote line
  ASSERT_TRUE(driver->open(settings).ok());
  const GroupResult ai = driver->readGroup("", "ZB302AI", {"0:0:4:0:0"});
  EXPECT_EQ(ai.status(), UDRV_STATUS_NO_DELIVERY_RULE);
  EXPECT_TRUE(driver->writeItem("", "ZB302DO", "0:0:0:4:3", Value::ofInteger(1)).ok());
  EXPECT_EQ(plant.controller->board()->outputs(), 0u);
  EXPECT_EQ(plant.controller->board()->conversions(), 0u);
  driver->close();
}

}  // namespace
}  // namespace varn::host
