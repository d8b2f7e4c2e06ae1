// The board SDK against the simulated controller's expansion board: start-up,
// digital I/O through the DIO register, and the EEPROM with its write
// protection.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "controller_test_support.h"
#include "qorsdk.h"
#include "varn/sim/controller/controller_registry.h"
#include "zbboardsdk.h"

namespace {

using namespace varn::sim;
using varn::test::expectFailures;
using Bytes = std::vector<uint8_t>;
using Kind = IoAccess::Kind;

// Each test gets a fresh CE-line controller with a ZB302 board fitted, because gtest builds a new
// fixture for every test.
class BoardSdk : public ::testing::Test {
 protected:
  BoardSdk() { controller_->setBoard(board_); }

  // Reads count bytes into a zero-filled buffer. A failed read is a non-fatal EXPECT, so the test
  // goes on with whatever the buffer then holds.
  Bytes readBack(int block, int address, int count) {
    Bytes bytes(static_cast<size_t>(count), 0);
    EXPECT_TRUE(ZEE_MultiRead(block, address, count, bytes.data()));
    return bytes;
  }

  // Declared before controller_, so the board exists when the constructor body fits it, and it
  // outlives the controller on teardown.
  std::shared_ptr<ExpansionBoard> board_ = std::make_shared<ExpansionBoard>(BoardModel::ZB302);
  ScopedController controller_{std::make_shared<Controller>(ControllerLine::Ce)};
};

// With a controller but no board, ZBB_Init(0) still succeeds. Board 1 is refused as an argument,
// and every call that needs the board reports no module.
TEST(BoardSdkWithoutBoard, InitSucceedsAndTheRestFails) {
  uint32_t word = 0;
  uint8_t byte = 0;
  ScopedController controller(std::make_shared<Controller>(ControllerLine::Ce));
  EXPECT_TRUE(ZBB_Init(0));
  expectFailures({
      {"board 1", [] { return ZBB_Init(1); }, QOR_ERR_ARGUMENT},
      {"DI", [&] { return ZBB_ReadDI(4, &word); }, QOR_ERR_NO_MODULE},
      {"DO", [] { return ZBB_WriteDOBit(4, 0, 1); }, QOR_ERR_NO_MODULE},
      {"EEPROM set-up", [] { return ZEE_Init(11, 87, 17, 1); }, QOR_ERR_NO_MODULE},
      {"EEPROM read", [&] { return ZEE_MultiRead(7, 0, 1, &byte); }, QOR_ERR_NO_MODULE},
  });
  // ZEE_RandomRead returns the byte itself, so it signals failure with -1 and leaves the reason in
  // qor_GetLastError.
  EXPECT_EQ(ZEE_RandomRead(0, 0), -1);
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_NO_MODULE);
}

// With no controller set, even ZBB_Init(0), whose argument is valid, fails with no controller.
TEST(BoardSdkWithoutController, EveryCallFailsWithNoController) {
  uint32_t word = 0;
  uint8_t byte = 0;
  ScopedController controller(nullptr);
  expectFailures({
      {"start-up", [] { return ZBB_Init(0); }, QOR_ERR_NO_CONTROLLER},
      {"DI", [&] { return ZBB_ReadDI(4, &word); }, QOR_ERR_NO_CONTROLLER},
      {"DO", [] { return ZBB_WriteDOBit(4, 0, 1); }, QOR_ERR_NO_CONTROLLER},
      {"EEPROM set-up", [] { return ZEE_Init(11, 87, 17, 1); }, QOR_ERR_NO_CONTROLLER},
      {"EEPROM read", [&] { return ZEE_MultiRead(7, 0, 1, &byte); }, QOR_ERR_NO_CONTROLLER},
      {"EEPROM write enable", [] { return ZEE_WriteEnable(); }, QOR_ERR_NO_CONTROLLER},
  });
  EXPECT_EQ(ZEE_RandomRead(0, 0), -1);
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_NO_CONTROLLER);
}

