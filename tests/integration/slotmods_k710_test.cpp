// libqor_k710 end to end: the shared library through the controller SDK to the
// register-level K710 model in a slot of the simulated controller. Its
// interrupt routine counts edges on the controller's interrupt-service thread
// while application threads read and clear the counts. Run under
// ThreadSanitizer (label "concurrency").
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "qor_k710.h"
#include "varn/sim/controller/controller_registry.h"
#include "varn/sim/controller/edge_latch_model.h"

namespace varn::sim {
namespace {

using namespace std::chrono_literals;
using Edge = EdgeLatchModel::Edge;

constexpr auto kWait = 10s;  // generous: only a failing test waits this long
constexpr int kSlot = 5;     // past the four slots an older table held
constexpr int kOtherSlot = 3;

// The service threads the routine ran on.
struct RoutineThreads {
  std::mutex mutex;
  std::set<std::thread::id> ids;
};
RoutineThreads* gThreads = nullptr;

// The application's routine: serves both edges of every channel of its slot.
void serveEdges(int slot) {
  for (int channel = 0; channel < 8; ++channel) {
    qor_k710_Read_RisingEvent(slot, channel);
    qor_k710_Read_FallingEvent(slot, channel);
  }
  std::lock_guard lock(gThreads->mutex);
  gThreads->ids.insert(std::this_thread::get_id());
}

void clearCounts(int slot) {
  for (int channel = 0; channel < 8; ++channel) {
    qor_k710_Clear_RisingEventCount(slot, channel);
    qor_k710_Clear_FallingEventCount(slot, channel);
  }
}

class K710EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    gThreads = &threads_;
    controller_->add<RegisterSlotModule>(kSlot, "K710", model_);
    controller_->add<RegisterSlotModule>(kOtherSlot, "K710", other_);
    installController(controller_);
    clearCounts(kSlot);
    clearCounts(kOtherSlot);
  }
  void TearDown() override {
    // The service threads stopped here, after a routine in progress, before
    // the routine's record goes: a routine still inside an SDK call could
    // otherwise hold the controller's last reference and outlive the test.
    controller_->interrupts().shutdown();
    // The shared masks back to none.
    for (int channel = 0; channel < 8; ++channel) {
      qor_k710_Set_RisingReg(kSlot, channel, 0);
      qor_k710_Set_FallingReg(kSlot, channel, 0);
    }
    installController(nullptr);
    controller_.reset();
    gThreads = nullptr;
  }

  RoutineThreads threads_;
  std::shared_ptr<EdgeLatchModel> model_ = std::make_shared<EdgeLatchModel>();
  std::shared_ptr<EdgeLatchModel> other_ = std::make_shared<EdgeLatchModel>();
  std::shared_ptr<Controller> controller_ = std::make_shared<Controller>(ControllerLine::Ce);
};

