// The controller's I/O space (slot registers, board registers, the access
// log), its front panel and its GPIO lines, through the SDK and the model.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "controller_test_support.h"
#include "morvelsdk.h"
#include "qorsdk.h"
#include "varn/sim/controller/controller_registry.h"

namespace {

using namespace varn::sim;
using varn::test::expectFailures;
using Kind = IoAccess::Kind;

// A register module sits in slot 2 and a ZB302K board is fitted, so slot and board registers can
// be checked side by side.
class ControllerIo : public ::testing::Test {
 protected:
  ControllerIo() {
    // registers_ is shared with the module so tests can set and inspect the slot's registers
    // directly.
    controller_->add<RegisterSlotModule>(2, "SIM-REGS", registers_);
    controller_->setBoard(board_);
  }

  std::shared_ptr<RegisterFile> registers_ = std::make_shared<RegisterFile>();
  std::shared_ptr<ExpansionBoard> board_ = std::make_shared<ExpansionBoard>(BoardModel::ZB302K);
  ScopedController controller_{std::make_shared<Controller>(ControllerLine::Ce)};
};

// On the CE line, slot s starts at 0x100 × (s + 1): slot 0 at 0x100 and slot 7 at 0x800. Slot 8
// gives 0 and a slot-range error.
TEST_F(ControllerIo, SlotBasesFollowTheSlotNumber) {
  for (int slot = 0; slot < 8; ++slot) {
    EXPECT_EQ(_qor_get_slot_offset(static_cast<uint8_t>(slot)), 0x100u * (slot + 1));
  }
  EXPECT_EQ(_qor_get_slot_offset(8), 0u);
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_SLOT_RANGE);
  ScopedController x86(std::make_shared<Controller>(ControllerLine::X86));
  // On the x86 line, slot 0 has no base, and slot 7 still maps to 0x800.
  EXPECT_EQ(_qor_get_slot_offset(0), 0u) << "the x86 line numbers its slots from 1";
  EXPECT_EQ(_qor_get_slot_offset(7), 0x800u);
}

TEST_F(ControllerIo, ModelsSeeEveryAccessInOrder) {
  const uint32_t base = _qor_get_slot_offset(2);
  controller_->io().clearLog();
  ASSERT_TRUE(_qor_outp(base + 4, 0x5A));
  EXPECT_EQ(registers_->get(4), 0x5A);
  EXPECT_EQ(_qor_slot_inp(2, 4), 0x5A);
  ASSERT_TRUE(_qor_slot_outp(2, 6, 0x07));
  EXPECT_EQ(_qor_inp(base + 6), 0x07);
  // base + 0x100 is slot 3's window. An empty slot reads 0xFF and is not an error, so the last
  // error stays QOR_OK.
  EXPECT_EQ(_qor_inp(base + 0x100), 0xFF) << "slot 3 is empty: an idle bus";
  EXPECT_EQ(qor_GetLastError(), QOR_OK);
  const std::vector<IoAccess> expected{
      {Kind::Write, base + 4, 0x5A},    {Kind::Read, base + 4, 0x5A},
      {Kind::Write, base + 6, 0x07},    {Kind::Read, base + 6, 0x07},
      {Kind::Read, base + 0x100, 0xFF},
  };
  EXPECT_EQ(controller_->io().log(), expected);
  // The range filter includes its end address: base+5..base+6 picks only the two accesses at
  // base+6.
  EXPECT_EQ(controller_->io().log(base + 5, base + 6),
            (std::vector<IoAccess>{expected[2], expected[3]}));
}

TEST_F(ControllerIo, BoardRegistersAnswerAtTheirOffsets) {
  board_->setInputs(0x5);
  board_->setInputType(1);
  EXPECT_EQ(_qor_inp(0x1102), 9) << "board ID";
  EXPECT_EQ(_qor_inp(0x1004), 1) << "input type";
  // The DIO register reads the inputs inverted in its low nibble, so 0x5 reads as 0x0A.
  EXPECT_EQ(_qor_inp(0x1000) & 0x0F, 0x0A) << "inputs inverted";
  ASSERT_TRUE(_qor_outp(0x1000, 0x1F));
  // Only the low four bits of 0x1F reach the outputs.
  EXPECT_EQ(board_->outputs(), 0x0Fu);
  ASSERT_TRUE(_qor_outp(0x1022, 0x06));
  EXPECT_EQ(board_->lastWritten(ExpansionBoard::kRegDac0), 0x06);

  // The input-type register exists on the ZB302K only.
  controller_->setBoard(std::make_shared<ExpansionBoard>(BoardModel::ZB302));
  // On the ZB302 the input-type offset reads as an idle bus, while the ID still answers.
  EXPECT_EQ(_qor_inp(0x1004), 0xFF);
  EXPECT_EQ(_qor_inp(0x1102), 9);
  controller_->setBoard(nullptr);
  EXPECT_EQ(_qor_inp(0x1102), 0xFF) << "no board: nothing answers";
}

