// Remote module tags: the SDK operation each header and build picks, the bit
// and channel rules of runs, the tolerated analog errors, the writes, and the
// "TH" commands and replies.
#include <cmath>
#include <limits>

#include "driver_test_support.h"

namespace varn::driver::test {
namespace {

class RemoteTest : public DriverTest {
 protected:
  // Every remote test starts on a controller opened with default settings.
  void SetUp() override {
    DriverTest::SetUp();
    open();
  }
};

struct ReadOperationCase {
  const char* name;
  const char* header;
  const char* address;
  // Answer given to all seven read operations, so whichever one the driver picks returns it.
  Response response;
  // Expected call on CE; x86Call differs from it only in the DiNegativeOutputs and DoWithInputs
  // cases.
  std::string ceCall;
  std::string x86Call;
  double value;  // stored at position 0 (integer or real store by header)
};

class ReadOperationTest : public RemoteTest,
                          public ::testing::WithParamInterface<ReadOperationCase> {};

TEST_P(ReadOperationTest, PicksTheOperationAndStoresItsValue) {
  const ReadOperationCase& c = GetParam();
  // Setting defaults for every operation keeps the stored value independent of the driver's
  // choice; only the recorded call pins that choice down.
  recorder().setDefault("qor_ReadDI", c.response);
  recorder().setDefault("qor_ReadDO", c.response);
  recorder().setDefault("qor_ReadDIO", c.response);
  recorder().setDefault("qor_ReadAIAll", c.response);
  recorder().setDefault("qor_ReadAO", c.response);
  recorder().setDefault("qor_ReadCNT", c.response);
  recorder().setDefault("qor_ReadDICNT", c.response);
  const CallResult call = read(c.header, {c.address});
  ASSERT_EQ(call.result, 1);
  EXPECT_EQ(calls(), std::vector<std::string>{perLine(c.ceCall, c.x86Call)});
  auto values = records(1);
  ASSERT_EQ(finish(values).result, 1);
  // Compares against the integer or the real store, depending on the header. For example, DiPlain
  // reads word 0x10 at bit 4 and gets 1, and CounterPast31Bits turns 0xFFFFFFFF into -1.
  expectDeliveredNumber(values[0], c.value);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Reads, ReadOperationTest, ::testing::Values(
    ReadOperationCase{"DiPlain", "DI", "3:-1:8:0:4", words({0x10}),
        "qor_ReadDI(9, 4099, 8, &)", "qor_ReadDI(9, 4099, 8, &)", 1},
    // With outputs the DI/DO operation is used; only its DI word matters.
    ReadOperationCase{"DiWithOutputs", "DI", "3:-1:8:8:0", words({0x1, 0x0}),
        "qor_ReadDIO(9, 4099, 8, 8, &, &)", "qor_ReadDIO(9, 4099, 8, 8, &, &)", 1},
    ReadOperationCase{"DiNegativeOutputs", "DI", "3:-1:8:-1:0", words({0x1, 0x0}),
        "qor_ReadDI(9, 4099, 8, &)", "qor_ReadDIO(9, 4099, 8, -1, &, &)", 1},
    ReadOperationCase{"DoWithoutInputs", "DO", "3:-1:0:8:2", words({0x4}),
        "qor_ReadDO(9, 4099, 8, &)", "qor_ReadDO(9, 4099, 8, &)", 1},
    ReadOperationCase{"DoWithInputs", "DO", "3:-1:8:8:2", words({0x0, 0x4}),
        "qor_ReadDIO(9, 4099, 8, 8, &, &)", "qor_ReadDO(9, 4099, 8, &)", perLine(1.0, 0.0)},
    ReadOperationCase{"Ai", "AI", "0A:-1:4:0:2", reals({0.f, 1.f, 2.25f}),
        "qor_ReadAIAll(9, 4106, &)", "qor_ReadAIAll(9, 4106, &)", 2.25},
    ReadOperationCase{"Ao", "AO", "2:-1:0:4:1", reals({12.5f}),
        "qor_ReadAO(9, 4098, 1, 4, &)", "qor_ReadAO(9, 4098, 1, 4, &)", 12.5},
    ReadOperationCase{"Counter", "Counter", "5:-1:0:0:1", words({123456}),
        "qor_ReadCNT(9, 4101, 1, &)", "qor_ReadCNT(9, 4101, 1, &)", 123456},
    ReadOperationCase{"CounterPast31Bits", "Counter", "5:-1:0:0:1", words({0xFFFFFFFF}),
        "qor_ReadCNT(9, 4101, 1, &)", "qor_ReadCNT(9, 4101, 1, &)", -1},
    ReadOperationCase{"DiCounter", "DICounter", "5:-1:8:0:3", words({77}),
        "qor_ReadDICNT(9, 4101, 3, 8, &)", "qor_ReadDICNT(9, 4101, 3, 8, &)", 77}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

TEST_F(RemoteTest, DiRunTakesConsecutiveBitsOfOneRead) {
  // Only bits 5 and 7 are set.
  recorder().script("qor_ReadDI", words({0b1010'0000}));
  // The run starts at bit 4, and the three empty addresses take bits 5, 6 and 7 of the same word,
  // giving 0, 1, 0, 1.
  ASSERT_EQ(read("DI", {"3:-1:8:0:4", "", "", ""}).result, 1);
  // One read serves the whole run.
  EXPECT_EQ(calls(), std::vector<std::string>{"qor_ReadDI(9, 4099, 8, &)"});
  EXPECT_EQ(deliveredNumbers(4), (Numbers{0, 1, 0, 1}));
}

TEST_F(RemoteTest, BitNumbersPast31ReadZeroOnCeAndWrapOnX86) {
  // Bits 0, 1 and 31 are set, and the run covers bits 30 to 33.
  recorder().script("qor_ReadDI", words({0x80000003}));
  ASSERT_EQ(read("DI", {"1:-1:40:0:30", "", "", ""}).result, 1);
  // CE reads bits 32 and 33 as 0, while x86 wraps them to bits 0 and 1, which are both set.
  EXPECT_EQ(deliveredNumbers(4), perLine<Numbers>({0, 1, 0, 0}, {0, 1, 1, 1}));
}

TEST_F(RemoteTest, NegativeBitNumbersReadZero) {
  recorder().script("qor_ReadDI", words({0xFFFFFFFF}));
  // Starting at -2, bits -2 and -1 read 0 even though every bit is set, and the third tag reaches
  // bit 0.
  ASSERT_EQ(read("DI", {"1:-1:8:0:-2", "", ""}).result, 1);
  EXPECT_EQ(deliveredNumbers(3), (Numbers{0, 0, 1}));
  recorder().script("qor_ReadDO", words({0xFFFFFFFF}));
  // A DO tag at bit -1 also reads 0.
  ASSERT_EQ(read("DO", {"1:-1:0:8:-1"}).result, 1);
  EXPECT_EQ(deliveredNumbers(1), (Numbers{0}));
}

TEST_F(RemoteTest, AiRunTakesArrayEntriesAndNothingPastChannel14) {
  Response values;
  // Channel i reads i + 0.5, so each delivered value shows which channel it came from.
  for (int i = 0; i < QOR_AI_CHANNELS; ++i) values.reals.push_back(static_cast<float>(i) + 0.5f);
  recorder().script("qor_ReadAIAll", values);
  // Starting at channel 13, the run covers channels 13, 14 and 15.
  ASSERT_EQ(read("AI", {"0A:-1:8:0:13", "", ""}).result, 1);
  EXPECT_EQ(calls(), std::vector<std::string>{"qor_ReadAIAll(9, 4106, &)"});
  // Channel 15 has no reading.
  EXPECT_EQ(deliveredNumbers(3), (Numbers{13.5, 14.5, std::nullopt}));

  // Scripted again because each group makes its own qor_ReadAIAll call.
  recorder().script("qor_ReadAIAll", values);
  // A run from channel -1: that tag gets nothing, and the next tag gets channel 0, which is 0.5.
  ASSERT_EQ(read("AI", {"0A:-1:2:0:-1", ""}).result, 1);
  // Channel -1 has no reading.
  EXPECT_EQ(deliveredNumbers(2), (Numbers{std::nullopt, 0.5}));
}

TEST_F(RemoteTest, AiChannelsTheModuleDoesNotFillGetNoValue) {
  // Only two readings come back, so channels 2 and 3 have no entry.
  recorder().script("qor_ReadAIAll", reals({7.0f, 8.0f}));
  ASSERT_EQ(read("AI", {"1:-1:4:0:0", "", "", ""}).result, 1);
  EXPECT_EQ(deliveredNumbers(4), (Numbers{7.0, 8.0, std::nullopt, std::nullopt}));
}

struct AiErrorCase {
  int32_t error;
  // Whether the driver lets the group go on after this code.
  bool tolerated;
};

class AiErrorTest : public RemoteTest, public ::testing::WithParamInterface<AiErrorCase> {};

TEST_P(AiErrorTest, UnderAndOverRangeStillDeliverTheValues) {
  const AiErrorCase& c = GetParam();
  Response partial = reals({1.0f, 2.0f});
  // The first read returns its readings yet reports failure, with the case's code as the last
  // error.
  partial.result = 0;
  partial.lastError = c.error;
  recorder().script("qor_ReadAIAll", partial);
  // Answers the third tag, whose own address on module 2 starts a new read.
  recorder().script("qor_ReadAIAll", reals({3.0f}));
  // The empty second address continues the run and takes channel 1 from the first read.
  const CallResult call = read("AI", {"1:-1:2:0:0", "", "2:-1:1:0:0"});
  EXPECT_EQ(call.result, c.tolerated ? 1 : 0);
  EXPECT_EQ(call.status, c.tolerated ? 0 : c.error);
  // The driver asks the SDK for the reason either way; a failure ends the group there.
  EXPECT_EQ(calls({"qor_ReadAIAll", "qor_GetLastError"}),
            c.tolerated
                ? (std::vector<std::string>{"qor_ReadAIAll(9, 4097, &)", "qor_GetLastError()",
                                            "qor_ReadAIAll(9, 4098, &)"})
                : (std::vector<std::string>{"qor_ReadAIAll(9, 4097, &)", "qor_GetLastError()"}));
  if (c.tolerated) {
    // A tolerated code is only recorded as the last error, which no export
    // reports back.
    EXPECT_EQ(state().errors.lastError, c.error);
  }
  // A failed read ends the group before any tag has a value.
  const Numbers expected = c.tolerated ? Numbers{1.0, 2.0, 3.0} : Numbers(3, std::nullopt);
  // When tolerated, 1.0 and 2.0 come from the partial read and 3.0 from the second read.
  EXPECT_EQ(deliveredNumbers(3), expected);
}

INSTANTIATE_TEST_SUITE_P(Errors, AiErrorTest,
                         ::testing::Values(AiErrorCase{QOR_ERR_AI_UNDER_RANGE, true},
                                           AiErrorCase{QOR_ERR_AI_OVER_RANGE, true},
                                           AiErrorCase{QOR_ERR_TIMEOUT, false},
                                           AiErrorCase{QOR_ERR_CHANNEL_RANGE, false}));

struct WriteCase {
  const char* name;
  const char* header;
  const char* address;
  // Value handed to the write. AO narrows a real to float, so 1e300 becomes inf.
  Value value;
  // Expected calls. DI, AI, TH and an unknown header expect none, yet the write still succeeds.
  std::vector<std::string> expected;
};

class RemoteWriteTest : public RemoteTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(RemoteWriteTest, WritesThroughTheSdk) {
  const WriteCase& c = GetParam();
  const CallResult call = write(c.header, c.address, c.value);
  EXPECT_EQ(call.result, 1);
  EXPECT_EQ(call.status, 0);
  EXPECT_EQ(calls(), c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Writes, RemoteWriteTest, ::testing::Values(
    WriteCase{"DoPassesTheInteger", "DO", "3:-1:0:8:2", integerValue(7), {"qor_WriteDOBit(9, 4099, 8, 2, 7)"}},
    WriteCase{"AoNarrowsTheDouble", "AO", "2:-1:0:4:1", realValue(12.5), {"qor_WriteAO(9, 4098, 1, 4, 12.5)"}},
    WriteCase{"AoPastFloatRange", "AO", "2:-1:0:4:1", realValue(1e300), {"qor_WriteAO(9, 4098, 1, 4, inf)"}},
    WriteCase{"AoSuffixDigit", "AO:4", "2:-1:0:4:0", realValue(-3.0), {"qor_WriteAO(9, 4098, 0, 4, -3)"}},
    WriteCase{"CounterClears", "Counter", "5:-1:0:0:1", integerValue(99), {"qor_ClearCNT(9, 4101, 1)"}},
    WriteCase{"DiCounterClears", "DICounter", "5:-1:8:0:3", integerValue(0), {"qor_ClearDICNT(9, 4101, 3, 8)"}},
    WriteCase{"DiDoesNothing", "DI", "3:-1:8:0:0", integerValue(1), {}},
    WriteCase{"AiDoesNothing", "AI", "3:-1:8:0:0", realValue(1), {}},
    WriteCase{"ThDoesNothing", "TH", "3:0", realValue(1), {}},
    WriteCase{"UnknownDoesNothing", "XYZ", "3:-1", integerValue(1), {}}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

TEST_F(RemoteTest, AFailedWriteReportsTheSdkError) {
  recorder().script("qor_WriteDOBit", failure(QOR_ERR_REJECTED));
  const CallResult call = write("DO", "3:-1:0:8:2", integerValue(1));
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.status, QOR_ERR_REJECTED);
  // -1 shows whether the finish call writes a status at all.
  int32_t status = -1;
  EXPECT_EQ(UDrvWriteItemFinish(&status), 1);
  // Finishing after the failed write still succeeds with status 0, so the SDK's code is reported
  // only by the write call.
  EXPECT_EQ(status, 0);
}

// ---- "TH" ----

struct ThCommandCase {
  const char* address;
  // Command expected on the line: # followed by the module as two hex digits (1FF keeps FF), then
  // C0, then TC, TF or H for a second field of 0 or missing, 1, or 2.
  const char* command;
  // A reply whose letter matches the command, scripted so the read succeeds.
  const char* reply;
};

class ThCommandTest : public RemoteTest, public ::testing::WithParamInterface<ThCommandCase> {};

TEST_P(ThCommandTest, SendsTheMeasurementCommandOnTheRemoteLine) {
  const ThCommandCase& c = GetParam();
  recorder().script("uart_SendCmd", text(c.reply));
  ASSERT_EQ(read("TH", {c.address}).result, 1);
  EXPECT_EQ(calls(),
            std::vector<std::string>{std::string("uart_SendCmd(9, \"") + c.command + "\", &)"});
}

INSTANTIATE_TEST_SUITE_P(Commands, ThCommandTest,
                         ::testing::Values(ThCommandCase{"1A:1", "#1AC0TF", ">F+1.0000"},
                                           ThCommandCase{"5:2", "#05C0H", ">H+1.0000"},
                                           ThCommandCase{"5:0", "#05C0TC", ">C+1.0000"},
                                           ThCommandCase{"5", "#05C0TC", ">C+1.0000"},
                                           ThCommandCase{"1FF:0", "#FFC0TC", ">C+1.0000"}));

struct ThReplyCase {
  const char* reply;
  // Value expected after > and the quantity letter. Magnitudes beyond float range become infinity
  // with the same sign.
  float value;
};

class ThReplyTest : public RemoteTest, public ::testing::WithParamInterface<ThReplyCase> {};

TEST_P(ThReplyTest, ReadsTheValueAfterTheQuantityLetter) {
  const ThReplyCase& c = GetParam();
  recorder().script("uart_SendCmd", text(c.reply));
  ASSERT_EQ(read("TH", {"1:0"}).result, 1);
  auto values = records(1);
  ASSERT_EQ(finish(values).result, 1);
  EXPECT_EQ(values[0].type, UDRV_TYPE_REAL);
  // The real store holds the float widened to double, so the comparison is exact.
  EXPECT_EQ(values[0].value.real, static_cast<double>(c.value)) << c.reply;
}

const float kInfinity = std::numeric_limits<float>::infinity();

// Replies of any other shape: driver_reply_test.cpp.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Replies, ThReplyTest, ::testing::Values(
    ThReplyCase{">C+23.5000", 23.5f},  ThReplyCase{">C-5.2500", -5.25f},
    ThReplyCase{">C-0.0000", 0.0f},    ThReplyCase{">C+0.0001", 0.0001f},
    ThReplyCase{">C+1000000000000000000000000000000000000000.0000", kInfinity},
    ThReplyCase{">C-1000000000000000000000000000000000000000.0000", -kInfinity}));
// clang-format on

TEST_F(RemoteTest, ThReplyTooShortToHoldAValueFails) {
  // Each reply ends before any digit: it is empty, holds only >, or holds > and the letter.
  for (const char* reply : {"", ">", ">C"}) {
    recorder().script("uart_SendCmd", text(reply));
    // There are two tags, but the first reply fails, so the second tag, on module 2, never gets an
    // exchange.
    const CallResult call = read("TH", {"1:0", "2:0"});
    EXPECT_EQ(call.result, 0) << reply;
    EXPECT_EQ(call.status, QOR_ERR_BAD_REPLY) << reply;
    // The failing tag gets no value.
    EXPECT_EQ(deliveredNumbers(1), (Numbers{std::nullopt})) << reply;
  }
  EXPECT_EQ(calls({"uart_SendCmd"}).size(), 3u);  // the second tag is never served
}

TEST_F(RemoteTest, ThExchangeFailureReportsTheSdkError) {
  recorder().script("uart_SendCmd", failure(QOR_ERR_TIMEOUT));
  const CallResult call = read("TH", {"1:0"});
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.status, QOR_ERR_TIMEOUT);
  // The exchange sends #01C0TC for address 1:0, then asks the SDK for the reason.
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"uart_SendCmd(9, \"#01C0TC\", &)", "qor_GetLastError()"}));
}

TEST_F(RemoteTest, ThTagsFormNoRuns) {
  recorder().setDefault("uart_SendCmd", text(">C+1.0000"));
  // The empty middle address does not continue from the first tag as DI or AI runs do, so only two
  // exchanges happen.
  ASSERT_EQ(read("TH", {"1:0", "", "2:0"}).result, 1);
  EXPECT_EQ(calls().size(), 2u);
}

TEST_F(RemoteTest, ThIsNotServedOnTheRemoteBranch) {
  // A second field of -1 makes no exchange, yet the read still succeeds.
  EXPECT_EQ(read("TH", {"1:-1"}).result, 1);
  EXPECT_TRUE(calls().empty());
}

TEST_F(DriverTest, ThOnAControllerWithoutSlotsStoresNothing) {
  // Without slots, TH succeeds but makes no call and leaves the tag without a value.
  open({}, /*slots=*/false);
  const CallResult call = read("TH", {"1:0"});
  EXPECT_EQ(call.result, 1);
  EXPECT_EQ(call.status, 0);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(deliveredNumbers(1), (Numbers{std::nullopt}));
}

TEST_F(RemoteTest, ThIsFoundInsideTheHeaderOnCeOnly) {
  recorder().setDefault("uart_SendCmd", text(">C+1.0000"));
  // The header XTHX contains TH; CE serves it, while x86 makes no call.
  ASSERT_EQ(read("XTHX", {"1:0"}).result, 1);
  EXPECT_EQ(calls().size(), kCe ? 1u : 0u);
}

}  // namespace
}  // namespace varn::driver::test
