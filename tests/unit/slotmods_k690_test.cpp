// libqor_k690 against the recording platform fake: the checks every call
// makes before it touches a module, and the exact register sequences of the
// count latch, the frequency read, the filter width and the EEPROM protocol.
// (End to end against the register model: slotmods_k690_integration_test.)
#include <algorithm>
#include <cstring>
#include <functional>

#include "os_services.h"
#include "qor_k690.h"
#include "slotmods_test_support.h"

namespace varn::slotmods::test {
namespace {

// The slot every test addresses. The slot-check rows vary the slot count around it: a count of 2
// accepts it and a count of 1 refuses it.
constexpr int kSlot = 2;
// The offset the fake reports for kSlot. Every register address below is built from it by reg().
constexpr uint32_t kBase = 0x300;
// What the ID register reads by default. The checks table reads 0x70 instead, and every call
// refuses with QOR_K690_ERR_MODULE.
constexpr int kId = 0x71;

// Each register sits two bytes past the one before it, so reg(17) is 0x300 + 34 = 0x322 and
// reg(kEeLines) is 0x302.
uint32_t reg(int k) {
  return kBase + 2 * static_cast<uint32_t>(k);
}

// Registers by index.
constexpr int kEeLines = 1;
// Pair register B holds one bit per channel pair: bit 1 (0x02) is channels 2 and 3.
constexpr int kPairB = 4;
// Holds one bit per channel: bit 2 (0x04) is channel 2.
constexpr int kFreqSelect = 8;
// Pair register A uses the same pair bits as register B.
constexpr int kPairA = 10;
// Written with the channel before a latch, e.g. 5 for channel 5's count and 14 (channel + 8) for
// channel 6's period. This register and the next three then hand out the latched value's four
// bytes, low byte first.
constexpr int kCntSelect = 16;
// A write of 0 here latches the selected value before its four bytes are read.
constexpr int kCntLatch = 17;
// Pulsed with the channel's bit and then 0, e.g. 0x40 and 0 for channel 6, to clear that channel's
// count or period.
constexpr int kCntClear = 19;
// Picks which byte of a group's width the next write to reg(24 + group) sets: 0 for the low byte,
// 1 for the high byte.
constexpr int kWidthByte = 27;

// Fixture whose SetUp gives each test a fake that accepts kSlot: a known offset, eight slots and
// the right ID.
class K690 : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops what an earlier test left in the fake, so each test's calls() list begins with its own
    // first call.
    fakePlatform().reset();
    // An offset of 0 would make calls refuse with QOR_K690_ERR_SLOT, as the SlotWithoutABase row
    // shows.
    setDefault("_qor_get_slot_offset", kBase);
    // With eight slots, kSlot passes the slot-count check. The checks table sets 1 or 2 to move
    // that boundary.
    setDefault("qor_GetSlotCount", 8);
    setDefault("_qor_inp", kId);  // the ID, and a ready EEPROM
  }
  // The reads of one checked latch: the ID, then the value's four bytes.
  static void answerLatch(uint32_t value) {
    // Listed in the order the library reads them: the ID for the check, then registers 16 to 19
    // low byte first. So 0x12345678 is answered as 0x78, 0x56, 0x34, 0x12.
    answer("_qor_inp", {kId, static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                        static_cast<int>((value >> 16) & 0xFF), static_cast<int>(value >> 24)});
  }
  // Register writes other than the EEPROM lines.
  static std::vector<std::string> registerWrites() {
    std::vector<std::string> writes;
    // Writes whose first argument is the EEPROM register (770) are left out, so the expected lists
    // hold only the registers under test.
    const std::string eeprom = "_qor_outp(" + std::to_string(reg(kEeLines)) + ",";
    for (const auto& text : calls({"_qor_outp"})) {
      if (!text.starts_with(eeprom)) writes.push_back(text);
    }
    return writes;
  }
};

// ---- checks before anything is written ----

struct CheckCase {
  // Used by PrintTo and by the name generator, so it must be a valid test name.
  const char* name;
  int id;         // what the ID register reads
  int slotCount;  // the controller's
  uint32_t base;  // the SDK's offset for the slot
  // A lambda with no captures that makes one library call. Its out-pointers go to gCount and
  // gValue.
  std::function<int()> call;
  // The status the call must return.
  int code;
  std::vector<std::string> calls;  // every platform call made
};