TEST_F(ControllerIo, AccessesOutsideTheSpaceOrTheSlotsFail) {
  // Offsets from IoSpace::kSize up fail with an offset error, and slots 12 and -1 are out of
  // range. Refused reads return 0xFF and set the error, and none of these accesses is logged.
  expectFailures({
      {"write past the I/O space", [] { return _qor_outp(IoSpace::kSize, 1); }, QOR_ERR_IO_OFFSET},
      {"slot 12 register", [] { return _qor_slot_outp(12, 0, 1); }, QOR_ERR_SLOT_RANGE},
      {"negative slot register", [] { return _qor_slot_outp(-1, 0, 1); }, QOR_ERR_SLOT_RANGE},
  });
  EXPECT_EQ(_qor_inp(0xFFFFFFFFu), 0xFF);
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_IO_OFFSET);
  EXPECT_EQ(_qor_slot_inp(12, 0), 0xFF);
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_SLOT_RANGE);
  EXPECT_EQ(controller_->io().accessCount(), 0u) << "refused accesses reach no model";
}

TEST_F(ControllerIo, ReplacedModuleLeavesTheSlotWindow) {
  const uint32_t base = Controller::slotBase(2);
  registers_->set(0, 0x71);
  EXPECT_EQ(_qor_inp(base), 0x71);
  // A plain SlotModule put in slot 2 replaces the register module, whose registers then no longer
  // answer.
  controller_->add<SlotModule>(2, "K660");
  EXPECT_EQ(_qor_inp(base), 0xFF);
  controller_->remove(2);
  char name[QOR_MODULE_NAME_SIZE];
  // After removal the name query still succeeds and gives an empty name.
  ASSERT_TRUE(qor_GetModuleName(2, name));
  EXPECT_STREQ(name, "");
}

TEST_F(ControllerIo, RefreshScreenPausesAndIsCounted) {
  _qor_refresh_screen();
  _qor_refresh_screen();
  EXPECT_EQ(controller_->panel().screenRefreshes(), 2u);
}

// Attaching overlaps the 0x100..0x1FF window from 0x180. Windows that run past the space (0x1F00 +
// 0x200, or from 0x2000), zero sizes and null models are refused.
TEST(IoSpaceModel, WindowsMustFitAndNotOverlap) {
  IoSpace io;
  auto model = std::make_shared<RegisterFile>();
  io.attach(0x100, 0x100, model);
  EXPECT_THROW(io.attach(0x180, 0x100, model), std::invalid_argument);
  EXPECT_THROW(io.attach(0x1F00, 0x200, model), std::invalid_argument);
  EXPECT_THROW(io.attach(0x2000, 1, model), std::invalid_argument);
  EXPECT_THROW(io.attach(0x300, 0, model), std::invalid_argument);
  EXPECT_THROW(io.attach(0x300, 1, nullptr), std::invalid_argument);
  // Reattaching at base 0x100 shrinks that window to 0x100..0x10F, so 0x110 no longer overlaps.
  io.attach(0x100, 0x10, model);  // the same base replaces
  io.attach(0x110, 0x10, model);
}

TEST(IoSpaceModel, LogKeepsTheLatestAccesses) {
  IoSpace io;
  // Ten writes beyond the log capacity push out the first ten. The oldest entry kept is write 10,
  // at address 10 with value 10, while accessCount still counts every write.
  const uint64_t total = IoSpace::kLogCapacity + 10;
  for (uint64_t i = 0; i < total; ++i) {
    io.write(static_cast<uint32_t>(i % IoSpace::kSize), static_cast<uint8_t>(i));
  }
  const auto log = io.log();
  ASSERT_EQ(log.size(), IoSpace::kLogCapacity);
  EXPECT_EQ(io.accessCount(), total);
  EXPECT_EQ(log.front(), (IoAccess{Kind::Write, 10, 10}));
  EXPECT_EQ(log.back().value, static_cast<uint8_t>(total - 1));
}