// Clearing the log first leaves only start-up's accesses: one read of 0x1102 returning 9, and no
// write.
TEST_F(BoardSdk, DigitalInputsAndOutputsGoThroughTheDioRegister) {
  controller_->io().clearLog();
  ASSERT_TRUE(ZBB_Init(0));
  EXPECT_EQ(controller_->io().log(), (std::vector<IoAccess>{{Kind::Read, 0x1102, 9}}))
      << "start-up looks for the board at its ID register and switches no output";

  // Inputs 0 and 2 are high. Asking for two inputs masks to the low two bits (0x5 & 0x3 = 0x1),
  // while asking for 32 still gives 0x5.
  board_->setInputs(0x5);
  // Preset to all ones so a read that left bits untouched would show.
  uint32_t word = 0xFFFFFFFF;
  ASSERT_TRUE(ZBB_ReadDI(4, &word));
  EXPECT_EQ(word, 0x5u);
  ASSERT_TRUE(ZBB_ReadDI(2, &word));
  EXPECT_EQ(word, 0x1u) << "inputs past the count asked for read 0";
  ASSERT_TRUE(ZBB_ReadDI(32, &word));
  EXPECT_EQ(word, 0x5u) << "the board has four inputs";

  controller_->io().clearLog();
  // Each call rewrites the whole output byte at 0x1000. Setting bit 2 gives 0x04, bit 0 with value
  // 7 gives 0x05 (any nonzero value drives high), and clearing bit 2 gives 0x01.
  ASSERT_TRUE(ZBB_WriteDOBit(4, 2, 1));
  ASSERT_TRUE(ZBB_WriteDOBit(4, 0, 7));
  ASSERT_TRUE(ZBB_WriteDOBit(4, 2, 0));
  EXPECT_EQ(board_->outputs(), 0x1u);
  EXPECT_EQ(
      controller_->io().log(0x1000, 0x1000),
      (std::vector<IoAccess>{
          {Kind::Write, 0x1000, 0x04}, {Kind::Write, 0x1000, 0x05}, {Kind::Write, 0x1000, 0x01}}));

  // The count must be 1 to 32 and the pointer non-null. A channel must be below both the count
  // asked and the board's outputs, so channel 4 is refused even with a count of 8.
  expectFailures({
      {"DI count 0", [&] { return ZBB_ReadDI(0, &word); }, QOR_ERR_ARGUMENT},
      {"DI count 33", [&] { return ZBB_ReadDI(33, &word); }, QOR_ERR_ARGUMENT},
      {"null DI word", [] { return ZBB_ReadDI(4, nullptr); }, QOR_ERR_ARGUMENT},
      {"DO count 0", [] { return ZBB_WriteDOBit(0, 0, 1); }, QOR_ERR_ARGUMENT},
      {"DO past the count", [] { return ZBB_WriteDOBit(2, 3, 1); }, QOR_ERR_CHANNEL_RANGE},
      {"DO the board lacks", [] { return ZBB_WriteDOBit(8, 4, 1); }, QOR_ERR_CHANNEL_RANGE},
      {"negative DO", [] { return ZBB_WriteDOBit(4, -1, 1); }, QOR_ERR_CHANNEL_RANGE},
  });
  EXPECT_EQ(board_->outputs(), 0x1u) << "refused writes change nothing";
}

TEST_F(BoardSdk, EepromReadsAfterItsBusIsSetUp) {
  // Block 2 gets 1..6 at addresses 250..255 and 7, 8 at addresses 0..1, which sets up the
  // wrap-around read below.
  board_->eeprom().load(7, 0, {'0', '.', '4', '8', '8', '4', '0', '0'});
  board_->eeprom().load(2, 250, {1, 2, 3, 4, 5, 6});
  board_->eeprom().load(2, 0, {7, 8});
  uint8_t byte = 0;
  expectFailures({{"read before ZEE_Init", [&] { return ZEE_MultiRead(7, 0, 1, &byte); },
                   QOR_ERR_NOT_STARTED}});
  ASSERT_TRUE(ZEE_Init(11, 87, 17, 1));
  EXPECT_TRUE(board_->eeprom().pageWrite());
  EXPECT_EQ(readBack(7, 0, 8), (Bytes{'0', '.', '4', '8', '8', '4', '0', '0'}));
  // Addresses 252..255 give 3..6, then the read wraps to addresses 0 and 1 of the same block for 7
  // and 8.
  EXPECT_EQ(readBack(2, 252, 6), (Bytes{3, 4, 5, 6, 7, 8})) << "wraps within the block";
  EXPECT_EQ(readBack(3, 0, 2), (Bytes{0xFF, 0xFF})) << "erased";
  EXPECT_EQ(ZEE_RandomRead(2, 255), 6);
  EXPECT_EQ(ZEE_RandomRead(7, 1), '.');

  // The buffer is larger than 257 bytes, so only the count check can refuse the third case.
  std::array<uint8_t, 300> buffer{};
  // Blocks are 0..7, addresses 0..255 and counts at most 256. Giving one line number for both bus
  // lines is refused, as is a device code of 128.
  expectFailures({
      {"block 8", [&] { return ZEE_MultiRead(8, 0, 1, buffer.data()); }, QOR_ERR_ARGUMENT},
      {"address 256", [&] { return ZEE_MultiRead(0, 256, 1, buffer.data()); }, QOR_ERR_ARGUMENT},
      {"count 257", [&] { return ZEE_MultiRead(0, 0, 257, buffer.data()); }, QOR_ERR_ARGUMENT},
      {"negative count", [&] { return ZEE_MultiRead(0, 0, -1, buffer.data()); }, QOR_ERR_ARGUMENT},
      {"null buffer", [] { return ZEE_MultiRead(0, 0, 1, nullptr); }, QOR_ERR_ARGUMENT},
      {"bad bus lines", [] { return ZEE_Init(11, 11, 17, 1); }, QOR_ERR_ARGUMENT},
      {"device code 128", [] { return ZEE_Init(11, 87, 128, 1); }, QOR_ERR_ARGUMENT},
  });
  EXPECT_EQ(ZEE_RandomRead(-1, 0), -1);
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_ARGUMENT);
}