TEST_F(K710EndToEnd, RoutineCountsEdgesWhileAnotherThreadReadsAndClearsCounts) {
  ASSERT_EQ(qor_k710_Init(kSlot), QOR_K710_OK);
  for (int channel = 0; channel < 4; ++channel) {
    qor_k710_Set_RisingReg(kSlot, channel, 1);
    qor_k710_Set_FallingReg(kSlot, channel, 1);
  }
  ASSERT_EQ(qor_k710_InstallISR(kSlot, serveEdges, 50), 1);

  // The application: rising counts only read (they never go down and never
  // pass what the module latched); channel 1's falling count read and
  // cleared, its takings summed.
  std::atomic<bool> done{false};
  uint64_t taken = 0;
  std::thread application([&] {
    int last = 0;
    while (!done) {
      const int rising = qor_k710_Read_RisingEventCount(kSlot, 0);
      EXPECT_GE(rising, last);
      EXPECT_LE(static_cast<uint64_t>(rising), model_->latchedEdges(Edge::Rising, 0));
      last = rising;
      taken += static_cast<uint64_t>(qor_k710_Read_FallingEventCount(kSlot, 1));
      qor_k710_Clear_FallingEventCount(kSlot, 1);
      // Leave the locks free for a while, as an application does.
      std::this_thread::sleep_for(50us);
    }
  });
  // Two sources of edges at once: waves on the model's clock, and a thread
  // toggling channel 3 by hand.
  std::thread toggler([&] {
    for (int i = 0; i < 200; ++i) model_->setInput(3, i % 2 == 0);
  });
  model_->startWave(0, 20'000, 0);
  model_->startWave(1, 15'000, 45);
  model_->startWave(2, 7'000, 180);
  for (int step = 0; step < 200; ++step) model_->advance(25us);
  for (int channel = 0; channel < 3; ++channel) model_->setInput(channel, false);
  toggler.join();
  // Edges come faster than the routine re-arms, so many were lost. Now edges
  // one at a time: each is latched, counted and re-armed before the next.
  constexpr int kPaced = 50;
  for (int i = 0; i < 2 * kPaced; ++i) {
    ASSERT_TRUE(model_->waitRearmed(kWait));
    model_->setInput(0, i % 2 == 0);
    model_->setInput(1, i % 2 == 0);
  }
  // Every latched edge gets counted and its channel re-armed.
  ASSERT_TRUE(model_->waitRearmed(kWait));
  done = true;
  application.join();

  for (int channel = 0; channel < 4; ++channel) {
    SCOPED_TRACE(channel);
    EXPECT_GT(model_->latchedEdges(Edge::Rising, channel), 0u);
    EXPECT_EQ(static_cast<uint64_t>(qor_k710_Read_RisingEventCount(kSlot, channel)),
              model_->latchedEdges(Edge::Rising, channel));
    if (channel == 1) continue;
    EXPECT_EQ(static_cast<uint64_t>(qor_k710_Read_FallingEventCount(kSlot, channel)),
              model_->latchedEdges(Edge::Falling, channel));
  }
  // A clear between a read and the next event loses nothing it was not asked
  // to; counts are never taken twice.
  taken += static_cast<uint64_t>(qor_k710_Read_FallingEventCount(kSlot, 1));
  EXPECT_LE(taken, model_->latchedEdges(Edge::Falling, 1));
  EXPECT_GE(model_->latchedEdges(Edge::Falling, 1), static_cast<uint64_t>(kPaced));

  std::lock_guard lock(threads_.mutex);
  EXPECT_EQ(threads_.ids.size(), 1u) << "the slot's one service thread";
  EXPECT_FALSE(threads_.ids.contains(std::this_thread::get_id()));
}

TEST_F(K710EndToEnd, LatchesReadsAndRearmsThroughTheRegisters) {
  ASSERT_EQ(qor_k710_Init(kSlot), QOR_K710_OK);
  qor_k710_Set_RisingReg(kSlot, 2, 1);
  qor_k710_Set_FallingReg(kSlot, 6, 1);
  EXPECT_EQ(model_->mask(Edge::Rising), 0x04);
  EXPECT_EQ(model_->mask(Edge::Falling), 0x40);
  model_->setInput(2, true);
  model_->setInput(3, true);  // not enabled
  model_->pulses(6, 1, 1000);
  EXPECT_EQ(qor_k710_Read_RisingReg(kSlot, 2), 1);
  EXPECT_EQ(qor_k710_Read_RisingReg(kSlot, 3), 0);
  EXPECT_EQ(qor_k710_Read_FallingReg(kSlot, 6), 1);
  EXPECT_EQ(qor_k710_DI_Ch(kSlot, 2), 1);
  EXPECT_EQ(qor_k710_DI_Ch(kSlot, 6), 0);
  EXPECT_EQ(static_cast<uint32_t>(qor_k710_DI_ALL(kSlot)), 0xFFFFFFF3u);

  EXPECT_EQ(qor_k710_Read_RisingEvent(kSlot, 2), 0x04);
  EXPECT_EQ(qor_k710_Read_RisingEvent(kSlot, 2), 0) << "re-armed";
  EXPECT_EQ(qor_k710_Read_RisingEventCount(kSlot, 2), 1);
  qor_k710_UnFreezeINT(kSlot, 6);
  EXPECT_EQ(model_->latch(Edge::Falling), 0);
  EXPECT_EQ(qor_k710_Read_FallingEventCount(kSlot, 6), 0) << "a re-arm counts nothing";

  // Init turns the interrupt off again and re-arms every channel.
  ASSERT_EQ(qor_k710_InstallISR(kSlot, serveEdges, 7), 1);
  EXPECT_TRUE(controller_->interrupts().state(kSlot).enabled);
  EXPECT_EQ(controller_->interrupts().state(kSlot).priority, 7);
  EXPECT_EQ(controller_->interrupts().state(kSlot).trigger, InterruptService::Trigger::Edge);
  qor_k710_Set_RisingReg(kSlot, 2, 0);  // nothing more to latch
  model_->setInput(2, false);
  ASSERT_EQ(qor_k710_Init(kSlot), QOR_K710_OK);
  EXPECT_FALSE(controller_->interrupts().state(kSlot).enabled);
  EXPECT_EQ(model_->latch(Edge::Rising) | model_->latch(Edge::Falling), 0);
  EXPECT_EQ(model_->control(), 0);
}

TEST_F(K710EndToEnd, MasksAreSharedWithTheNextSlotConfigured) {
  ASSERT_EQ(qor_k710_Init(kOtherSlot), QOR_K710_OK);
  ASSERT_EQ(qor_k710_Init(kSlot), QOR_K710_OK);
  qor_k710_Set_RisingReg(kOtherSlot, 0, 1);
  qor_k710_Set_RisingReg(kSlot, 2, 1);
  EXPECT_EQ(other_->mask(Edge::Rising), 0x01);
  EXPECT_EQ(model_->mask(Edge::Rising), 0x05);
}

TEST_F(K710EndToEnd, InitOfAnotherModuleFails) {
  model_->setId(0x6A);
  EXPECT_EQ(qor_k710_Init(kSlot), QOR_K710_ERR_MODULE);
  ScopedController x86(std::make_shared<Controller>(ControllerLine::X86));
  EXPECT_EQ(qor_k710_Init(0), QOR_K710_ERR_SLOT) << "the x86 line has no slot 0";
}

}  // namespace
}  // namespace varn::sim