// Lets gtest print a row by its name rather than by its raw bytes, std::function included.
void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

// SetUp of K690 runs first. Then the test replaces its three defaults with the row's values.
class K690Checks : public K690, public ::testing::WithParamInterface<CheckCase> {};

// Targets for the out-pointers of the table's lambdas, which capture nothing. Their values are
// never checked.
uint32_t gCount = 0;
int gValue = 0;

TEST_P(K690Checks, RefuseBeforeTouchingTheModule) {
  const CheckCase& c = GetParam();
  setDefault("_qor_inp", c.id);
  setDefault("qor_GetSlotCount", c.slotCount);
  setDefault("_qor_get_slot_offset", static_cast<int>(c.base));
  EXPECT_EQ(c.call(), c.code);
  // The exact call list shows how far the call got before it refused: an empty list means it
  // refused on its arguments alone.
  EXPECT_EQ(calls(), c.calls);
}

// The calls up to a wrong ID: the offset, then the ID read at the base. The slot count is never
// asked for.
const std::vector<std::string> kIdRead{call("_qor_get_slot_offset", {kSlot}), inp(kBase)};
// The calls of a full check: offset, ID read, then slot count. The slot-count, channel and mode
// refusals all come after these three.
const std::vector<std::string> kFullCheck{call("_qor_get_slot_offset", {kSlot}), inp(kBase),
                                          call("qor_GetSlotCount", {})};

