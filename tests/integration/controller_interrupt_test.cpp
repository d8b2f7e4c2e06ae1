// Slot interrupts of the simulated controller through the SDK: the routine
// runs on a service thread of its own when a module raises its slot's
// interrupt, one call at a time per slot, concurrently with the application.
// Run under ThreadSanitizer (label "concurrency").
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "morvelsdk.h"
#include "qorsdk.h"
#include "varn/sim/controller/controller_registry.h"

namespace {

using namespace varn::sim;
using namespace std::chrono_literals;

constexpr auto kWait = 5s;  // generous: only a failing test waits this long

// An edge-latching input module in miniature. An input edge latches its bit
// in register 0; writing a mask to register 2 clears those latches. The
// interrupt line is active while any bit is latched.
class LatchModel : public RegisterModel {
 public:
  static constexpr uint32_t kLatches = 0;
  static constexpr uint32_t kClear = 2;

  uint8_t read(uint32_t offset) override {
    std::lock_guard lock(mutex_);
    return offset == kLatches ? latched_ : 0xFF;
  }
  void write(uint32_t offset, uint8_t value) override {
    if (offset != kClear) return;
    bool active = false;
    {
      std::lock_guard lock(mutex_);
      latched_ = static_cast<uint8_t>(latched_ & ~value);
      active = latched_ != 0;
    }
    setInterruptLine(active);
  }
  void edge(int channel) {
    {
      std::lock_guard lock(mutex_);
      latched_ = static_cast<uint8_t>(latched_ | (1u << channel));
    }
    setInterruptLine(true);
  }
  uint8_t latched() {
    std::lock_guard lock(mutex_);
    return latched_;
  }

