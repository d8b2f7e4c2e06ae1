// libqor_k720 against the recording platform fake: the active-input rule,
// output and configuration writes with their messages, the read orders, and
// the slots it refuses.
// (End to end against the register model: slotmods_k690_integration_test.)
#include <cstring>

#include "qor_k720.h"
#include "slotmods_test_support.h"

namespace varn::slotmods::test {
namespace {

// Lies below the default slot count of 8 that SetUp gives.
constexpr int kSlot = 3;

class K720 : public ::testing::Test {
 protected:
  void SetUp() override {
    fakePlatform().reset();
    // Slots are checked against qor_GetSlotCount: with 8, slot 3 is accepted; the refusal test
    // lowers the count to 4.
    setDefault("qor_GetSlotCount", 8);
  }
  // What the four reads of the active-input word give, in their order:
  // read-back high, read-back low, inputs high, inputs low.
  static void answerActive(uint16_t inputs, uint16_t readBack) {
    // Queued in read order, with each 16-bit word as its high byte and then its low byte.
    answer("_qor_slot_inp", {readBack >> 8, readBack & 0xFF, inputs >> 8, inputs & 0xFF});
  }
  static std::vector<std::string> activeReads() {
    // Registers 8 and 6 hold the read-back word, the same pair that ReadDO16 reads; registers 4
    // and 2 hold the inputs.
    return {slotInp(kSlot, 8), slotInp(kSlot, 6), slotInp(kSlot, 4), slotInp(kSlot, 2)};
  }
};

struct ActiveCase {
  const char* name;
  uint16_t inputs;
  uint16_t readBack;
  int active;
};

void PrintTo(const ActiveCase& c, std::ostream* os) {
  *os << c.name;
}

class K720Active : public K720, public ::testing::WithParamInterface<ActiveCase> {};

// Active is ~inputs & ~readBack. For HighByte, 0xFF00 & 0x0FFF = 0x0F00, so a read-back 1 masks
// its channel.
TEST_P(K720Active, IsAnInputBitAndAReadBackBitBothZero) {
  answerActive(GetParam().inputs, GetParam().readBack);
  EXPECT_EQ(qor_k720_UDIO_DI16(kSlot), GetParam().active);
  auto expected = activeReads();
  // The slot-count check comes before any register read.
  expected.insert(expected.begin(), call("qor_GetSlotCount", {}));
  EXPECT_EQ(calls(), expected);
}

INSTANTIATE_TEST_SUITE_P(Words, K720Active,
                         ::testing::Values(ActiveCase{"NoSignals", 0xFFFF, 0x0000, 0},
                                           ActiveCase{"SignalOnChannel0", 0xFFFE, 0x0000, 0x0001},
                                           ActiveCase{"ReadBackOneIsNeverActive", 0xFFFE, 0x0001,
                                                      0},
                                           ActiveCase{"HighByte", 0x00FF, 0xF000, 0x0F00},
                                           ActiveCase{"AllActive", 0x0000, 0x0000, 0xFFFF}),
                         [](const auto& row) { return std::string(row.param.name); });

struct WriteCase {
  const char* name;
  void (*write)(int, int);
  uint16_t inputs;
  uint16_t readBack;
  int value;
  const char* message;  // null: none
  // The expected _qor_slot_outp calls, low byte first.
  std::vector<std::string> writes;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.name;
}

class K720Writes : public K720, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(K720Writes, RefuseActiveInputsWithAMessage) {
  const WriteCase& c = GetParam();
  answerActive(c.inputs, c.readBack);
  c.write(kSlot, c.value);
  std::vector<std::string> expected = activeReads();
  // The message comes before the writes it concerns.
  if (c.message != nullptr) {
    expected.push_back("os_MessageBox(\"Error\", \"" + std::string(c.message) + "\")");
  }
  expected.insert(expected.end(), c.writes.begin(), c.writes.end());
  // Filtered to register and message calls, which leaves out the slot-count lookups.
  EXPECT_EQ(calls({"_qor_slot_inp", "_qor_slot_outp", "os_MessageBox"}), expected);
}

// Outputs of 0x0003 with channel 0 active are written as 0x0002 and the message names 0x1; 0x7A5A5
// keeps only 0xA5A5; configuration goes to registers 10 and 12; inputs of 0xFCFF make 0x0300
// active, which 0x0F01 overlaps, so nothing is written; a read-back of 0x0001 leaves channel 0
// inactive.
INSTANTIATE_TEST_SUITE_P(
    Words, K720Writes,
    ::testing::Values(WriteCase{"OutputsWithoutConflict",
                                qor_k720_UDIO_WriteDO16,
                                0xFFFF,
                                0x0000,
                                0x00FF,
                                nullptr,
                                {slotOutp(kSlot, 0, 0xFF), slotOutp(kSlot, 2, 0x00)}},
                      WriteCase{"OutputOnAnActiveInputIsWrittenAsZero",
                                qor_k720_UDIO_WriteDO16,
                                0xFFFE,
                                0x0000,
                                0x0003,
                                "Do not Output Do when Di input.\nerror channel=0x1",
                                {slotOutp(kSlot, 0, 0x02), slotOutp(kSlot, 2, 0x00)}},
                      WriteCase{"OnlyTheLow16BitsCount",
                                qor_k720_UDIO_WriteDO16,
                                0xFFFF,
                                0x0000,
                                0x7A5A5,
                                nullptr,
                                {slotOutp(kSlot, 0, 0xA5), slotOutp(kSlot, 2, 0xA5)}},
                      WriteCase{"ConfigurationWithoutConflict",
                                qor_k720_UDIO_WriteConfig_16,
                                0xFFFF,
                                0x0000,
                                0x1234,
                                nullptr,
                                {slotOutp(kSlot, 10, 0x34), slotOutp(kSlot, 12, 0x12)}},
                      WriteCase{
                          "ConfigurationOverActiveInputsIsRefusedWhole",
                          qor_k720_UDIO_WriteConfig_16,
                          0xFCFF,
                          0x0000,
                          0x0F01,
                          "Please remove the input signal before you want to change the channel "
                          "status.\nerror channel=0x300",
                          {}},
                      WriteCase{"ConfigurationOfAChannelDrivingItsOutput",
                                qor_k720_UDIO_WriteConfig_16,
                                0xFFFE,
                                0x0001,
                                0x0001,
                                nullptr,
                                {slotOutp(kSlot, 10, 0x01), slotOutp(kSlot, 12, 0)}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(K720, WordReadsTakeTheHighByteFirst) {
  // Answered in call order: registers 8 and 6 for outputs, 12 and 10 for configuration, and 14 for
  // the firmware byte.
  answer("_qor_slot_inp", {0x12, 0x34, 0xAB, 0xCD, 0x21});
  EXPECT_EQ(qor_k720_UDIO_ReadDO16(kSlot), 0x1234);
  EXPECT_EQ(qor_k720_UDIO_ReadConfig_16(kSlot), 0xABCD);
  EXPECT_EQ(qor_k720_GetFirmwareVersion(kSlot), 0x21);
  EXPECT_EQ(calls({"_qor_slot_inp"}),
            (std::vector<std::string>{slotInp(kSlot, 8), slotInp(kSlot, 6), slotInp(kSlot, 12),
                                      slotInp(kSlot, 10), slotInp(kSlot, 14)}));
}

TEST_F(K720, SlotsTheControllerLacksAreRefused) {
  setDefault("qor_GetSlotCount", 4);
  // 260 has the low byte 3 of an accepted slot, while -1, 4 and 8 fall outside a count of four.
  for (const int slot : {-1, 4, 8, 256 + kSlot}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(qor_k720_UDIO_DI16(slot), QOR_K720_ERR_SLOT);
    EXPECT_EQ(qor_k720_UDIO_ReadDO16(slot), QOR_K720_ERR_SLOT);
    EXPECT_EQ(qor_k720_UDIO_ReadConfig_16(slot), QOR_K720_ERR_SLOT);
    EXPECT_EQ(qor_k720_GetFirmwareVersion(slot), QOR_K720_ERR_SLOT);
    qor_k720_UDIO_WriteDO16(slot, 1);
    qor_k720_UDIO_WriteConfig_16(slot, 1);
  }
  // Only register and message calls are checked, so the slot-count lookup that each call makes is
  // allowed.
  EXPECT_TRUE(calls({"_qor_slot_inp", "_qor_slot_outp", "os_MessageBox"}).empty());
}

TEST_F(K720, VersionAndDate) {
  EXPECT_EQ(qor_k720_GetLibVersion(), 4096);
  char date[QOR_K720_LIB_DATE_SIZE];
  // Same buffer rule as libqor_k710's GetLibDate: the caller's own buffer comes back, and null
  // gives null.
  EXPECT_EQ(qor_k720_GetLibDate(date), date);
  EXPECT_STREQ(date, "Apr 15 2011");
  EXPECT_EQ(qor_k720_GetLibDate(nullptr), nullptr);
}

}  // namespace
}  // namespace varn::slotmods::test