// Read across the rows, the checks run in this order. A slot below 0 or of 8 and above, a null
// pointer, or EEPROM address 64 refuses with no call at all. An offset of 0 refuses after the
// offset call, and a wrong ID after the ID read. Then the slot is compared with the count, which
// it may equal. Channel and mode come last, and a mode of -1 returns OK with no write.
// EepReadWordSlot9 passes address 64 yet gets QOR_K690_ERR_SLOT, so the slot is checked before the
// address.
INSTANTIATE_TEST_SUITE_P(
    Calls, K690Checks,
    ::testing::Values(
        CheckCase{"InitDriverOnAnotherModule", 0x70, 8, kBase,
                  [] { return qor_k690_InitDriver(kSlot); }, QOR_K690_ERR_MODULE, kIdRead},
        CheckCase{"ClrCntOnAnotherModule", 0x70, 8, kBase, [] { return qor_k690_ClrCnt(kSlot, 1); },
                  QOR_K690_ERR_MODULE, kIdRead},
        CheckCase{"EepWriteWordOnAnotherModule", 0x70, 8, kBase,
                  [] { return qor_k690_EepWriteWord(kSlot, 3, 7); }, QOR_K690_ERR_MODULE, kIdRead},
        CheckCase{"Channel8", kId, 8, kBase, [] { return qor_k690_SetChannelMode(kSlot, 8, 3); },
                  QOR_K690_ERR_CHANNEL, kFullCheck},
        CheckCase{"ChannelMinus1", kId, 8, kBase,
                  [] { return qor_k690_ReadCntUp(kSlot, -1, &gCount, &gValue); },
                  QOR_K690_ERR_CHANNEL, kFullCheck},
        CheckCase{"FilterWidthOnChannel8", kId, 8, kBase,
                  [] { return qor_k690_SetLowPassFilter_Us(kSlot, 8, 10); }, QOR_K690_ERR_CHANNEL,
                  kFullCheck},
        CheckCase{
            "Slot8", kId, 8, kBase, [] { return qor_k690_InitDriver(8); }, QOR_K690_ERR_SLOT, {}},
        CheckCase{"SlotMinus1",
                  kId,
                  8,
                  kBase,
                  [] { return qor_k690_ClrCnt(-1, 0); },
                  QOR_K690_ERR_SLOT,
                  {}},
        CheckCase{"Slot256",
                  kId,
                  8,
                  kBase,
                  [] { return qor_k690_SetXorRegister(256, 0, 1); },
                  QOR_K690_ERR_SLOT,
                  {}},
        CheckCase{"SlotPastTheCount", kId, 1, kBase,
                  [] { return qor_k690_SetChannelMode(kSlot, 0, 3); }, QOR_K690_ERR_SLOT,
                  kFullCheck},
        CheckCase{"SlotEqualToTheCountPasses", kId, 2, kBase,
                  [] { return qor_k690_ReadChannelMode(kSlot, 0, &gValue); }, QOR_K690_OK,
                  kFullCheck},
        CheckCase{"SlotWithoutABase",
                  kId,
                  8,
                  0,
                  [] { return qor_k690_InitDriver(kSlot); },
                  QOR_K690_ERR_SLOT,
                  {call("_qor_get_slot_offset", {kSlot})}},
        CheckCase{"NullCount",
                  kId,
                  8,
                  kBase,
                  [] { return qor_k690_ReadCntUp(kSlot, 0, nullptr, &gValue); },
                  QOR_K690_ERR_ARGUMENT,
                  {}},
        CheckCase{"NullFrequency",
                  kId,
                  8,
                  kBase,
                  [] { return qor_k690_ReadFreq_Float(kSlot, 0, nullptr); },
                  QOR_K690_ERR_ARGUMENT,
                  {}},
        CheckCase{"ModeAbove4", kId, 8, kBase, [] { return qor_k690_SetChannelMode(kSlot, 0, 5); },
                  QOR_K690_ERR_RANGE, kFullCheck},
        CheckCase{"NegativeModeChangesNothing", kId, 8, kBase,
                  [] { return qor_k690_SetChannelMode(kSlot, 0, -1); }, QOR_K690_OK, kFullCheck},
        CheckCase{"EepReadWordAddress64",
                  kId,
                  8,
                  kBase,
                  [] { return qor_k690_EepReadWord(kSlot, 64, &gValue); },
                  QOR_K690_ERR_RANGE,
                  {}},
        CheckCase{"EepReadWordSlot9",
                  kId,
                  8,
                  kBase,
                  [] { return qor_k690_EepReadWord(9, 64, &gValue); },
                  QOR_K690_ERR_SLOT,
                  {}},
        CheckCase{"TimeoutOfChannel8",
                  kId,
                  8,
                  kBase,
                  [] { return qor_k690_ReadFreqTimeoutValue(kSlot, 8); },
                  QOR_K690_ERR_CHANNEL,
                  {}},
        CheckCase{"UpdateTimeOfSlot8",
                  kId,
                  8,
                  kBase,
                  [] { return k690_SetFreqUpdateTime(8, 1, 2, 3); },
                  QOR_K690_ERR_SLOT,
                  {}}),
    [](const auto& row) { return std::string(row.param.name); });

// A refused EEPROM read still stores 0 through its pointer. This holds whether the address refuses
// it with no call or the module check refuses it.
TEST_F(K690, RefusedEepromReadStoresZero) {
  int value = 1234;
  // The read command has six address bits, which hold 0 to 63, so 64 is refused.
  EXPECT_EQ(qor_k690_EepReadWord(kSlot, 64, &value), QOR_K690_ERR_RANGE);
  EXPECT_EQ(value, 0);
  value = 1234;
  // The address passes here, so it is the ID check that refuses.
  setDefault("_qor_inp", 0x70);
  EXPECT_EQ(qor_k690_EepReadWord(kSlot, 1, &value), QOR_K690_ERR_MODULE);
  EXPECT_EQ(value, 0);
}

// ---- counts ----

TEST_F(K690, CountLatchSelectsLatchesAndReadsFourBytes) {
  answerLatch(0x12345678);
  uint32_t count = 0;
  int overflow = 9;
  ASSERT_EQ(qor_k690_ReadCntUp(kSlot, 5, &count, &overflow), QOR_K690_OK);
  EXPECT_EQ(count, 0x12345678u);
  // Select 5, latch with a write of 0, then read registers 16 to 19. The select and latch
  // registers double as the first two byte registers.
  EXPECT_EQ(calls(),
            (std::vector<std::string>{call("_qor_get_slot_offset", {kSlot}), inp(kBase),
                                      call("qor_GetSlotCount", {}), outp(reg(kCntSelect), 5),
                                      outp(reg(kCntLatch), 0), inp(reg(16)), inp(reg(17)),
                                      inp(reg(18)), inp(reg(19))}));
}

