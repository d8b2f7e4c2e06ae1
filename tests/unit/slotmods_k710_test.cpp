// libqor_k710 against the recording platform fake: start-up, the shared
// enable masks, what an event read does, input polarities, the interrupt
// set-up, and the slots and channels it refuses.
// (End to end on the interrupt-service thread: slotmods_k710_interrupt_test.)
#include <cstring>
#include <functional>
#include <future>

#include "qor_k710.h"
#include "slotmods_test_support.h"

namespace varn::slotmods::test {
namespace {

// Bases that start() makes the fake's slot lookup return; the library addresses each register as
// base plus an offset, e.g. channel 3's re-arm register on slot 1 is 0x200 + 2 * 3 = 0x206.
constexpr uint32_t kBase0 = 0x100;  // slot 0
constexpr uint32_t kBase1 = 0x200;  // slot 1
constexpr uint32_t kBase5 = 0x600;  // slot 5

class K710 : public ::testing::Test {
 protected:
  // Only the fake is reset here, not the library's enable masks or event counts, so the tests that
  // set a mask or count clear it themselves.
  void SetUp() override {
    fakePlatform().reset();
    // Every unscripted register read gives 0x6B, which Init accepts from its first read at the
    // base, so start() only has to script the slot's base.
    setDefault("_qor_inp", 0x6B);
  }
  // Init of a slot whose module answers, at base.
  static void start(int slot, uint32_t base) {
    answer("_qor_get_slot_offset", {static_cast<int>(base)});
    ASSERT_EQ(qor_k710_Init(slot), QOR_K710_OK);
    // Drops Init's own calls so that a test's expected list holds only the calls the test itself
    // causes.
    fakePlatform().clearCalls();
  }
};

TEST_F(K710, InitRearmsEveryChannelAndLeavesTheInterruptOff) {
  answer("_qor_get_slot_offset", {static_cast<int>(kBase1)});
  ASSERT_EQ(qor_k710_Init(1), QOR_K710_OK);
  // The expected order: the base lookup, one read at the base, then a 0 to each channel's register
  // at base + 2 * channel (0x200 to 0x20E), then the sleep and the write at base + 0x14, and last
  // the slot interrupt left disabled (second argument 0), which only InstallISR enables.
  std::vector<std::string> expected{call("_qor_get_slot_offset", {1}), inp(kBase1)};
  for (uint32_t channel = 0; channel < 8; ++channel)
    expected.push_back(outp(kBase1 + 2 * channel, 0));
  expected.insert(expected.end(), {call("os_Sleep", {1}), outp(kBase1 + 0x14, 0),
                                   call("qor_EnableSlotInterrupt", {1, 0})});
  EXPECT_EQ(calls(), expected);
}

// When the first read at the base gives 0x6A instead of the accepted byte, Init returns ERR_MODULE
// before any channel is written.
TEST_F(K710, InitOfAnotherModuleFailsAndWritesNothing) {
  answer("_qor_get_slot_offset", {static_cast<int>(kBase0)});
  answer("_qor_inp", {0x6A});
  EXPECT_EQ(qor_k710_Init(0), QOR_K710_ERR_MODULE);
  EXPECT_EQ(calls(), (std::vector<std::string>{call("_qor_get_slot_offset", {0}), inp(kBase0)}));
}

TEST_F(K710, EnableMasksAreSharedAndEachChangeRearmsItsChannel) {
  start(0, kBase0);
  start(1, kBase1);
  qor_k710_Set_RisingReg(0, 3, 1);
  qor_k710_Set_RisingReg(0, 5, 1);
  qor_k710_Set_RisingReg(0, 3, 0);
  // Each change writes the whole rising mask to base + 0x10 and then a 0 to the changed channel's
  // register at base + 2 * channel: setting bit 3 gives 0x08, adding bit 5 gives 0x28 with re-arm
  // at 0x0A, and dropping bit 3 leaves 0x20.
  EXPECT_EQ(calls(), (std::vector<std::string>{outp(kBase0 + 0x10, 0x08), outp(kBase0 + 0x06, 0),
                                               outp(kBase0 + 0x10, 0x28), outp(kBase0 + 0x0A, 0),
                                               outp(kBase0 + 0x10, 0x20), outp(kBase0 + 0x06, 0)}));
  // One rising mask for every slot: slot 1 gets slot 0's channels too.
  qor_k710_Set_RisingReg(0, 5, 0);
  // After this call and the one above, the shared rising mask is 0x01, which is channel 0 only.
  qor_k710_Set_RisingReg(0, 0, 1);
  fakePlatform().clearCalls();
  qor_k710_Set_RisingReg(1, 2, 1);
  // Slot 1 writes 0x01 | 0x04 = 0x05 to its own base: this is the mask left by slot 0's calls plus
  // channel 2, and then it re-arms channel 2 at base + 4.
  EXPECT_EQ(calls(), (std::vector<std::string>{outp(kBase1 + 0x10, 0x05), outp(kBase1 + 0x04, 0)}));
  // The falling mask is the other one.
  fakePlatform().clearCalls();
  qor_k710_Set_FallingReg(1, 7, 1);
  // The falling mask goes to base + 0x12, where bit 7 is 0x80, and it is kept apart from the
  // rising mask, so slot 0's channel 0 is absent here.
  EXPECT_EQ(calls(), (std::vector<std::string>{outp(kBase1 + 0x12, 0x80), outp(kBase1 + 0x0E, 0)}));
  // Clears all three bits so that later tests start from empty masks.
  qor_k710_Set_RisingReg(0, 0, 0);
  qor_k710_Set_RisingReg(1, 2, 0);
  qor_k710_Set_FallingReg(1, 7, 0);
}

// One row gives the event read and the count under test, the offset of the latch that the read
// takes, and what the read must return for the byte that is answered.
struct EventCase {
  const char* name;
  int (*read)(int, int);
  int (*count)(int, int);
  uint32_t latch;
  int channel;
  int latched;  // the latch register's byte
  // For a set bit this is the channel's bit of the latched byte (its mask, not 1); otherwise it is
  // 0.
  int result;
};

// Lets gtest name a row by its name in test output instead of dumping its bytes.
void PrintTo(const EventCase& c, std::ostream* os) {
  *os << c.name;
}

class K710Events : public K710, public ::testing::WithParamInterface<EventCase> {};

TEST_P(K710Events, CountAndRearmOnlyWhenTheChannelsEdgeIsLatched) {
  const EventCase& c = GetParam();
  start(5, kBase5);
  // Read before the event read, because earlier rows on this slot and channel may already have
  // counted.
  const int before = c.count(5, c.channel);
  answer("_qor_inp", {c.latched});
  EXPECT_EQ(c.read(5, c.channel), c.result);
  std::vector<std::string> expected{inp(kBase5 + c.latch)};
  // Only a latched edge re-arms its channel, with a 0 at base + 2 * channel after the latch read.
  if (c.result != 0) expected.push_back(outp(kBase5 + 2 * static_cast<uint32_t>(c.channel), 0));
  EXPECT_EQ(calls(), expected);
  // Only then does the count rise, and by exactly one.
  EXPECT_EQ(c.count(5, c.channel), before + (c.result != 0 ? 1 : 0));
}

// The latches are at 0x16 (rising) and 0x18 (falling). 0xF7 has every bit but channel 3's and 0xFE
// every bit but channel 0's, so a read must test only its own channel's bit; 0xFF on channel 7
// gives 0x80.
INSTANTIATE_TEST_SUITE_P(
    Reads, K710Events,
    ::testing::Values(EventCase{"RisingLatched", qor_k710_Read_RisingEvent,
                                qor_k710_Read_RisingEventCount, 0x16, 3, 0x08, 8},
                      EventCase{"RisingNotLatched", qor_k710_Read_RisingEvent,
                                qor_k710_Read_RisingEventCount, 0x16, 3, 0x00, 0},
                      EventCase{"OtherChannelsLatched", qor_k710_Read_RisingEvent,
                                qor_k710_Read_RisingEventCount, 0x16, 3, 0xF7, 0},
                      EventCase{"FallingLatched", qor_k710_Read_FallingEvent,
                                qor_k710_Read_FallingEventCount, 0x18, 7, 0xFF, 0x80},
                      EventCase{"FallingNotLatched", qor_k710_Read_FallingEvent,
                                qor_k710_Read_FallingEventCount, 0x18, 0, 0xFE, 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(K710, CountsOfEachSlotChannelAndEdgeAreTheirOwn) {
  start(5, kBase5);
  start(1, kBase1);
  // Counts live on from earlier tests, so both counts of channel 2 are zeroed on each slot first.
  for (const int slot : {1, 5}) {
    qor_k710_Clear_RisingEventCount(slot, 2);
    qor_k710_Clear_FallingEventCount(slot, 2);
  }
  // Three latch reads, each with channel 2's bit 0x04 set: two rising reads on slot 5 and one
  // falling read on slot 1.
  answer("_qor_inp", {0x04, 0x04, 0x04});
  qor_k710_Read_RisingEvent(5, 2);
  qor_k710_Read_RisingEvent(5, 2);
  qor_k710_Read_FallingEvent(1, 2);
  EXPECT_EQ(qor_k710_Read_RisingEventCount(5, 2), 2);
  EXPECT_EQ(qor_k710_Read_FallingEventCount(5, 2), 0);
  EXPECT_EQ(qor_k710_Read_RisingEventCount(1, 2), 0);
  EXPECT_EQ(qor_k710_Read_FallingEventCount(1, 2), 1);
  qor_k710_Clear_RisingEventCount(5, 2);
  EXPECT_EQ(qor_k710_Read_RisingEventCount(5, 2), 0);
  EXPECT_EQ(qor_k710_Read_FallingEventCount(1, 2), 1) << "a clear touches one count";
}

TEST_F(K710, CountReadLeavesTheLockFreeForAnotherThreadsClear) {
  start(0, kBase0);
  answer("_qor_inp", {0x01});
  qor_k710_Read_RisingEvent(0, 0);
  // At least 1, since other tests may already have counted edges on this channel.
  EXPECT_GE(qor_k710_Read_RisingEventCount(0, 0), 1);
  // The clear runs on a second thread; had the count read left its lock held, the clear would
  // block and the ten-second wait would time out.
  auto cleared = std::async(std::launch::async, [] { qor_k710_Clear_RisingEventCount(0, 0); });
  ASSERT_EQ(cleared.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(qor_k710_Read_RisingEventCount(0, 0), 0);
}

TEST_F(K710, InputsReadStraightPerChannelAndInvertedAsAWhole) {
  start(0, kBase0);
  setDefault("_qor_inp", 0xF0);
  // DI_ALL inverts the whole int, not just the byte: ~0xF0 is 0xFFFFFF0F.
  EXPECT_EQ(static_cast<uint32_t>(qor_k710_DI_ALL(0)), 0xFFFFFF0Fu);
  // DI_Ch gives bit 4 of 0xF0 as it is read, with no inversion.
  EXPECT_EQ(qor_k710_DI_Ch(0, 4), 1);
  EXPECT_EQ(qor_k710_DI_Ch(0, 0), 0);
  // Read_RisingReg and Read_FallingReg test bits at +0x16 and +0x18, the offsets the event reads
  // latch from; bit 7 of 0xF0 is 1 and bit 3 is 0.
  EXPECT_EQ(qor_k710_Read_RisingReg(0, 7), 1);
  EXPECT_EQ(qor_k710_Read_FallingReg(0, 3), 0);
  EXPECT_EQ(calls(),
            (std::vector<std::string>{inp(kBase0 + 0x1A), inp(kBase0 + 0x1A), inp(kBase0 + 0x1A),
                                      inp(kBase0 + 0x16), inp(kBase0 + 0x18)}));
  fakePlatform().clearCalls();
  // Channel 6 is re-armed by a single 0 at base + 12, with no read before it.
  qor_k710_UnFreezeINT(0, 6);
  EXPECT_EQ(calls(), std::vector<std::string>{outp(kBase0 + 0x0C, 0)});
}

TEST_F(K710, InstallIsrSetsEdgeTriggerRoutinePriorityThenEnables) {
  // This answer is what InstallISR must pass back as its own result.
  answer("qor_EnableSlotInterrupt", {0});
  EXPECT_EQ(qor_k710_InstallISR(
                4, [](int) {}, 200),
            0)
      << "the enable's result";
  // Trigger type, then the routine (printed as &), then the priority, and the enable comes last.
  EXPECT_EQ(calls(), (std::vector<std::string>{call("qor_SetTriggerType", {4, 1}),
                                               "qor_RegisterSlotInterrupt(4, &)",
                                               call("qor_SetSlotInterruptPriority", {4, 200}),
                                               call("qor_EnableSlotInterrupt", {4, 1})}));
  fakePlatform().clearCalls();
  // 260 has the same low byte as slot 4, yet it must be refused before any platform call; the
  // result is still 0.
  EXPECT_EQ(qor_k710_InstallISR(
                256 + 4, [](int) {}, 200),
            0)
      << "slot 260 is not slot 4";
  EXPECT_TRUE(calls().empty());
}

// ---- refusals ----

struct RefusalCase {
  const char* name;
  // A closure, so rows can call functions of different signatures and can turn void calls into an
  // int.
  std::function<int()> call;
  int code;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class K710Refusals : public K710, public ::testing::WithParamInterface<RefusalCase> {};

// Slot 6 has never been started; slot 0 has.
TEST_P(K710Refusals, TouchNothing) {
  // Slot 0 is started so that the rows with a bad channel on it are refused for the channel alone.
  start(0, kBase0);
  EXPECT_EQ(GetParam().call(), GetParam().code);
  // calls().front() is evaluated only when the expectation fails, which means only when the list
  // is not empty.
  EXPECT_TRUE(calls().empty()) << calls().front();
}

// Calls a void setter with value 1 and returns 0, which is the code those rows expect.
int voidCall(void (*function)(int, int, int), int slot, int channel) {
  function(slot, channel, 1);
  return 0;
}

// Init and the count reads refuse with error codes, and DI_ALL gives 0; the void calls can only be
// checked by the fact that they make no platform call.
INSTANTIATE_TEST_SUITE_P(
    Calls, K710Refusals,
    ::testing::Values(
        RefusalCase{"InitSlot8", [] { return qor_k710_Init(8); }, QOR_K710_ERR_SLOT},
        RefusalCase{"InitSlotMinus1", [] { return qor_k710_Init(-1); }, QOR_K710_ERR_SLOT},
        RefusalCase{"CountSlot8", [] { return qor_k710_Read_RisingEventCount(8, 0); },
                    QOR_K710_ERR_SLOT},
        RefusalCase{"CountChannelMinus1", [] { return qor_k710_Read_FallingEventCount(0, -1); },
                    QOR_K710_ERR_CHANNEL},
        RefusalCase{"InputsOfASlotNotStarted", [] { return qor_k710_DI_ALL(6); }, 0},
        RefusalCase{"EnableChannel8", [] { return voidCall(qor_k710_Set_RisingReg, 0, 8); }, 0},
        RefusalCase{"EnableOnASlotNotStarted",
                    [] { return voidCall(qor_k710_Set_FallingReg, 6, 1); }, 0},
        RefusalCase{"RearmChannel8",
                    [] {
                      qor_k710_UnFreezeINT(0, 8);
                      return 0;
                    },
                    0}),
    [](const auto& row) { return std::string(row.param.name); });

// The single-bit reads and the event reads are truth values: 0 or 1 (the
// channel's mask for an event), and 0 when they refuse, so that a caller's
// scan sets no stray bit and an interrupt routine sees no edge. Every input,
// latch and re-arm bit is set, so only the refusal gives 0.
using BitRead = int (*)(int, int);
struct BitReadRow {
  const char* name;
  BitRead read;
  int channel3Set;  // the result for channel 3 when its bit is set
};
// The event reads give the channel's mask, 0x08 for channel 3, while the other reads give 1.
constexpr BitReadRow kBitReads[]{{"DI_Ch", qor_k710_DI_Ch, 1},
                                 {"Read_RisingReg", qor_k710_Read_RisingReg, 1},
                                 {"Read_FallingReg", qor_k710_Read_FallingReg, 1},
                                 {"Read_RisingEvent", qor_k710_Read_RisingEvent, 0x08},
                                 {"Read_FallingEvent", qor_k710_Read_FallingEvent, 0x08}};

TEST_F(K710, BitAndEventReadsGiveZeroWhenTheyRefuse) {
  start(0, kBase0);
  // With every bit high, a 0 from any row can only come from a refusal.
  setDefault("_qor_inp", 0xFF);
  struct Refused {
    const char* why;
    int slot;
    int channel;
  };
  // Slot 256 has the same low byte as the started slot 0 and must still be refused.
  const Refused refusals[]{
      {"channel 8", 0, 8},   {"channel 15", 0, 15},      {"channel 31", 0, 31},
      {"channel 32", 0, 32}, {"channel -1", 0, -1},      {"slot 8", 8, 0},
      {"slot -1", -1, 0},    {"slot not started", 6, 0}, {"slot 256 + 0", 256, 0}};
  for (const BitReadRow& row : kBitReads) {
    // A set bit on the started slot is read first, which shows that the row does read before its
    // refusals are checked.
    EXPECT_EQ(row.read(0, 3), row.channel3Set) << row.name << ": the set bit of a started slot";
    // Clears the positive read's calls, so that the refusals are checked against an empty list.
    fakePlatform().clearCalls();
    for (const Refused& refused : refusals) {
      EXPECT_EQ(row.read(refused.slot, refused.channel), 0) << row.name << ", " << refused.why;
      EXPECT_TRUE(calls().empty()) << row.name << ", " << refused.why << ": " << calls().front();
    }
  }
  EXPECT_EQ(qor_k710_Read_RisingEventCount(0, 8), QOR_K710_ERR_CHANNEL)
      << "the count reads keep their codes";
  EXPECT_EQ(qor_k710_Read_FallingEventCount(8, 0), QOR_K710_ERR_SLOT);
}

TEST_F(K710, SixteenBitScanOfAnEightChannelModuleSetsOnlyItsEightBits) {
  start(0, kBase0);
  setDefault("_qor_inp", 0xA5);
  uint32_t word = 0;
  // Channels 8 to 15 must each give 0, so the word holds 0xA5 and nothing above it.
  for (int channel = 0; channel < 16; ++channel)
    word |= static_cast<uint32_t>(qor_k710_DI_Ch(0, channel)) << channel;
  EXPECT_EQ(word, 0xA5u);
  // An interrupt routine testing the event reads as truth values sees the
  // started slot's edge and none on a slot not started or out of range.
  std::vector<int> slotsWithAnEdge;
  // Bit 0 of 0xA5 is set, so only the started slot 0 reports an edge; this read also adds to slot
  // 0's rising count on channel 0.
  for (const int slot : {0, 6, 8, -1})
    if (qor_k710_Read_RisingEvent(slot, 0)) slotsWithAnEdge.push_back(slot);
  EXPECT_EQ(slotsWithAnEdge, std::vector<int>{0});
}

TEST_F(K710, InitOfASlotTheControllerLacksReadsNothing) {
  // A base of 0 from the lookup makes Init return ERR_SLOT without reading at the base.
  answer("_qor_get_slot_offset", {0});
  EXPECT_EQ(qor_k710_Init(7), QOR_K710_ERR_SLOT);
  EXPECT_EQ(calls(), std::vector<std::string>{call("_qor_get_slot_offset", {7})});
  fakePlatform().clearCalls();
  // Because Init failed, slot 7 is still not started.
  EXPECT_EQ(qor_k710_Read_RisingReg(7, 0), 0) << "a slot not started reads no bit";
  EXPECT_TRUE(calls().empty());
}

TEST_F(K710, VersionAndDate) {
  EXPECT_EQ(qor_k710_GetLibVersion(), 256);
  char date[QOR_K710_LIB_DATE_SIZE];
  // GetLibDate fills the caller's buffer of QOR_K710_LIB_DATE_SIZE bytes and returns that same
  // buffer.
  EXPECT_EQ(qor_k710_GetLibDate(date), date);
  EXPECT_STREQ(date, "Mar 28 2012");
  // A null buffer gives null back.
  EXPECT_EQ(qor_k710_GetLibDate(nullptr), nullptr);
}

}  // namespace
}  // namespace varn::slotmods::test
