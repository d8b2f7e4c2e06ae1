// Expansion-board tags: the board SDK and board library calls each header
// makes, in order, with the run rules, the ZB301 type code from the header,
// the settling delay before each analog run, failures, and what the x86
// build (no boards) and a controller without slots do with the same tags.
// The board libraries are the recording stand-ins of driver_board_libraries.cpp.
#include <limits>
#include <optional>

#include "driver_test_support.h"

namespace varn::driver::test {
namespace {

// Every call a board tag may make.
const std::vector<std::string> kBoardCalls{
    "ZBB_ReadDI",     "ZBB_WriteDOBit",  "ZB302_SetDelay",  "ZB302K_SetDelay", "ZB301_AnalogIn",
    "ZB302_AnalogIn", "ZB302K_AnalogIn", "ZB301_AnalogOut", "ZB302_AnalogOut", "ZB302K_AnalogOut"};

// What a tag's value record holds after the finishing call.
struct Delivered {
  // Checked against the record's type after finish; 0 makes the test expect untouchedType(), so
  // the record must be left as the driver found it.
  int32_t type;  // UDRV_TYPE_INTEGER or UDRV_TYPE_REAL; 0: untouched (no value)
  // A double holds every int32 and every float exactly, so one field can be compared with either
  // value.integer or value.real, depending on the type.
  double value;
};
constexpr Delivered integerOf(int32_t value) {
  return {UDRV_TYPE_INTEGER, static_cast<double>(value)};
}
constexpr Delivered realOf(float value) {
  return {UDRV_TYPE_REAL, static_cast<double>(value)};
}
// Expected for a tag that lies outside its run, got a NaN reading, or has a header that is never
// read.
constexpr Delivered kNoValue{0, 0.0};

// Scripts for the same function are used in the order they were queued, so the nth entry answers
// that function's nth call.
struct Scripted {
  const char* function;
  Response response;
};

// The ce fields hold what a CE build must do. On x86, perLine replaces ceCalls with an empty list
// and the finish status must be UDRV_STATUS_NO_DELIVERY_RULE, so ceValues and ceFinishStatus are
// not checked there.
struct BoardReadCase {
  const char* name;
  const char* header;
  // One entry per tag of the group. An empty string carries every field over from the tag before,
  // so a run continues from the previous tag's start.
  std::vector<std::string_view> addresses;
  std::vector<Scripted> scripts;
  std::vector<std::string> ceCalls;
  std::vector<Delivered> ceValues;
  int32_t ceFinishStatus;
};

class BoardReadTest : public DriverTest, public ::testing::WithParamInterface<BoardReadCase> {};

TEST_P(BoardReadTest, CallsTheBoardAndDeliversItsValues) {
  const BoardReadCase& c = GetParam();
  open();
  for (const Scripted& s : c.scripts) recorder().script(s.function, s.response);
  // Reading only starts the group. The result is 1 and the status 0 even for cases whose values
  // later fail, because values are only handed over by finish.
  const CallResult start = read(c.header, c.addresses);
  EXPECT_EQ(start.result, 1);
  EXPECT_EQ(start.status, 0);
  // Only board calls are compared, so platform calls the group makes around them do not affect the
  // check.
  EXPECT_EQ(calls(kBoardCalls), perLine(c.ceCalls, {})) << "the x86 build has no boards";

  // One record per tag, so a tag beyond its run, such as the third in DiRunEndsAtField3, can be
  // seen to stay untouched.
  auto values = records(c.addresses.size());
  const CallResult done = finish(values);
  if constexpr (!kCe) {
    EXPECT_EQ(done.status, UDRV_STATUS_NO_DELIVERY_RULE);
    return;
  }
  EXPECT_EQ(done.status, c.ceFinishStatus);
  ASSERT_EQ(values.size(), c.ceValues.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Delivered& expected = c.ceValues[i];
    if (expected.type == 0) {
      EXPECT_EQ(values[i].type, untouchedType()) << "tag " << i << " got a value";
    } else if (expected.type == UDRV_TYPE_INTEGER) {
      EXPECT_EQ(values[i].type, UDRV_TYPE_INTEGER) << "tag " << i;
      EXPECT_EQ(values[i].value.integer, expected.value) << "tag " << i;
    } else {
      EXPECT_EQ(values[i].type, UDRV_TYPE_REAL) << "tag " << i;
      EXPECT_EQ(values[i].value.real, expected.value) << "tag " << i;
    }
  }
}

Response volts(float value) {
  return reals({value});
}
// NaN is the value a library gives for a channel it refuses; the cases expect the tag to get no
// value and the status to become UDRV_STATUS_VALUES_UNSERVED.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// clang-format off
INSTANTIATE_TEST_SUITE_P(Reads, BoardReadTest, ::testing::Values(
    // One DI word per run; field 3 is the longest run, field 5 its first bit.
    BoardReadCase{"DiRunTakesBitsOfOneWord", "ZB302DI", {"0:0:4:4:0", "", "", ""},
        {{"ZBB_ReadDI", words({0b1010})}},
        {"ZBB_ReadDI(4, &)"},
        {integerOf(0), integerOf(1), integerOf(0), integerOf(1)}, 0},
    BoardReadCase{"DiRunEndsAtField3", "ZBDI", {"0:0:2:0:2", "", ""},
        {{"ZBB_ReadDI", words({0b0100})}},
        {"ZBB_ReadDI(2, &)"},
        {integerOf(1), integerOf(0), kNoValue}, UDRV_STATUS_VALUES_UNSERVED},
    BoardReadCase{"DiBitsPast31ReadZero", "ZB401DI", {"0:0:4:0:31", ""},
        {{"ZBB_ReadDI", words({0x80000000u})}},
        {"ZBB_ReadDI(4, &)"},
        {integerOf(1), integerOf(0)}, 0},
    // Analog runs: one library call per channel, the settling delay first.
    BoardReadCase{"Zb302kRunReadsConsecutiveChannels", "ZB302KAI", {"0:0:8:0:1", "", ""},
        {{"ZB302K_AnalogIn", volts(1.5f)}, {"ZB302K_AnalogIn", volts(-2.25f)},
         {"ZB302K_AnalogIn", volts(9.75f)}},
        {"ZB302K_SetDelay(125)", "ZB302K_AnalogIn(1)", "ZB302K_AnalogIn(2)", "ZB302K_AnalogIn(3)"},
        {realOf(1.5f), realOf(-2.25f), realOf(9.75f)}, 0},
    BoardReadCase{"Zb302EachRunSetsTheDelay", "ZB302AI", {"0:0:1:0:6", "0:0:1:0:0"},
        {{"ZB302_AnalogIn", volts(4.0f)}, {"ZB302_AnalogIn", volts(-4.0f)}},
        {"ZB302_SetDelay(125)", "ZB302_AnalogIn(6)", "ZB302_SetDelay(125)", "ZB302_AnalogIn(0)"},
        {realOf(4.0f), realOf(-4.0f)}, 0},
    BoardReadCase{"Zb301TypeFromTheHeaderSuffix", "ZB301AI:2", {"0:0:8:0:3", ""},
        {{"ZB301_AnalogIn", volts(0.5f)}, {"ZB301_AnalogIn", volts(0.25f)}},
        {"ZB301_AnalogIn(3, 2)", "ZB301_AnalogIn(4, 2)"},
        {realOf(0.5f), realOf(0.25f)}, 0},
    BoardReadCase{"Zb301TypeFromTheLastCharacter", "ZB301AI:17", {"0:0:1:0:0"},
        {{"ZB301_AnalogIn", volts(1.0f)}},
        {"ZB301_AnalogIn(0, 7)"},
        {realOf(1.0f)}, 0},
    BoardReadCase{"Zb301WithoutSuffixPassesTheLetter", "ZB301AI", {"0:0:1:0:0"},
        {{"ZB301_AnalogIn", volts(kNaN)}},
        {"ZB301_AnalogIn(0, 25)"},
        {kNoValue}, UDRV_STATUS_VALUES_UNSERVED},
    // A reading the library refuses (NaN) leaves its tag without a value.
    BoardReadCase{"RefusedChannelGetsNoValue", "ZB302AI", {"0:0:8:0:7", ""},
        {{"ZB302_AnalogIn", volts(3.0f)}, {"ZB302_AnalogIn", volts(kNaN)}},
        {"ZB302_SetDelay(125)", "ZB302_AnalogIn(7)", "ZB302_AnalogIn(8)"},
        {realOf(3.0f), kNoValue}, UDRV_STATUS_VALUES_UNSERVED},
    // A ZB302K channel without calibration reads NaN; the run goes on after it.
    BoardReadCase{"UncalibratedZb302kChannelGetsNoValue", "ZB302KAI", {"0:0:8:0:3", "", ""},
        {{"ZB302K_AnalogIn", volts(1.5f)}, {"ZB302K_AnalogIn", volts(kNaN)},
         {"ZB302K_AnalogIn", volts(-2.0f)}},
        {"ZB302K_SetDelay(125)", "ZB302K_AnalogIn(3)", "ZB302K_AnalogIn(4)", "ZB302K_AnalogIn(5)"},
        {realOf(1.5f), kNoValue, realOf(-2.0f)}, UDRV_STATUS_VALUES_UNSERVED},
    // Output headers, "ZB" and "ZB-DO" are not read: no call, nothing stored.
    BoardReadCase{"OutputHeaderStoresNothing", "ZB203DO", {"0:0:0:4:0"}, {}, {}, {kNoValue}, 0},
    BoardReadCase{"AnalogOutputHeaderStoresNothing", "ZB302AO", {"0:0:0:2:0"}, {}, {},
        {kNoValue}, 0},
    BoardReadCase{"ZbIsNotServed", "ZB", {"0:-1:0:0:0"}, {}, {}, {kNoValue}, 0}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

class BoardTagTest : public DriverTest {};

// Each of the three tags gives a full address, so the driver reads the word again for each tag.
// The first read answers 0x1 and the second fails, so the third tag is never reached.
TEST_F(BoardTagTest, FailedDiReadEndsTheGroupWithTheSdkError) {
  open();
  recorder().script("ZBB_ReadDI", words({0x1}));
  recorder().script("ZBB_ReadDI", failure(QOR_ERR_NO_MODULE));
  const CallResult call = read("ZB301DI", {"0:0:4:0:0", "0:0:4:0:1", "0:0:4:0:2"});
  // The x86 build makes no board calls, so the group succeeds and the failure script is never
  // used.
  if constexpr (!kCe) {
    EXPECT_EQ(call.result, 1);
    EXPECT_TRUE(calls(kBoardCalls).empty());
    return;
  }
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.status, QOR_ERR_NO_MODULE);
  EXPECT_EQ(calls(kBoardCalls), (std::vector<std::string>{"ZBB_ReadDI(4, &)", "ZBB_ReadDI(4, &)"}))
      << "tags after the failing one are not read";
  // Bit 0 of 0x1 gives the first tag the value 1; the two tags from the failed read onward get
  // nothing.
  EXPECT_EQ(deliveredNumbers(3), (Numbers{1, std::nullopt, std::nullopt}))
      << "the tag before the failure keeps its value";
}

// The second argument to open turns slots off, so every board header, read or write, takes the
// remote branch, which makes no board call and still reports success.
TEST_F(BoardTagTest, WithoutSlotsBoardTagsTakeTheRemoteBranchAndDoNothing) {
  open({}, false);
  EXPECT_EQ(read("ZB302DI", {"0:0:4:0:0"}).result, 1);
  EXPECT_EQ(read("ZB302KAI", {"0:0:1:0:0"}).result, 1);
  EXPECT_EQ(write("ZB302DO", "0:0:0:4:1", integerValue(1)).result, 1);
  EXPECT_EQ(write("ZB302AO", "0:0:0:2:1", realValue(1.0)).result, 1);
  EXPECT_TRUE(calls(kBoardCalls).empty());
}

// As with reads, the ce fields apply only to CE; on x86 the expected status is 0 with no board
// calls.
struct BoardWriteCase {
  const char* name;
  const char* header;
  const char* address;
  Value value;
  std::vector<std::string> ceCalls;
  int32_t ceStatus;
};

class BoardWriteTest : public DriverTest, public ::testing::WithParamInterface<BoardWriteCase> {};

TEST_P(BoardWriteTest, WritesThroughTheBoard) {
  const BoardWriteCase& c = GetParam();
  open();
  const CallResult call = write(c.header, c.address, c.value);
  // The result follows the status: 1 when the status is 0, otherwise 0. For example,
  // UDRV_STATUS_BAD_FIELD gives a result of 0.
  const int32_t status = perLine(c.ceStatus, 0);
  EXPECT_EQ(call.status, status);
  EXPECT_EQ(call.result, status == 0 ? 1 : 0);
  EXPECT_EQ(calls(kBoardCalls), perLine(c.ceCalls, {}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Writes, BoardWriteTest, ::testing::Values(
    BoardWriteCase{"DoBitThroughTheSdk", "ZB302DO", "0:0:0:4:2", integerValue(1),
        {"ZBB_WriteDOBit(4, 2, 1)"}, 0},
    BoardWriteCase{"DoPassesTheInteger", "ZB203DO", "0:0:0:8:7", integerValue(5),
        {"ZBB_WriteDOBit(8, 7, 5)"}, 0},
    BoardWriteCase{"DoRefusesAFraction", "ZBDO", "0:0:0:4:0", realValue(0.5), {},
        UDRV_STATUS_BAD_VALUE},
    BoardWriteCase{"Zb302AoWithChannel", "ZB302AO", "0:0:0:2:1", realValue(2.5),
        {"ZB302_AnalogOut(1, 2.5)"}, 0},
    BoardWriteCase{"Zb302kAoWithChannel", "ZB302KAO", "0:0:0:2:0", realValue(-7.25),
        {"ZB302K_AnalogOut(0, -7.25)"}, 0},
    BoardWriteCase{"Zb301AoTakesNoChannel", "ZB301AO", "0:0:0:1:3", realValue(2.5),
        {"ZB301_AnalogOut(2.5)"}, 0},
    BoardWriteCase{"AoNarrowsPastTheFloatRange", "ZB301AO", "0:0:0:1:0", realValue(1e300),
        {"ZB301_AnalogOut(inf)"}, 0},
    BoardWriteCase{"AoChannelTheBoardLacks", "ZB302KAO", "0:0:0:2:2", realValue(1.0), {},
        UDRV_STATUS_BAD_FIELD},
    BoardWriteCase{"AoNegativeChannel", "ZB302AO", "0:0:0:2:-1", realValue(1.0), {},
        UDRV_STATUS_BAD_FIELD},
    BoardWriteCase{"InputHeaderWritesNothing", "ZB302KAI", "0:0:8:0:0", realValue(1.0), {}, 0},
    BoardWriteCase{"ZbDashDoWritesNothing", "ZB-DO", "0:-1:0:4:0", integerValue(1), {}, 0}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

TEST_F(BoardTagTest, FailedDoWriteReportsTheSdkError) {
  // A write returns its error straight away, unlike a read group, whose values wait for finish.
  open();
  recorder().script("ZBB_WriteDOBit", failure(QOR_ERR_CHANNEL_RANGE));
  const CallResult call = write("ZB302DO", "0:0:0:4:9", integerValue(1));
  EXPECT_EQ(call.result, kCe ? 0 : 1);
  EXPECT_EQ(call.status, kCe ? QOR_ERR_CHANNEL_RANGE : 0);
}

}  // namespace
}  // namespace varn::driver::test