TEST_F(K690, OverflowHoldsFromAWrapUntilTheCountIsBackOrCleared) {
  ASSERT_EQ(qor_k690_ClrCnt(kSlot, 0), QOR_K690_OK);
  // Traced: 100 and 200 climb. 50 is below 200, a wrap, so overflow is 1. 150 is still below 200
  // and keeps it. 250 passes 200 and ends it. 10 is below 250, a new wrap.
  const struct {
    uint32_t count;
    int overflow;
  } reads[] = {{100, 0}, {200, 0}, {50, 1}, {150, 1}, {250, 0}, {10, 1}};
  for (const auto& r : reads) {
    SCOPED_TRACE(r.count);
    answerLatch(r.count);
    uint32_t count = 0;
    // 9 is neither 0 nor 1, so a read that leaves the flag untouched would be caught.
    int overflow = 9;
    ASSERT_EQ(qor_k690_ReadCntUp(kSlot, 0, &count, &overflow), QOR_K690_OK);
    EXPECT_EQ(count, r.count);
    EXPECT_EQ(overflow, r.overflow);
  }
  // After this clear, 5 is below the previous read of 10, yet it reports no overflow.
  ASSERT_EQ(qor_k690_ClrCnt(kSlot, 0), QOR_K690_OK);
  answerLatch(5);
  uint32_t count = 0;
  int overflow = 9;
  ASSERT_EQ(qor_k690_ReadCntUp(kSlot, 0, &count, &overflow), QOR_K690_OK);
  EXPECT_EQ(overflow, 0) << "a clear ends the overflow";
}

TEST_F(K690, PairCountIsEvenChannelMinusOddChannel) {
  // One check, then the two latches.
  answer("_qor_inp", {kId, 10, 0, 0, 0, 12, 0, 0, 0});
  int count = 0;
  int overflow = 9;
  // Channel 5 reads the pair of channels 4 and 5: 10 minus 12 gives -2.
  ASSERT_EQ(qor_k690_ReadCntUpDown(kSlot, 5, &count, &overflow), QOR_K690_OK);
  EXPECT_EQ(count, -2);
  const auto selects = calls({"_qor_outp"});
  ASSERT_GE(selects.size(), 3u);
  // selects[1] is the first latch write, so the odd channel's select sits at index 2.
  EXPECT_EQ(selects[0], outp(reg(kCntSelect), 4));
  EXPECT_EQ(selects[2], outp(reg(kCntSelect), 5));
  // Both reads give 0 - 1 = -1 for channel 4, the even channel of the pair.
  for (auto* read : {qor_k690_ReadCntPulseDir, qor_k690_ReadCntABPhase}) {
    answer("_qor_inp", {kId, 0, 0, 0, 0, 1, 0, 0, 0});
    ASSERT_EQ(read(kSlot, 4, &count, &overflow), QOR_K690_OK);
    EXPECT_EQ(count, -1) << "the same function under each name";
  }
}

// ---- frequency ----

struct FrequencyCase {
  const char* name;
  uint32_t period;  // in 10 ns counts
  int mode;         // frequency mode
  // 100000000 divided by the period, times 11 in mode 1, truncated: 11 * 10^8 / 157142 gives 7000.
  uint32_t hertz;
  // Compared exactly, because each value is the float the division rounds to, e.g. 33333334.0f for
  // a period of 3.
  float hertzFloat;
};

void PrintTo(const FrequencyCase& c, std::ostream* os) {
  *os << c.name;
}

class K690Frequency : public K690, public ::testing::WithParamInterface<FrequencyCase> {};