 private:
  std::mutex mutex_;
  uint8_t latched_ = 0;
};

// What the routines saw. Routines are plain functions, so this is global.
struct Seen {
  std::mutex mutex;
  std::vector<int> slots;
  std::vector<uint8_t> latches;
  std::vector<std::thread::id> threads;
  uint64_t events = 0;  // shared with an application thread
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
};
Seen* gSeen = nullptr;

// Reads the latches, counts one event per latched bit and clears them.
void serveAllLatches(int slot) {
  const uint8_t latched = _qor_slot_inp(slot, LatchModel::kLatches);
  {
    std::lock_guard lock(gSeen->mutex);
    gSeen->slots.push_back(slot);
    gSeen->latches.push_back(latched);
    gSeen->threads.push_back(std::this_thread::get_id());
    gSeen->events += static_cast<uint64_t>(__builtin_popcount(latched));
  }
  _qor_slot_outp(slot, LatchModel::kClear, latched);
}

// Clears only the lowest latched bit: with level trigger it runs once per bit.
void serveLowestLatch(int slot) {
  const uint8_t latched = _qor_slot_inp(slot, LatchModel::kLatches);
  {
    std::lock_guard lock(gSeen->mutex);
    gSeen->latches.push_back(latched);
  }
  _qor_slot_outp(slot, LatchModel::kClear, static_cast<uint8_t>(latched & -latched));
}

// Notices when a second call of the same slot's routine starts before the first ended.
void serveSlowly(int slot) {
  if (gSeen->inside.fetch_add(1) != 0) gSeen->overlapped = true;
  std::this_thread::sleep_for(2ms);
  serveAllLatches(slot);
  gSeen->inside.fetch_sub(1);
}

class SlotInterrupts : public ::testing::Test {
 protected:
  void SetUp() override {
    gSeen = &seen_;
    controller_->add<RegisterSlotModule>(kSlot, "SIM-LATCH", latch_);
    installController(controller_);
  }
  void TearDown() override {
    // The service threads stop here, on the test's thread, after their
    // current routine: a routine inside an SDK call may hold the last
    // reference to the controller, and must not outlive seen_.
    if (controller_) controller_->interrupts().shutdown();
    installController(nullptr);
    controller_.reset();
    gSeen = nullptr;
  }
  void install(QorSlotInterruptRoutine routine, int trigger) {
    ASSERT_TRUE(qor_SetTriggerType(kSlot, trigger));
    ASSERT_TRUE(qor_RegisterSlotInterrupt(kSlot, routine));
    ASSERT_TRUE(qor_SetSlotInterruptPriority(kSlot, 100));
    ASSERT_TRUE(qor_EnableSlotInterrupt(kSlot, 1));
  }
  static constexpr int kSlot = 3;
  Seen seen_;
  std::shared_ptr<LatchModel> latch_ = std::make_shared<LatchModel>();
  std::shared_ptr<Controller> controller_ = std::make_shared<Controller>(ControllerLine::Ce);
};

TEST_F(SlotInterrupts, RoutineRunsOnItsOwnThreadWhenTheModuleRaisesTheInterrupt) {
  install(serveAllLatches, QOR_TRIGGER_EDGE);
  latch_->edge(2);
  ASSERT_TRUE(controller_->interrupts().waitServed(kSlot, 1, kWait));
  {
    std::lock_guard lock(seen_.mutex);
    ASSERT_EQ(seen_.slots, std::vector<int>{kSlot});
    EXPECT_EQ(seen_.latches, std::vector<uint8_t>{0x04});
    EXPECT_NE(seen_.threads.at(0), std::this_thread::get_id());
  }
  EXPECT_EQ(latch_->latched(), 0) << "the routine cleared the latch through the SDK";

  latch_->edge(5);
  ASSERT_TRUE(controller_->interrupts().waitServed(kSlot, 2, kWait));
  std::lock_guard lock(seen_.mutex);
  EXPECT_EQ(seen_.latches.back(), 0x20);
  EXPECT_EQ(seen_.threads.at(1), seen_.threads.at(0)) << "the slot's one service thread";
  const auto state = controller_->interrupts().state(kSlot);
  EXPECT_EQ(state.priority, 100);
  EXPECT_EQ(state.trigger, InterruptService::Trigger::Edge);
}

TEST_F(SlotInterrupts, EdgesWhileDisabledAreLost) {
  ASSERT_TRUE(qor_RegisterSlotInterrupt(kSlot, serveAllLatches));
  latch_->edge(0);  // disabled: masked
  ASSERT_TRUE(qor_EnableSlotInterrupt(kSlot, 1));
  EXPECT_FALSE(controller_->interrupts().waitServed(kSlot, 1, 50ms));
  _qor_slot_outp(kSlot, LatchModel::kClear, 0xFF);  // the application clears by hand
  latch_->edge(1);
  ASSERT_TRUE(controller_->interrupts().waitServed(kSlot, 1, kWait));
  ASSERT_TRUE(qor_EnableSlotInterrupt(kSlot, 0));
  latch_->edge(1);
  EXPECT_FALSE(controller_->interrupts().waitServed(kSlot, 2, 50ms));
  std::lock_guard lock(seen_.mutex);
  EXPECT_EQ(seen_.latches, std::vector<uint8_t>{0x02});
}

TEST_F(SlotInterrupts, LevelTriggerRunsTheRoutineWhileTheLineIsActive) {
  latch_->edge(0);
  latch_->edge(3);
  latch_->edge(6);
  install(serveLowestLatch, QOR_TRIGGER_LEVEL);
  ASSERT_TRUE(controller_->interrupts().waitServed(kSlot, 3, kWait));
  EXPECT_FALSE(controller_->interrupts().waitServed(kSlot, 4, 50ms)) << "line released";
  std::lock_guard lock(seen_.mutex);
  EXPECT_EQ(seen_.latches, (std::vector<uint8_t>{0x49, 0x48, 0x40}));
}

TEST_F(SlotInterrupts, RoutineAndApplicationShareTheirCountsUnderALock) {
  install(serveSlowly, QOR_TRIGGER_EDGE);
  constexpr int kEdges = 40;
  std::atomic<bool> done{false};
  std::thread application([&] {
    uint64_t last = 0;
    while (!done) {
      {
        std::lock_guard lock(seen_.mutex);
        EXPECT_GE(seen_.events, last);
        last = seen_.events;
      }
      // Leave the lock free for a while, as an application does between its
      // own uses: a loop that takes it back at once starves the routine.
      std::this_thread::sleep_for(50us);
    }
  });
  // Two sources raising edges on the same slot at once.
  std::thread second([&] {
    for (int i = 0; i < kEdges / 2; ++i) latch_->edge(7);
  });
  for (int i = 0; i < kEdges / 2; ++i) latch_->edge(i % 7);
  second.join();
  // Every latched edge gets served eventually; some share one call.
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (latch_->latched() != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  done = true;
  application.join();
  EXPECT_EQ(latch_->latched(), 0);
  EXPECT_FALSE(seen_.overlapped) << "one call at a time per slot";
  size_t calls = 0;
  {
    std::lock_guard lock(seen_.mutex);
    EXPECT_GE(seen_.events, 1u);
    EXPECT_LE(seen_.events, static_cast<uint64_t>(kEdges));
    calls = seen_.slots.size();
  }
  EXPECT_TRUE(controller_->interrupts().waitServed(kSlot, calls, kWait));
}

TEST_F(SlotInterrupts, SetUpFailuresGiveNamedCodes) {
  struct Case {
    const char* what;
    std::function<int()> call;
    int code;
  };
  const Case cases[] = {
      {"trigger type 2", [] { return qor_SetTriggerType(kSlot, 2); }, QOR_ERR_ARGUMENT},
      {"priority 256", [] { return qor_SetSlotInterruptPriority(kSlot, 256); }, QOR_ERR_ARGUMENT},
      {"priority -1", [] { return qor_SetSlotInterruptPriority(kSlot, -1); }, QOR_ERR_ARGUMENT},
      {"enable without a routine", [] { return qor_EnableSlotInterrupt(kSlot, 1); },
       QOR_ERR_ARGUMENT},
      {"slot 8", [] { return qor_RegisterSlotInterrupt(8, serveAllLatches); }, QOR_ERR_SLOT_RANGE},
      {"slot 12", [] { return qor_EnableSlotInterrupt(12, 0); }, QOR_ERR_SLOT_RANGE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), 0) << c.what;
    EXPECT_EQ(qor_GetLastError(), c.code) << c.what;
  }
  ASSERT_TRUE(qor_RegisterSlotInterrupt(kSlot, serveAllLatches));
  ASSERT_TRUE(qor_RegisterSlotInterrupt(kSlot, nullptr));
  EXPECT_FALSE(qor_EnableSlotInterrupt(kSlot, 1)) << "the routine was removed";
  EXPECT_FALSE(controller_->interrupts().state(kSlot).enabled);

  ScopedController x86(std::make_shared<Controller>(ControllerLine::X86));
  EXPECT_FALSE(qor_SetTriggerType(0, QOR_TRIGGER_EDGE)) << "the x86 line has no slot 0";
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_SLOT_RANGE);
}

TEST_F(SlotInterrupts, ControllerGoesWhileTheRoutineRuns) {
  install(serveSlowly, QOR_TRIGGER_EDGE);
  latch_->edge(4);
  installController(nullptr);
  controller_.reset();  // joins the service thread after the routine
  // Unless the routine, inside an SDK call, held the last reference: then the
  // controller went on the service thread, and the routine ends on its own.
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (seen_.inside.load() != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(seen_.inside.load(), 0) << "the routine outlived the controller";
  std::lock_guard lock(seen_.mutex);
  EXPECT_LE(seen_.slots.size(), 1u);
}

}  // namespace
