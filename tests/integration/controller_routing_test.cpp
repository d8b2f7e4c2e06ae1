// Slot routing under threads: a point operation on a serial slot module
// routes the slot bus and exchanges its command under one lock, so another
// thread's qor_ChangeSlot or point operation never redirects it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "qorsdk.h"
#include "varn/sim/controller/controller_registry.h"
#include "varn/sim/line/digital_io_module.h"

namespace {

using namespace varn::sim;

TEST(SlotRouting, ACommandUnderWayIsNeverRedirected) {
  auto controller = std::make_shared<Controller>(ControllerLine::Ce);
  controller->addPoint<DigitalIoModule>(1, SlotBus::Serial, "A", 8, 0).setInputs(0x11);
  controller->addPoint<DigitalIoModule>(2, SlotBus::Serial, "B", 8, 0).setInputs(0x22);
  ScopedController scoped(controller);
  const int handle = uart_Open("COM0,115200,N,8,1");
  ASSERT_GE(handle, 1) << std::hex << qor_GetLastError();
  ASSERT_TRUE(uart_SetTimeOut(handle, 2000, QOR_TIMEOUT_KIND_DRIVER));

  constexpr int kRounds = 300;
  std::atomic<int> wrongA{0};
  std::atomic<int> wrongB{0};
  std::atomic<int> failed{0};
  // Reads slot A's inputs; any other word means the command reached slot B.
  std::thread readerA([&] {
    for (int i = 0; i < kRounds; ++i) {
      uint32_t word = 0;
      if (qor_ReadDI(handle, 1, 8, &word) == 0) {
        ++failed;
      } else if (word != 0x11u) {
        ++wrongA;
      }
    }
  });
  // Re-routes the bus to slot B, and reads B, as fast as it can.
  std::thread routerB([&] {
    for (int i = 0; i < kRounds; ++i) {
      if (qor_ChangeSlot(2) == 0) ++failed;
      uint32_t word = 0;
      if (qor_ReadDI(handle, 2, 8, &word) == 0) {
        ++failed;
      } else if (word != 0x22u) {
        ++wrongB;
      }
    }
  });
  readerA.join();
  routerB.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(wrongA.load(), 0) << "commands for slot A answered by another slot";
  EXPECT_EQ(wrongB.load(), 0) << "commands for slot B answered by another slot";
  EXPECT_TRUE(uart_Close(handle));
}

}  // namespace
