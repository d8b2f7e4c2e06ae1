// OS services: sleep and tick, re-entrant critical sections across threads,
// the message box and its handler, and the controller's GPIO lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "os_services.h"
#include "varn/sim/controller/controller_registry.h"

namespace {

using namespace std::chrono_literals;

TEST(OsServices, SleepBlocksAtLeastItsTimeAndTheTickFollows) {
  const uint32_t before = os_GetTickCount();
  const auto start = std::chrono::steady_clock::now();
  os_Sleep(20);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
  // The cast keeps the difference right even if the tick wraps between the two reads. Allowing 19
  // covers the truncation to whole milliseconds.
  EXPECT_GE(static_cast<uint32_t>(os_GetTickCount() - before), 19u);  // ms truncated at both ends
  os_Sleep(0);                                                        // yields
}

TEST(OsServices, CriticalSectionIsReentrantAndExcludesOtherThreads) {
  OsCriticalSection section;
  os_InitializeCriticalSection(&section);
  os_EnterCriticalSection(&section);
  os_EnterCriticalSection(&section);  // the owner enters again
  std::atomic<bool> entered{false};
  std::thread other([&] {
    os_EnterCriticalSection(&section);
    entered = true;
    os_LeaveCriticalSection(&section);
  });
  // This gives the other thread time to try to enter while the test thread holds the section.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(entered) << "held by the test thread";
  os_LeaveCriticalSection(&section);
  std::this_thread::sleep_for(20ms);
  // The section was entered twice, so a single leave still holds it.
  EXPECT_FALSE(entered) << "still held once";
  os_LeaveCriticalSection(&section);
  other.join();
  EXPECT_TRUE(entered);

  // Nested entries from several threads keep a shared count exact.
  int count = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        os_EnterCriticalSection(&section);
        os_EnterCriticalSection(&section);
        ++count;
        os_LeaveCriticalSection(&section);
        os_LeaveCriticalSection(&section);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(count, 4000);
  os_DeleteCriticalSection(&section);
}

// The handler is a plain function pointer, so it reaches the test's vector through this global.
std::vector<std::string>* gShown = nullptr;
void captureBox(const char* caption, const char* text) {
  gShown->push_back(std::string(caption) + "|" + text);
}

TEST(OsServices, MessageBoxGoesToTheInstalledHandler) {
  std::vector<std::string> shown;
  gShown = &shown;
  // The setter returns the handler it replaces.
  const OsMessageBoxHandler previous = os_SetMessageBoxHandler(captureBox);
  EXPECT_EQ(previous, nullptr) << "the default handler at start";
  os_MessageBox("Error", "Do not Output Do when Di input.\nerror channel=0x1");
  // A null caption and text arrive as empty strings, which gives "|".
  os_MessageBox(nullptr, nullptr);
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "Error|Do not Output Do when Di input.\nerror channel=0x1", "|"}));
  EXPECT_EQ(os_SetMessageBoxHandler(nullptr), captureBox);
  gShown = nullptr;
}

TEST(OsServices, DefaultMessageBoxWritesToStandardErrorAndDoesNotWaitWithoutATerminal) {
  // Standard input from /dev/null: not a terminal, so nothing waits for Enter.
  const int savedInput = dup(STDIN_FILENO);
  const int null = open("/dev/null", O_RDONLY);
  ASSERT_GE(null, 0);
  dup2(null, STDIN_FILENO);
  close(null);
  os_SetMessageBoxHandler(nullptr);
  ::testing::internal::CaptureStderr();
  os_MessageBox("Error", "error channel=0x300");
  const std::string written = ::testing::internal::GetCapturedStderr();
  dup2(savedInput, STDIN_FILENO);
  close(savedInput);
  // The default handler writes the caption, ": ", the text and a newline.
  EXPECT_EQ(written, "Error: error channel=0x300\n");
}

TEST(OsServices, GpioLinesAreTheControllersLines) {
  {
    varn::sim::ScopedController controller(
        std::make_shared<varn::sim::Controller>(varn::sim::ControllerLine::Ce));
    EXPECT_EQ(os_GetGpioLine(86), 0) << "low at start";
    EXPECT_EQ(os_SetGpioLine(86), 1);
    EXPECT_TRUE(controller->gpio().get(86));
    EXPECT_EQ(os_GetGpioLine(86), 1);
    EXPECT_EQ(os_SetGpioLine(87), 1);
    EXPECT_EQ(os_ClearGpioLine(86), 1);
    EXPECT_EQ(os_GetGpioLine(86), 0);
    EXPECT_EQ(os_GetGpioLine(87), 1) << "other lines keep their level";
    // OS_GPIO_LINE_COUNT is the first invalid line: set and clear refuse it with 0, and get
    // returns -1.
    EXPECT_EQ(os_SetGpioLine(OS_GPIO_LINE_COUNT), 0);
    EXPECT_EQ(os_ClearGpioLine(OS_GPIO_LINE_COUNT), 0);
    EXPECT_EQ(os_GetGpioLine(OS_GPIO_LINE_COUNT), -1);
  }
  // Without a controller there are no lines.
  EXPECT_EQ(os_SetGpioLine(86), 0);
  EXPECT_EQ(os_GetGpioLine(86), -1);
}

}  // namespace
