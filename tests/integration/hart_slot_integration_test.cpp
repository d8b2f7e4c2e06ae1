// The controller builds of the HART I/O library end to end with modules in
// controller slots: the slot form of the commands over the simulated
// controller's backplane port, routed by the slot selection before each one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "hart_io.h"
#include "qorsdk.h"
#include "varn/sim/controller/controller_registry.h"
#include "varn/sim/hart/hart_module.h"

#if defined(VARN_HART_MORVELHART)
#include "morvelhart.h"
// The simulated controller line matching the build.
constexpr varn::sim::ControllerLine kLine = varn::sim::ControllerLine::Ce;
#elif defined(VARN_HART_TINDARHART)
#include "tindarhart.h"
constexpr varn::sim::ControllerLine kLine = varn::sim::ControllerLine::X86;
#endif

namespace {

using varn::sim::HartFieldDevice;
using varn::sim::HartModule;

constexpr uint16_t kTimeout = 500;
constexpr int32_t kValueReadSuccess = 1;  // hart_ReadAllfVal on the controller builds

// A controller of the build's line with HART modules in two of its serial
// slots, reached through its backplane port.
class HartInSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both slots hold K780H modules; the second is renamed OTHER so the name read shows which slot
    // answered.
    first_ = controller_->firstSlot() + 2;
    second_ = controller_->firstSlot() + 5;
    module_ = &controller_->addPoint<HartModule>(first_, varn::sim::SlotBus::Serial, "K780H");
    other_ = &controller_->addPoint<HartModule>(second_, varn::sim::SlotBus::Serial, "K780H");
    other_->setName("OTHER");
    const std::string port = std::string(controller_->traits().backplanePort);
    unsetenv(("VARN_PORT_" + port).c_str());  // the in-process slot bus
    handle_ = uart_Open((port + ",115200,N,8,1").c_str());
    ASSERT_GE(handle_, 1) << std::hex << qor_GetLastError();
  }
  void TearDown() override {
    if (handle_ >= 1) uart_Close(handle_);
  }
  // Passing HART_SLOT_CODE_BASE + slot as the address makes the library select that slot on the
  // backplane port first.
  int16_t code(int slot) const { return static_cast<int16_t>(HART_SLOT_CODE_BASE + slot); }

  // controller_ is declared before scoped_, which is built from it.
  std::shared_ptr<varn::sim::Controller> controller_ =
      std::make_shared<varn::sim::Controller>(kLine);
  varn::sim::ScopedController scoped_{controller_};
  HartModule* module_ = nullptr;
  HartModule* other_ = nullptr;
  int first_ = 0;
  int second_ = 0;
  int handle_ = -1;
};

TEST_F(HartInSlots, EachCallSelectsItsSlot) {
  char text[HART_TEXT_SIZE] = {};
  ASSERT_EQ(hart_GetModuleName(handle_, code(first_), text, 0, kTimeout), HART_OK);
  EXPECT_STREQ(text, "K780H");
  EXPECT_EQ(controller_->selectedSlot(), first_);
  ASSERT_EQ(hart_GetModuleName(handle_, code(second_), text, 0, kTimeout), HART_OK);
  EXPECT_STREQ(text, "OTHER");
  EXPECT_EQ(controller_->selectedSlot(), second_);

  module_->setValue(3, 4.5f);
  float values[HART_CHANNELS] = {};
  ASSERT_EQ(hart_ReadAllfVal(handle_, code(first_), values, 0, kTimeout), kValueReadSuccess);
  EXPECT_FLOAT_EQ(values[3], 4.5f);

  // The record form takes the slot from record.slot instead.
  Initk780hCP record{};
  record.portHandle = handle_;
  record.slot = static_cast<int16_t>(second_);
  // Checksum flag 9 and data format 9 do not make this slot-form call fail; only the second
  // module's address and baud change.
  ASSERT_EQ(hart_SetModuleConfig(&record, 0x31, 0x08, 9, 9, kTimeout), HART_OK);
  EXPECT_EQ(other_->configuredAddress(), 0x31);
  EXPECT_EQ(other_->baudCode(), 0x08);
  EXPECT_EQ(module_->baudCode(), 0x09);  // untouched

  // Full calibration of channel 7 reaches only the first slot's module.
  ASSERT_EQ(hart_SetFullCal(handle_, code(first_), 7, 0, kTimeout), HART_OK);
  EXPECT_EQ(module_->fullCalibrations(7), 1);
  EXPECT_EQ(other_->fullCalibrations(7), 0);
}

TEST_F(HartInSlots, HartTransactionInASlot) {
  HartFieldDevice device;
  device.replyDelayPolls = 2;
  // The device on the first slot's channel 0 delays two polls before replying.
  module_->attachDevice(0, device);
  HTSndFrame request{};
  request.preambleCount = 5;
  request.delimiter = 0x02;
  request.address[0] = 0x80;
  request.command = 1;
  ASSERT_EQ(hart_Send(handle_, code(first_), &request, 0, 0, kTimeout), HART_OK);
  // Another slot in between: every read selects its slot again.
  char text[HART_TEXT_SIZE] = {};
  // A call to the second slot between send and receive; the receives still reach the first slot.
  ASSERT_EQ(hart_GetFwVersion(handle_, code(second_), text, 0, kTimeout), HART_OK);
  HTRcvFrame reply{};
  int notReady = 0;
  int32_t result = HART_NOT_READY;
  for (int poll = 0; poll < 10 && result == HART_NOT_READY; ++poll) {
    result = hart_Recv(handle_, code(first_), &reply, 0, 0, kTimeout);
    if (result == HART_NOT_READY) ++notReady;
  }
  ASSERT_EQ(result, HART_OK);
  EXPECT_EQ(notReady, 2);
  EXPECT_EQ(reply.command, 1);
  EXPECT_EQ(reply.byteCount, 7);
  Initk780hCP record{};
  record.portHandle = handle_;
  record.slot = static_cast<int16_t>(first_);
  // The reply has already been collected, so the module reports no request outstanding on channel
  // 0.
  EXPECT_EQ(ReadHARTslvInfo(&record, &reply, 0, kTimeout), HartModule::kNoRequest);
}

}  // namespace
