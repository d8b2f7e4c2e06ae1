// Plant-file sections of the controller: a good plant builds the controller
// with its slots, board and panel; every bad one fails with
// "FILE:LINE: problem".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "varn/sim/controller/library_modules.h"
#include "varn/sim/line/modules.h"
#include "varn/sim/line/multi_function_module.h"
#include "varn/sim/plant/plant.h"

namespace varn::sim {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

// Reads count consecutive bytes of one block, one byte() call each, starting at address; address +
// i is not wrapped, so the caller keeps the run inside the block.
Bytes eepromBytes(BoardEeprom& eeprom, int block, int address, int count) {
  Bytes bytes;
  for (int i = 0; i < count; ++i) bytes.push_back(eeprom.byte(block, address + i));
  return bytes;
}

// Loads the example plant file whose path VARN_CONTROLLER_PLANT gives, and checks one or more
// values from each section it fills: remote, slots, board and panel.
TEST(ControllerPlant, ExampleBuildsEverySection) {
  const Plant plant = loadPlantFile(VARN_CONTROLLER_PLANT);
  EXPECT_EQ(plant.remote.moduleCount(), 1u);
  ASSERT_TRUE(plant.controller);
  Controller& controller = *plant.controller;
  EXPECT_EQ(controller.line(), ControllerLine::Ce);
  EXPECT_EQ(controller.slotCount(), 8);

  const std::vector<std::string> names{"K630", "K620F",  "K640",      "K650",
                                       "K670", "K7502M", "SIM-DIO16", "SIM-AI"};
  // The CE line numbers its slots from 0, so slot n holds names[n]; the x86 test below numbers
  // from 1.
  for (int slot = 0; slot < 8; ++slot) {
    ASSERT_TRUE(controller.module(slot)) << slot;
    EXPECT_EQ(controller.module(slot)->name(), names[static_cast<size_t>(slot)]);
  }
  // moduleAs<T>(slot) gives the slot's module as type T; the values checked here are the ones the
  // example file sets.
  EXPECT_FLOAT_EQ(controller.moduleAs<AnalogInputSlotModule>(1).value(2), -3.75f);
  auto& counter = controller.moduleAs<CounterSlotModule>(2);
  EXPECT_EQ(counter.mode(2), CounterSlotModule::Mode::Frequency);
  EXPECT_EQ(counter.count(1), 2000u);
  EXPECT_TRUE(controller.moduleAs<QlinkSlotModule>(4).hasStation(1, 2));
  auto& mf = controller.moduleAs<PointSlotModule>(5);
  EXPECT_EQ(mf.bus(), SlotBus::Serial);
  EXPECT_EQ(mf.modelAs<MultiFunctionModule>().inputs(), 0x8001u);
  auto& dio = controller.moduleAs<PointSlotModule>(6);
  EXPECT_EQ(dio.bus(), SlotBus::Parallel);
  EXPECT_EQ(dio.modelAs<DigitalIoModule>().inputs(), 0x00FFu);
  auto& ai = controller.moduleAs<PointSlotModule>(7);
  EXPECT_EQ(ai.bus(), SlotBus::Serial);
  EXPECT_EQ(ai.modelAs<AnalogInputModule>().status(), 'N');

  const auto board = controller.board();
  ASSERT_TRUE(board);
  EXPECT_EQ(board->traits().model, BoardModel::ZB302K);
  EXPECT_EQ(board->inputs(), 0x5u);
  EXPECT_FLOAT_EQ(board->inputVoltage(2), -2.5f);
  // Block 7 holds 16-byte calibration records, each an 8-character gain field followed by an
  // 8-character offset field; record 0 here is gain "0.488400" and offset "+0.00000".
  EXPECT_EQ(eepromBytes(board->eeprom(), 7, 0, 16), bytesOf("0.488400+0.00000"));
  // The record at 16 has its gain written, and the byte after it still reads 0xFF, the value of an
  // erased EEPROM field.
  EXPECT_EQ(eepromBytes(board->eeprom(), 7, 16, 9), bytesOf("0.488400\xFF"));
  // 192 is record 12 (192 / 16), the first of the ZB302K output records, whose offset is -10 V.
  EXPECT_EQ(eepromBytes(board->eeprom(), 7, 192, 16), bytesOf("0.488400-10.0000"));

  EXPECT_TRUE(controller.panel().backlight());
  EXPECT_TRUE(controller.panel().led(0));
  EXPECT_EQ(controller.panel().frequencyHz(), 2500);
  EXPECT_EQ(controller.panel().dutyPercent(), 40);
}

// "input" and "output" name a calibration record by what it calibrates; the
// board's model says where that record lies.
TEST(ControllerPlant, CalibrationRecordsByInputAndOutput) {
  // Each model places the records differently; address / 16 gives the record number. ZB302K input
  // 11 is 176 (record 11) and output 1 is 208 (record 13), so its outputs start at record 12.
  // ZB302 outputs 0 and 1 are records 2 and 3, and ZB301 output 0 is record 2.
  struct Row {
    const char* model;
    const char* key;
    int address;  // of the record's gain field in block 7
  };
  for (const Row& row : std::vector<Row>{{"ZB302K", "input = 11", 176},
                                         {"ZB302K", "output = 1", 208},
                                         {"ZB302", "input = 0", 0},
                                         {"ZB302", "output = 0", 32},
                                         {"ZB302", "output = 1", 48},
                                         {"ZB301", "input = 1", 16},
                                         {"ZB301", "output = 0", 32}}) {
    // One calibration table keyed only by row.key, with an 8-character gain and offset, so the 16
    // bytes at the record's address must be the gain followed by the offset.
    const Plant plant =
        parsePlantText(std::string("[controller]\n[controller.board]\nmodel = \"") + row.model +
                           "\"\n[[controller.board.calibration]]\n" + row.key +
                           "\ngain = \"0.244200\"\noffset = \"-5.00000\"\n",
                       "board.toml");
    EXPECT_EQ(eepromBytes(plant.controller->board()->eeprom(), 7, row.address, 16),
              bytesOf("0.244200-5.00000"))
        << row.model << " " << row.key;
  }
}

TEST(ControllerPlant, X86LineNumbersItsSlotsFromOne) {
  // On the x86 line, slots = 3 gives three slots numbered from 1; a "registers" slot answers reads
  // with its listed bytes, and gpio_high lists the GPIO lines that start high.
  const Plant plant = parsePlantText(R"(
[controller]
line = "x86"
slots = 3
gpio_high = [86]
[[controller.slot]]
slot = 1
kind = "K660"
[[controller.slot]]
slot = 3
kind = "registers"
bytes = [0x71]
)",
                                     "x86.toml");
  ASSERT_TRUE(plant.controller);
  EXPECT_EQ(plant.controller->slotCount(), 3);
  EXPECT_EQ(plant.controller->module(1)->name(), "K660");
  EXPECT_EQ(plant.controller->module(3)->name(), "SIM-REGISTERS");
  uint8_t id = 0;
  // The first byte of slot 3's register window is the 0x71 listed in its bytes.
  plant.controller->io().read(Controller::slotBase(3), id);
  EXPECT_EQ(id, 0x71);
  EXPECT_FALSE(plant.controller->panel().fitted()) << "no panel on the x86 line";
  EXPECT_TRUE(plant.controller->gpio().get(86));
  // A plant with no [controller] section has no controller, rather than one built from defaults.
  EXPECT_FALSE(parsePlantText("[remote]\n", "none.toml").controller) << "no section, none";
}