TEST_P(K690Frequency, FromThePeriodCount) {
  const FrequencyCase& c = GetParam();
  constexpr int kChannel = 6;
  // The mode is set before clearCalls, so the writes checked below are ReadFreq's alone.
  qor_k690_SetFreqMode(kSlot, kChannel, c.mode);
  fakePlatform().clearCalls();
  answerLatch(c.period);
  uint32_t hertz = 0;
  ASSERT_EQ(qor_k690_ReadFreq(kSlot, kChannel, &hertz), QOR_K690_OK);
  EXPECT_EQ(hertz, c.hertz);
  // The period is cleared once read, so that the next one is new.
  const auto writes = calls({"_qor_outp"});
  // For channel 6: select 14, latch, then pulse bit 6 (0x40) of the clear register.
  EXPECT_EQ(writes, (std::vector<std::string>{
                        outp(reg(kCntSelect), kChannel + 8), outp(reg(kCntLatch), 0),
                        outp(reg(kCntClear), 1 << kChannel), outp(reg(kCntClear), 0)}));
  // ReadFreq_Float repeats the ID check and the latch, so its reads are queued again.
  answerLatch(c.period);
  float hertzFloat = 0;
  ASSERT_EQ(qor_k690_ReadFreq_Float(kSlot, kChannel, &hertzFloat), QOR_K690_OK);
  // For a period of 0xFFFFFFFF the integer result truncates to 0, while the float keeps
  // 0.0232830644.
  EXPECT_EQ(hertzFloat, c.hertzFloat);
}

INSTANTIATE_TEST_SUITE_P(
    Periods, K690Frequency,
    ::testing::Values(FrequencyCase{"Period1000Mode0", 1000, 0, 100000, 100000.0f},
                      FrequencyCase{"Period1000Mode1", 1000, 1, 1100000, 1100000.0f},
                      FrequencyCase{"Period3", 3, 0, 33333333, 33333334.0f},
                      FrequencyCase{"ElevenPeriodsOf7kHz", 157142, 1, 7000, 7000.0381f},
                      FrequencyCase{"LongestPeriod", 0xFFFFFFFF, 0, 0, 0.0232830644f},
                      FrequencyCase{"AnyNonZeroModeIsMode1", 1000, 2, 1100000, 1100000.0f}),
    [](const auto& row) { return std::string(row.param.name); });

// With a 50 ms time-out, a zero period repeats the last frequency while less than 50 ms have
// passed since the nonzero period. At 50 ms the read fails and stores 0.
TEST_F(K690, FrequencyRepeatsUntilTheTimeOutThenFails) {
  constexpr int kChannel = 1;
  qor_k690_SetFreqMode(kSlot, kChannel, 0);
  ASSERT_EQ(qor_k690_SetFreqTimeoutValue(kSlot, kChannel, 50), QOR_K690_OK);
  // The time-out reads back as set. TimeoutOfChannel8 refuses with no platform call, so the value
  // is kept by the library.
  EXPECT_EQ(qor_k690_ReadFreqTimeoutValue(kSlot, kChannel), 50);
  answerLatch(2000);
  uint32_t hertz = 0;
  ASSERT_EQ(qor_k690_ReadFreq(kSlot, kChannel, &hertz), QOR_K690_OK);
  // 100000000 / 2000 = 50000 in mode 0.
  EXPECT_EQ(hertz, 50000u);
  // The fake's clock moves only in os_Sleep.
  for (const uint32_t sleep : {0u, 49u}) {
    os_Sleep(sleep);
    answerLatch(0);
    hertz = 0;
    ASSERT_EQ(qor_k690_ReadFreq(kSlot, kChannel, &hertz), QOR_K690_OK) << sleep;
    EXPECT_EQ(hertz, 50000u) << "the last period, " << sleep << " ms on";
  }
  // One more millisecond brings the total to 50 ms, the time-out.
  os_Sleep(1);
  answerLatch(0);
  // The 7 shows that the failing read overwrites the result with 0.
  hertz = 7;
  EXPECT_EQ(qor_k690_ReadFreq(kSlot, kChannel, &hertz), QOR_K690_ERR_FREQ_TIMEOUT);
  EXPECT_EQ(hertz, 0u);
  // 4000 counts give 25000 Hz.
  answerLatch(4000);
  ASSERT_EQ(qor_k690_ReadFreq(kSlot, kChannel, &hertz), QOR_K690_OK);
  EXPECT_EQ(hertz, 25000u) << "a new period ends the time-out";
}

// ---- filters and modes ----