TEST(ControllerPanel, BacklightLedsAndBuzzer) {
  ScopedController controller(std::make_shared<Controller>(ControllerLine::Ce));
  Panel& panel = controller->panel();
  ASSERT_TRUE(qor_SetBackLight(1));
  EXPECT_TRUE(panel.backlight());
  ASSERT_TRUE(qor_SetBackLight(0));
  EXPECT_FALSE(panel.backlight());
  ASSERT_TRUE(qor_EnableLEDs(1, 1));
  EXPECT_TRUE(panel.led(1));
  EXPECT_FALSE(panel.led(0));
  ASSERT_TRUE(qor_EnableLEDs(1, 0));
  EXPECT_FALSE(panel.led(1));

  ASSERT_TRUE(qor_BuzzerBeep(500, 3));
  EXPECT_TRUE(panel.buzzerSounding());
  EXPECT_EQ(panel.lastBeep().onTimeMs, 500);
  EXPECT_EQ(panel.lastBeep().count, 3);
  ASSERT_TRUE(qor_StopBuzzer());
  EXPECT_FALSE(panel.buzzerSounding());
  // A zero-length beep is counted by beepCount but never sounds.
  ASSERT_TRUE(qor_BuzzerBeep(0, 0));
  EXPECT_FALSE(panel.buzzerSounding()) << "an on time of 0 makes no sound";
  EXPECT_EQ(panel.beepCount(), 2u);

  int frequency = 0;
  int duty = 0;
  ASSERT_TRUE(qor_GetBuzzerFreqDuty(&frequency, &duty));
  // Before any setting, the buzzer reports the panel's defaults.
  EXPECT_EQ(frequency, Panel::kDefaultFrequencyHz);
  EXPECT_EQ(duty, Panel::kDefaultDutyPercent);
  ASSERT_TRUE(qor_SetBuzzerFreqDuty(3000, 25));
  ASSERT_TRUE(qor_GetBuzzerFreqDuty(&frequency, &duty));
  EXPECT_EQ(frequency, 3000);
  EXPECT_EQ(duty, 25);

  // Frequencies must be 20 to 20000 Hz and duties 0 to 100 percent. LEDs are 0 and 1 only.
  expectFailures({
      {"LED 2", [] { return qor_EnableLEDs(2, 1); }, QOR_ERR_ARGUMENT},
      {"LED -1", [] { return qor_EnableLEDs(-1, 1); }, QOR_ERR_ARGUMENT},
      {"19 Hz", [] { return qor_SetBuzzerFreqDuty(19, 50); }, QOR_ERR_ARGUMENT},
      {"20001 Hz", [] { return qor_SetBuzzerFreqDuty(20001, 50); }, QOR_ERR_ARGUMENT},
      {"duty 101", [] { return qor_SetBuzzerFreqDuty(3000, 101); }, QOR_ERR_ARGUMENT},
      {"duty -1", [] { return qor_SetBuzzerFreqDuty(3000, -1); }, QOR_ERR_ARGUMENT},
      {"null frequency", [&] { return qor_GetBuzzerFreqDuty(nullptr, &duty); }, QOR_ERR_ARGUMENT},
  });
  EXPECT_EQ(panel.frequencyHz(), 3000) << "refused settings change nothing";
  EXPECT_EQ(panel.dutyPercent(), 25);

  // Panel calls fail with a device error when no panel is fitted, and on an x86-line controller.
  panel.setFitted(false);
  expectFailures({{"no panel fitted", [] { return qor_SetBackLight(1); }, QOR_ERR_DEVICE}});
  ScopedController x86(std::make_shared<Controller>(ControllerLine::X86));
  expectFailures({{"x86 line", [] { return qor_StopBuzzer(); }, QOR_ERR_DEVICE}});
}

TEST(ControllerPanel, CountedBeepEndsByItself) {
  Panel panel(true);
  panel.beep({1, 1});  // 1 ms on, 1 ms off
  // The five-second deadline ends the busy-wait if the beep never stops, so the test fails rather
  // than hangs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (panel.buzzerSounding() && std::chrono::steady_clock::now() < deadline) {
  }
  EXPECT_FALSE(panel.buzzerSounding());
  panel.beep({1, 0});
  EXPECT_TRUE(panel.buzzerSounding()) << "count 0 beeps until stopped";
}

TEST(ControllerGpio, LinesKeepTheirLevelAndEveryDriveIsLogged) {
  GpioBank gpio;
  EXPECT_TRUE(gpio.set(86, true));
  EXPECT_TRUE(gpio.set(3, true));
  EXPECT_TRUE(gpio.set(3, false));
  // Line GpioBank::kLines is out of range: driving it fails, reading it gives low, and nothing is
  // logged for it.
  EXPECT_FALSE(gpio.set(GpioBank::kLines, true));
  EXPECT_TRUE(gpio.get(86));
  EXPECT_FALSE(gpio.get(3));
  EXPECT_FALSE(gpio.get(GpioBank::kLines));
  // Every accepted drive is logged in order, including two drives of the same line.
  EXPECT_EQ(gpio.log(), (std::vector<GpioBank::Change>{{86, true}, {3, true}, {3, false}}));
}

}  // namespace