TEST(ControllerPlant, BadControllerSectionsNameTheLineAndTheProblem) {
  struct Case {
    const char* text;
    uint32_t line;
    const char* problem;  // part of the message
  };
  // x86 accepts slots up to 7 and numbers them 1 to 7; the CE line accepts up to 8 and numbers
  // them from 0.
  const Case cases[] = {
      {"controller = 5\n", 1, "must be a table"},
      {"[controller]\nline = \"arm\"\n", 2, "unknown controller line \"arm\""},
      {"[controller]\nslots = 9\n", 2, "out of range 0 to 8"},
      {"[controller]\nline = \"x86\"\nslots = 8\n", 3, "out of range 0 to 7"},
      {"[controller]\nmodules = 1\n", 2, "unknown key \"modules\""},
      {"[controller]\n[[controller.slot]]\nslot = 8\nkind = \"K630\"\n", 3, "has no slot 8"},
      {"[controller]\nline = \"x86\"\n[[controller.slot]]\nslot = 0\nkind = \"K630\"\n", 4,
       "has no slot 0 (slots 1 to 7)"},
      {"[controller]\n[[controller.slot]]\nslot = 1\nkind = \"K630\"\n[[controller.slot]]\n"
       "slot = 1\nkind = \"K650\"\n",
       6, "slot 1 already has a module (line 3)"},
      {"[controller]\n[[controller.slot]]\nslot = 1\n", 2, "without \"kind\""},
      {"[controller]\n[[controller.slot]]\nkind = \"K630\"\n", 2, "without \"slot\""},
      {"[controller]\n[[controller.slot]]\nslot = 1\nkind = \"K999\"\n", 4,
       "unknown slot module kind \"K999\""},
      {"[controller]\n[[controller.slot]]\nslot = 1\nkind = \"K610\"\nchanels = 4\n", 5,
       "unknown key \"chanels\""},
      {"[controller]\n[[controller.slot]]\nslot = 1\nkind = \"K640\"\nmodes = [5]\n", 5,
       "out of range 0 to 4"},
      {"[controller]\n[[controller.slot]]\nslot = 1\nkind = \"K610\"\nvalues = "
       "[1,2,3,4,5,6,7,8,9]\n",
       5, "more than the 8 channels"},
      {"[controller]\n[[controller.slot]]\nslot = 1\nkind = \"dio\"\nbus = \"usb\"\n", 5,
       "unknown slot bus \"usb\""},
      {"[controller]\n[[controller.slot]]\nslot = 1\nkind = \"dio\"\nname = "
       "\"ABCDEFGHIJKLMNOPQRST\"\n",
       5, "longer than 19"},
      {"[controller]\n[[controller.slot]]\nslot = 1\nkind = \"K630\"\nbus = \"serial\"\n", 5,
       "unknown key \"bus\""},
      {"[controller]\n[[controller.slot]]\nslot = 1\nkind = \"K670\"\nstations = [{part1 = 1, "
       "part2 = 2}, {part1 = 1, part2 = 2}]\n",
       5, "duplicate QLINK station 1:2"},
      {"[controller]\n[controller.board]\nid = 9\n", 2, "without \"model\""},
      {"[controller]\n[controller.board]\nmodel = \"ZB999\"\n", 3, "unknown board model"},
      {"[controller]\n[controller.board]\nmodel = \"ZB301\"\nai = [1,2,3,4,5,6,7,8,9]\n", 4,
       "more than the 8 analog inputs"},
      {"[controller]\n[controller.board]\nmodel = \"ZB301\"\n[[controller.board.eeprom]]\n"
       "block = 8\nbytes = [1]\n",
       5, "out of range 0 to 7"},
      {"[controller]\n[controller.board]\nmodel = \"ZB301\"\n[[controller.board.eeprom]]\n"
       "block = 7\naddress = 250\nbytes = [1,2,3,4,5,6,7]\n",
       7, "run past the end of block 7"},
      {"[controller]\n[controller.board]\nmodel = \"ZB301\"\n[[controller.board.eeprom]]\n"
       "block = 7\nbytes = [1]\ntext = \"A\"\n",
       4, "exactly one of \"bytes\" and \"text\""},
      {"[controller]\n[controller.board]\nmodel = \"ZB301\"\n[[controller.board.calibration]]\n"
       "record = 0\ngain = \"0.48840\"\n",
       6, "must be 8 characters"},
      {"[controller]\n[controller.board]\nmodel = \"ZB301\"\n[[controller.board.calibration]]\n"
       "record = 16\ngain = \"0.488400\"\n",
       5, "out of range 0 to 15"},
      {"[controller]\n[controller.board]\nmodel = \"ZB302\"\n[[controller.board.calibration]]\n"
       "record = 0\noutput = 0\ngain = \"0.488400\"\n",
       4, "exactly one of \"record\", \"input\" and \"output\""},
      {"[controller]\n[controller.board]\nmodel = \"ZB302\"\n[[controller.board.calibration]]\n"
       "input = 1\ngain = \"0.488400\"\n",
       5, "out of range 0 to 0"},
      {"[controller]\n[controller.board]\nmodel = \"ZB301\"\n[[controller.board.calibration]]\n"
       "output = 1\ngain = \"0.488400\"\n",
       5, "out of range 0 to 0"},
      {"[controller]\n[controller.panel]\nfrequency = 10\n", 3, "out of range 20 to 20000"},
      {"[controller]\n[controller.panel]\nleds = [true, true, true]\n", 3, "more than the 2 LEDs"},
      {"[controller]\ngpio_high = [128]\n", 2, "out of range 0 to 127"},
  };
  // A case parses without error only if the parser accepts it, which is reported as a failure. An
  // exception other than FileError is not caught and fails the test. The problem text is matched
  // as a substring, so a case need only give the distinctive part of the message.
  for (const auto& c : cases) {
    try {
      parsePlantText(c.text, "bad.toml");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const varn::files::FileError& error) {
      EXPECT_EQ(error.file(), "bad.toml");
      EXPECT_EQ(error.line(), c.line) << error.what();
      EXPECT_NE(error.problem().find(c.problem), std::string::npos)
          << "message: " << error.what() << "\nexpected: " << c.problem;
    }
  }
}

}  // namespace
}  // namespace varn::sim