struct WidthCase {
  const char* name;
  int channel;
  // The requested width, in microseconds.
  unsigned microseconds;
  // What the read-back reports once 0 is raised to 1 and anything over 32767 is cut to 32767.
  int stored;
  // Selects the group's register, reg(24 + group), e.g. reg(26) = 0x334 for group 2.
  int group;
  int low;  // bytes of twice the width
  int high;
};

void PrintTo(const WidthCase& c, std::ostream* os) {
  *os << c.name;
}

class K690FilterWidth : public K690, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(K690FilterWidth, GoesToTheGroupsRegisterAsHalfMicroseconds) {
  const WidthCase& c = GetParam();
  ASSERT_EQ(qor_k690_SetLowPassFilter_Us(kSlot, c.channel, c.microseconds), QOR_K690_OK);
  const uint32_t width = reg(24 + c.group);
  // The order is byte select, low byte, byte select, high byte. For 300 µs, twice is 600 = 0x258,
  // written as 0x58 and then 0x02.
  EXPECT_EQ(registerWrites(),
            (std::vector<std::string>{outp(reg(kWidthByte), 0), outp(width, c.low),
                                      outp(reg(kWidthByte), 1), outp(width, c.high)}));
  // _qor_refresh_screen is the pause the library makes after each of the four writes.
  const auto all = calls({"_qor_outp", "_qor_refresh_screen"});
  const auto first = std::find(all.begin(), all.end(), outp(reg(kWidthByte), 0));
  // Also fails when the first write is missing, since find then returns end.
  ASSERT_LE(first + 8, all.end());
  // Steps over write-and-pause pairs, so each of the four writes must be followed at once by a
  // pause.
  for (auto it = first; it != first + 8; it += 2) {
    EXPECT_EQ(*(it + 1), call("_qor_refresh_screen", {})) << "a pause after " << *it;
  }
  int stored = 0;
  // channel ^ 1 is the other channel of the pair (0 and 1, 2 and 3, 6 and 7), and it must read
  // back the same width.
  ASSERT_EQ(qor_k690_ReadLowPassFilter_Us(kSlot, c.channel ^ 1, &stored), QOR_K690_OK);
  EXPECT_EQ(stored, c.stored) << "the width is the group's";
}