TEST_F(BoardSdk, WriteProtectionKeepsTheEepromUnchanged) {
  // This set-up leaves the EEPROM write-protected, as the next check shows.
  ASSERT_TRUE(ZEE_Init(11, 87, 17, 0));
  const Bytes calibration(16, 0x42);
  EXPECT_TRUE(board_->eeprom().writeProtected()) << "protected after set-up";
  expectFailures({{"write while protected",
                   [&] { return ZEE_MultiWrite(7, 0, 16, calibration.data()); }, QOR_ERR_DEVICE}});
  EXPECT_EQ(readBack(7, 0, 16), Bytes(16, 0xFF)) << "nothing was written";

  ASSERT_TRUE(ZEE_WriteEnable());
  ASSERT_TRUE(ZEE_MultiWrite(7, 0, 16, calibration.data()));
  // Sixteen bytes from address 250 fill 250..255 and then wrap to addresses 0..9 of block 0. That
  // leaves address 10 and block 1 erased.
  ASSERT_TRUE(ZEE_MultiWrite(0, 250, 16, calibration.data()));
  EXPECT_EQ(readBack(7, 0, 16), calibration);
  EXPECT_EQ(board_->eeprom().byte(0, 9), 0x42) << "the write wrapped within block 0";
  EXPECT_EQ(board_->eeprom().byte(0, 10), 0xFF);
  EXPECT_EQ(board_->eeprom().byte(1, 0), 0xFF) << "and did not run into block 1";

  ASSERT_TRUE(ZEE_WriteProtect());
  const Bytes other(16, 0x00);
  expectFailures({{"write after re-protecting",
                   [&] { return ZEE_MultiWrite(7, 0, 16, other.data()); }, QOR_ERR_DEVICE}});
  EXPECT_EQ(readBack(7, 0, 16), calibration);
  ASSERT_TRUE(ZEE_WriteEnable());
  // ZEE_Init after ZEE_WriteEnable protects the EEPROM again, so set-up resets protection.
  ASSERT_TRUE(ZEE_Init(11, 87, 17, 0));
  EXPECT_FALSE(ZEE_MultiWrite(7, 0, 16, other.data())) << "set-up protects again";
  // Only the two accepted writes are counted. The three refused ones are not.
  EXPECT_EQ(board_->eeprom().writeCount(), 2u);
}

TEST(BoardEepromModel, LoadedBytesMustFitTheirBlock) {
  BoardEeprom eeprom;
  // Loading throws when the bytes run past address 255 (250 + 7), for block 8, or for a negative
  // address. Six bytes from 250 end exactly at 255.
  EXPECT_THROW(eeprom.load(7, 250, Bytes(7, 0)), std::out_of_range);
  EXPECT_THROW(eeprom.load(8, 0, Bytes(1, 0)), std::out_of_range);
  EXPECT_THROW(eeprom.load(0, -1, Bytes(1, 0)), std::out_of_range);
  eeprom.load(7, 250, Bytes(6, 0x30));
  EXPECT_EQ(eeprom.byte(7, 255), 0x30);
}

}  // namespace