// ZeroIsOne: 0 becomes 1, and twice that is 2. Above32767IsCut: 40000 becomes 32767, and twice
// that is 65534 = 0xFFFE.
INSTANTIATE_TEST_SUITE_P(Widths, K690FilterWidth,
                         ::testing::Values(WidthCase{"ZeroIsOne", 0, 0, 1, 0, 2, 0},
                                           WidthCase{"Above32767IsCut", 3, 40000, 32767, 1, 0xFE,
                                                     0xFF},
                                           WidthCase{"Group47", 6, 300, 300, 2, 0x58, 0x02}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(K690, PairModeWritesBothChannelsAndTheirPairBits) {
  ASSERT_EQ(qor_k690_SetChannelMode(kSlot, 3, QOR_K690_MODE_PULSE_DIR), QOR_K690_OK);
  // Pair 1: A cleared, B set; frequency-select bits 2 and 3 cleared; both cleared.
  EXPECT_EQ(registerWrites(),
            (std::vector<std::string>{outp(reg(kPairA), 0x00), outp(reg(kPairB), 0x02),
                                      outp(reg(kFreqSelect), 0x00), outp(reg(kFreqSelect), 0x00),
                                      outp(reg(kCntClear), 0x04), outp(reg(kCntClear), 0),
                                      outp(reg(kCntClear), 0x08), outp(reg(kCntClear), 0)}));
  // Both channels of the pair report the mode, though only channel 3 was named.
  for (const int channel : {2, 3}) {
    int mode = 9;
    ASSERT_EQ(qor_k690_ReadChannelMode(kSlot, channel, &mode), QOR_K690_OK);
    EXPECT_EQ(mode, QOR_K690_MODE_PULSE_DIR) << channel;
  }

  // A/B phase sets B before A, so that the registers never hold A without B.
  fakePlatform().clearCalls();
  // Channel 2 names the same pair, so bit 1 (0x02) is set again.
  ASSERT_EQ(qor_k690_SetChannelMode(kSlot, 2, QOR_K690_MODE_AB_PHASE), QOR_K690_OK);
  auto writes = registerWrites();
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[0], outp(reg(kPairB), 0x02));
  EXPECT_EQ(writes[1], outp(reg(kPairA), 0x02));

  // A single-channel mode clears the pair's bits: A first.
  fakePlatform().clearCalls();
  // Frequency mode also sets channel 2's bit 2 (0x04) in the frequency-select register, after the
  // pair bits are cleared.
  ASSERT_EQ(qor_k690_SetChannelMode(kSlot, 2, QOR_K690_MODE_FREQ), QOR_K690_OK);
  writes = registerWrites();
  ASSERT_GE(writes.size(), 3u);
  EXPECT_EQ(writes[0], outp(reg(kPairA), 0x00));
  EXPECT_EQ(writes[1], outp(reg(kPairB), 0x00));
  EXPECT_EQ(writes[2], outp(reg(kFreqSelect), 0x04));
  int mode = 9;
  // The registers no longer hold A/B phase for this pair, yet channel 3 still reports it.
  ASSERT_EQ(qor_k690_ReadChannelMode(kSlot, 3, &mode), QOR_K690_OK);
  EXPECT_EQ(mode, QOR_K690_MODE_AB_PHASE) << "the partner keeps its recorded mode";
}

// ---- EEPROM protocol ----

// The line writes of the EEPROM register and the reads of its data out.
std::vector<std::string> eepromTraffic() {
  // Keeps the calls on the EEPROM register and every sleep, in call order. Line writes, data-out
  // reads and the settling sleep thus form one sequence.
  std::vector<std::string> traffic;
  const std::string lines = std::to_string(reg(kEeLines));
  for (const auto& text : calls({"_qor_outp", "_qor_inp", "os_Sleep"})) {
    // The "(" before the number matches only a first argument, so a value of 770 written to
    // another register does not count.
    if (text.find("(" + lines) != std::string::npos || text.starts_with("os_Sleep")) {
      traffic.push_back(text);
    }
  }
  return traffic;
}

TEST_F(K690, ReadWordClocksTheCommandThenSixteenBitsMostSignificantFirst) {
  constexpr uint16_t kWord = 0x0690;
  // The ID read of the module check comes first. Then one read per data bit, 0 or 1, most
  // significant bit first.
  answer("_qor_inp", {kId});
  for (int bit = 15; bit >= 0; --bit) answer("_qor_inp", {(kWord >> bit) & 1});
  int value = 0;
  ASSERT_EQ(qor_k690_EepReadWord(kSlot, 62, &value), QOR_K690_OK);
  EXPECT_EQ(value, kWord);

  std::vector<std::string> expected;
  auto line = [&](int v) { expected.push_back(outp(reg(kEeLines), v)); };
  // Start bit: data (0x04) high, chip select (0x01) added, then one clock (0x02) pulse.
  for (const int v : {0x04, 0x05, 0x07, 0x05}) line(v);
  // The command byte: READ (10) and address 62, each bit on a rising clock.
  int state = 0xFF;
  for (int bit = 7; bit >= 0; --bit) {
    // Clock low, with chip select and data kept.
    state &= 0x05;
    line(state);
    // Traced for 0xBE: bit 7 is 1 and writes 0x05, 0x05, 0x07; bit 6 is 0 and writes 0x05, 0x01,
    // 0x03.
    state = (((0x80 | 62) >> bit) & 1) != 0 ? (state | 0x04) : (state & 0x03);
    line(state);
    state |= 0x02;
    line(state);
  }
  // With data low, the clock is left high, drops, rises and drops again before any data bit is
  // read.
  for (const int v : {0x03, 0x01, 0x03, 0x01}) line(v);
  // For each bit the lines go to 0x05, the register is read, then the clock rises to 0x07.
  for (int bit = 0; bit < 16; ++bit) {
    line(0x05);
    expected.push_back(inp(reg(kEeLines)));
    line(0x07);
  }
  // First chip select alone, then all lines low, to end the read.
  line(0x01);
  line(0x00);
  EXPECT_EQ(eepromTraffic(), expected);
  // Every line write and every data-out read is followed by a pause.
  const auto all = calls({"_qor_outp", "_qor_inp", "_qor_refresh_screen"});
  const std::string pause = call("_qor_refresh_screen", {});
  // 82 entries: 66 line writes and 16 reads, each followed by one pause.
  EXPECT_EQ(static_cast<size_t>(std::count(all.begin(), all.end(), pause)), expected.size());
  // No pause follows the ID read or any other non-EEPROM call.
  for (size_t i = 1; i < all.size(); ++i) {
    if (all[i] == pause) {
      EXPECT_NE(all[i - 1].find(std::to_string(reg(kEeLines))), std::string::npos);
    }
  }
}

// The byte a command clocks in after its start bit: the data line at each of
// the eight rising clock edges.
int commandByte(const std::vector<std::string>& traffic, size_t start) {
  int byte = 0;
  for (size_t bit = 0; bit < 8; ++bit) {
    // Skips the four start-bit writes. Each bit takes three writes and the third is the rising
    // clock, so bit 0 sits at start + 6.
    const std::string& rising = traffic.at(start + 4 + 3 * bit + 2);
    // The value follows ", " in the recorded text, and stoi stops at the closing parenthesis.
    const int lines = std::stoi(rising.substr(rising.find(", ") + 2));
    EXPECT_EQ(lines & 0x03, 0x03) << "chip select and clock high: " << rising;
    // Built most significant bit first from the data line, bit 2.
    byte = byte << 1 | ((lines >> 2) & 1);
  }
  return byte;
}

TEST_F(K690, RefusedWordStillEnablesSleepsAndDisables) {
  // The address is refused with QOR_K690_ERR_RANGE, yet the enable and disable commands and the
  // sleep between them are still sent.
  ASSERT_EQ(qor_k690_EepWriteWord(kSlot, 64, 0x1234), QOR_K690_ERR_RANGE);
  const auto traffic = eepromTraffic();
  // Write enable (start bit, 00 11xxxx, chip select dropped), the settling
  // sleep, write disable (start bit, 00 00xxxx, chip select dropped); no word.
  constexpr size_t kCommandLines = 4 + 24 + 3;
  // Two commands of 31 lines each plus one sleep make 63 entries.
  ASSERT_EQ(traffic.size(), 2 * kCommandLines + 1);
  EXPECT_EQ(commandByte(traffic, 0), 0x30);
  // The 10 ms sleep lies between the two commands.
  EXPECT_EQ(traffic[kCommandLines], call("os_Sleep", {10}));
  EXPECT_EQ(commandByte(traffic, kCommandLines + 1), 0x00);
  // The disable command ends with the lines going 0x05, 0x04, then 0x00.
  EXPECT_EQ(std::vector<std::string>(traffic.end() - 3, traffic.end()),
            (std::vector<std::string>{outp(reg(kEeLines), 0x05), outp(reg(kEeLines), 0x04),
                                      outp(reg(kEeLines), 0x00)}));
}

// ---- the rest ----

TEST_F(K690, VersionDateAndUpdateTimes) {
  EXPECT_EQ(qor_k690_GetLibVersion(), 0x0500);
  // The four spare bytes, pre-filled with 'x', show whether the copy writes past
  // QOR_K690_LIB_DATE_SIZE.
  char date[QOR_K690_LIB_DATE_SIZE + 4];
  std::memset(date, 'x', sizeof date);
  // Returns the buffer it was given.
  EXPECT_EQ(qor_k690_GetLibDate(date), date);
  EXPECT_STREQ(date, "Jan  7 2009");
  EXPECT_EQ(date[QOR_K690_LIB_DATE_SIZE], 'x') << "twelve bytes, no more";
  EXPECT_EQ(qor_k690_GetLibDate(nullptr), nullptr);
  EXPECT_EQ(qor_k690_AutoScan(), 0);

  // The three update times read back in the order set, and neither call reaches the platform.
  ASSERT_EQ(k690_SetFreqUpdateTime(kSlot, 1, 2, 3), QOR_K690_OK);
  int a = 0, b = 0, c = 0;
  k690_ReadFreqUpdateTime(kSlot, &a, &b, &c);
  EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(calls({"_qor_outp", "_qor_inp"}).empty()) << "they reach no module";
}

}  // namespace
}  // namespace varn::slotmods::test
