// Slot modules through the SDK (on-board "DI", "DO", "AI", "AO", "Counter",
// "DICounter"): the bus field 1 picks, the operation fields 3 and 4 and the
// K7502M flag pick, the runs, the K7502M read-modify-write of one output, and
// the failure rule. Slot 3 exists on both lines; kSlotBusHandle is the
// slot-bus port, 0 the parallel slot bus.
#include <optional>

#include "driver_test_support.h"

namespace varn::driver::test {
namespace {

// Drives the local slot driver through a recording SDK and checks three things for each test:
// which SDK call the driver chose, the numbers it delivered per tag position, and the result and
// status it returned. The parameterized read and write suites choose the module reported in slot 3
// and the address. The recorder then answers, by default or from a script, and the test compares
// the recorded calls with the call expected for the current line, which perLine picks between the
// CE and x86 strings. K7502M single-bit writes are checked as a read of the output word followed
// by one whole-word write. The failure cases script a healthy reply followed by a failing one, so
// the second tag's operation is the one that fails.
constexpr int kSlot = 3;

// Every SDK point read answers with the same response.
void answerEveryRead(const Response& response) {
  // Default answers for every read the driver could pick mean whichever operation it chooses gets
  // the same reply, so only the calls() check decides which operation was correct.
  for (const char* name :
       {"qor_ReadDI", "qor_ReadDO", "qor_ReadDIO", "qor_ReadDIO_MF", "qor_ReadAIAll", "qor_ReadAO",
        "qor_ReadCNT", "qor_ReadDICNT", "qor_ReadDICNT_MF"}) {
    recorder().setDefault(name, response);
  }
}

class LocalTest : public DriverTest {
 protected:
  void openWith(const std::string& moduleInSlot3) {
    // An empty name reports no module at all, so slot 3 is seen as an ordinary slot rather than a
    // K7502M.
    if (moduleInSlot3.empty()) {
      openWithModules({});
    } else {
      openWithModules({{kSlot, moduleInSlot3}});
    }
  }
};

struct LocalReadCase {
  const char* name;
  const char* module;  // reported for slot 3 ("" empty)
  const char* header;
  std::vector<std::string_view> addresses;
  Response response;
  std::string ceCall;
  std::string x86Call;
  // One entry per address position; its size also sets how many records are handed to finish().
  std::vector<std::optional<double>> values;  // per position; nullopt: no value
};

class LocalReadTest : public LocalTest, public ::testing::WithParamInterface<LocalReadCase> {};

TEST_P(LocalReadTest, PicksTheOperationAndDeliversItsValues) {
  const LocalReadCase& c = GetParam();
  openWith(c.module);
  answerEveryRead(c.response);
  const CallResult call = read(c.header, c.addresses);
  ASSERT_EQ(call.result, 1) << call.status;
  // Exactly one SDK call is expected, even for multi-position runs, and the CE and x86 lines may
  // expect different call strings.
  EXPECT_EQ(calls(), std::vector<std::string>{perLine(c.ceCall, c.x86Call)});
  auto values = records(c.values.size());
  const CallResult delivered = finish(values);
  bool unserved = false;
  for (std::size_t p = 0; p < c.values.size(); ++p) {
    // An unserved position must keep the record type that records() gave it; one such position is
    // enough to require the unserved status at the end.
    if (!c.values[p]) {
      unserved = true;
      EXPECT_EQ(values[p].type, untouchedType()) << "position " << p;
    } else if (values[p].type == UDRV_TYPE_REAL) {
      EXPECT_EQ(values[p].value.real, *c.values[p]) << "position " << p;
    } else {
      EXPECT_EQ(values[p].type, UDRV_TYPE_INTEGER) << "position " << p;
      EXPECT_EQ(values[p].value.integer, *c.values[p]) << "position " << p;
    }
  }
  EXPECT_EQ(delivered.status, unserved ? UDRV_STATUS_VALUES_UNSERVED : 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Reads, LocalReadTest, ::testing::Values(
    // "DI": field 4 = 0 reads the inputs alone, otherwise both words.
    LocalReadCase{"DiParallel", "", "DI", {"-1:3:8:0:2"}, words({0x4}),
        "qor_ReadDI(0, 3, 8, &)", "qor_ReadDI(0, 3, 8, &)", {1}},
    LocalReadCase{"DiParallelWithOutputs", "", "DI", {"-1:3:8:4:0"}, words({0x1, 0x0}),
        "qor_ReadDIO(0, 3, 8, 4, &, &)", "qor_ReadDIO(0, 3, 8, 4, &, &)", {1}},
    LocalReadCase{"DiSerialWithOutputs", "SIM-DIO", "DI", {"1F:3:8:4:0"}, words({0x1, 0x0}),
        "qor_ReadDIO(7, 3, 8, 4, &, &)", "qor_ReadDIO(7, 3, 8, 4, &, &)", {1}},
    LocalReadCase{"DiK7502mWithOutputs", "K7502M", "DI", {"0:3:8:4:0"}, words({0x1, 0x0}),
        "qor_ReadDIO_MF(7, 3, 8, 4, &, &)", "qor_ReadDIO_MF(7, 3, 8, 4, &, &)", {1}},
    LocalReadCase{"DiK7502mWithoutOutputs", "K7502M", "DI", {"0:3:8:0:0"}, words({0x1}),
        "qor_ReadDI(7, 3, 8, &)", "qor_ReadDI(7, 3, 8, &)", {1}},
    // A K7502M sits on the serial bus: the parallel bus never uses its forms.
    LocalReadCase{"DiParallelOnK7502mSlot", "K7502M", "DI", {"-1:3:8:4:0"}, words({0x0, 0x0}),
        "qor_ReadDIO(0, 3, 8, 4, &, &)", "qor_ReadDIO(0, 3, 8, 4, &, &)", {0}},
    // A run takes bits field 5 + k; bits 32 and up read 0 on both lines.
    LocalReadCase{"DiRunPastBit31", "", "DI", {"-1:3:4:0:30", "", "", ""}, words({0xC0000000}),
        "qor_ReadDI(0, 3, 4, &)", "qor_ReadDI(0, 3, 4, &)", {1, 1, 0, 0}},
    LocalReadCase{"DiRunEndsAtField3", "", "DI", {"-1:3:2:0:0", "", ""}, words({0x7}),
        "qor_ReadDI(0, 3, 2, &)", "qor_ReadDI(0, 3, 2, &)", {1, 1, std::nullopt}},
    LocalReadCase{"DiWithoutInputsHasNoBit", "", "DI", {"-1:3:0:0:0"}, words({0x1}),
        "qor_ReadDI(0, 3, 0, &)", "qor_ReadDI(0, 3, 0, &)", {std::nullopt}},
    // Slot numbers past the slot tables are passed on, never looked up.
    LocalReadCase{"DiSlotPastTheTables", "", "DI", {"0:300:8:4:0"}, words({0x1, 0x0}),
        "qor_ReadDIO(7, 300, 8, 4, &, &)", "qor_ReadDIO(7, 300, 8, 4, &, &)", {1}},
    // "DO": no runs; field 3 = 0 reads the outputs alone.
    LocalReadCase{"DoParallel", "", "DO", {"-1:3:8:4:2", ""}, words({0x4}),
        "qor_ReadDO(0, 3, 4, &)", "qor_ReadDO(0, 3, 4, &)", {1, std::nullopt}},
    LocalReadCase{"DoSerialWithoutInputs", "", "DO", {"0:3:0:4:2"}, words({0x4}),
        "qor_ReadDO(7, 3, 4, &)", "qor_ReadDO(7, 3, 4, &)", {1}},
    LocalReadCase{"DoSerialWithInputs", "", "DO", {"0:3:8:4:2"}, words({0x0, 0x4}),
        "qor_ReadDIO(7, 3, 8, 4, &, &)", "qor_ReadDIO(7, 3, 8, 4, &, &)", {1}},
    LocalReadCase{"DoK7502mWithInputs", "K7502M", "DO", {"0:3:8:4:2"}, words({0x4, 0x0}),
        "qor_ReadDIO_MF(7, 3, 8, 4, &, &)", "qor_ReadDIO_MF(7, 3, 8, 4, &, &)", {0}},
    LocalReadCase{"AiSerialRun", "", "AI", {"0:3:2:0:1", ""}, reals({0.5f, 1.5f, 2.5f}),
        "qor_ReadAIAll(7, 3, &)", "qor_ReadAIAll(7, 3, &)", {1.5, 2.5}},
    LocalReadCase{"AiChannelNotInTheReply", "", "AI", {"0:3:2:0:1", ""}, reals({0.5f, 1.5f}),
        "qor_ReadAIAll(7, 3, &)", "qor_ReadAIAll(7, 3, &)", {1.5, std::nullopt}},
    LocalReadCase{"AoSerial", "", "AO", {"0:3:0:4:1"}, reals({12.5f}),
        "qor_ReadAO(7, 3, 1, 4, &)", "qor_ReadAO(7, 3, 1, 4, &)", {12.5}},
    // The serial counter is read on the slot-bus port, as it is cleared.
    LocalReadCase{"CounterSerial", "", "Counter", {"0:3:0:0:1"}, words({0xFFFFFFFF}),
        "qor_ReadCNT(7, 3, 1, &)", "qor_ReadCNT(7, 3, 1, &)", {-1}},
    LocalReadCase{"DiCounterParallel", "", "DICounter", {"-1:3:8:0:2"}, words({77}),
        "qor_ReadDICNT(0, 3, 2, 8, &)", "qor_ReadDICNT(0, 3, 2, 8, &)", {77}},
    LocalReadCase{"DiCounterSerial", "", "DICounter", {"0:3:8:0:2"}, words({77}),
        "qor_ReadDICNT(7, 3, 2, 8, &)", "qor_ReadDICNT(7, 3, 2, 8, &)", {77}},
    LocalReadCase{"DiCounterK7502m", "K7502M", "DICounter", {"0:3:8:0:2"}, words({77}),
        "qor_ReadDICNT(7, 3, 2, 8, &)", "qor_ReadDICNT_MF(7, 3, 2, 8, &)", {77}}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

TEST_F(LocalTest, DiRunCoversField3TagsAndNoMore) {
  // No module is reported, and each qor_ReadDI answers 0xFF, so all eight inputs read 1.
  openWith("");
  recorder().setDefault("qor_ReadDI", words({0xFF}));
  std::vector<std::string_view> addresses{"-1:3:8:0:0"};
  // Ten empty addresses continue the run from the first tag, giving 11 positions while field 3
  // names only 8 inputs.
  addresses.insert(addresses.end(), 10, "");
  ASSERT_EQ(read("DI", addresses).result, 1);
  // The whole run is served by a single read rather than one read per tag.
  EXPECT_EQ(calls().size(), 1u);
  const Numbers delivered = deliveredNumbers(addresses.size());
  for (std::size_t p = 0; p < addresses.size(); ++p) {
    // Positions 0 to 7 (bits 0 to 7) get a value, and positions 8 to 10 are left without one.
    EXPECT_EQ(delivered[p].has_value(), p < 8) << "position " << p;
  }
}

TEST_F(LocalTest, AiUnderAndOverRangeStillDeliverTheValues) {
  openWith("");
  for (const int32_t code : {QOR_ERR_AI_UNDER_RANGE, QOR_ERR_AI_OVER_RANGE}) {
    Response ranged = reals({1.0f, 2.0f});
    // A result of 0 normally means failure; here the last error is one of the two range codes.
    ranged.result = 0;
    ranged.lastError = code;
    recorder().script("qor_ReadAIAll", ranged);
    recorder().clearCalls();
    const CallResult call = read("AI", {"0:3:2:0:0", ""});
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(call.status, 0);
    // The driver asks for the last error after the failed read, finds a range code, and still
    // reports success.
    EXPECT_EQ(calls(), (std::vector<std::string>{"qor_ReadAIAll(7, 3, &)", "qor_GetLastError()"}));
    // A tolerated code is only recorded as the last error, which no export
    // reports back.
    EXPECT_EQ(state().errors.lastError, code);
    EXPECT_EQ(deliveredNumbers(2), (Numbers{1.0, 2.0}));
  }
}

// ceCalls and x86Calls are the expected call lists for each line; an empty list means the write
// reaches no SDK call.
struct LocalWriteCase {
  const char* name;
  const char* module;
  const char* header;
  const char* address;
  Value value;
  std::vector<std::string> ceCalls;
  std::vector<std::string> x86Calls;
};

class LocalWriteTest : public LocalTest, public ::testing::WithParamInterface<LocalWriteCase> {};

TEST_P(LocalWriteTest, WritesThroughTheSdk) {
  const LocalWriteCase& c = GetParam();
  openWith(c.module);
  const CallResult call = write(c.header, c.address, c.value);
  // Every case, including the families that take no write, must return result 1 and status 0.
  EXPECT_EQ(call.result, 1);
  EXPECT_EQ(call.status, 0);
  EXPECT_EQ(calls(), perLine(c.ceCalls, c.x86Calls));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Writes, LocalWriteTest, ::testing::Values(
    LocalWriteCase{"DoParallel", "", "DO", "-1:3:0:8:2", integerValue(1),
        {"qor_WriteDOBit(0, 3, 8, 2, 1)"}, {"qor_WriteDOBit(0, 3, 8, 2, 1)"}},
    LocalWriteCase{"DoSerial", "", "DO", "0:3:0:8:2", integerValue(0),
        {"qor_WriteDOBit(7, 3, 8, 2, 0)"}, {"qor_WriteDOBit(7, 3, 8, 2, 0)"}},
    LocalWriteCase{"DoParallelOnK7502mSlot", "K7502M", "DO", "-1:3:0:8:2", integerValue(1),
        {"qor_WriteDOBit(0, 3, 8, 2, 1)"}, {"qor_WriteDOBit(0, 3, 8, 2, 1)"}},
    LocalWriteCase{"AoSerial", "", "AO", "0:3:0:4:1", realValue(2.5),
        {"qor_WriteAO(7, 3, 1, 4, 2.5)"}, {"qor_WriteAO(7, 3, 1, 4, 2.5)"}},
    LocalWriteCase{"CounterSerialClears", "", "Counter", "0:3:0:0:1", integerValue(99),
        {"qor_ClearCNT(7, 3, 1)"}, {"qor_ClearCNT(7, 3, 1)"}},
    LocalWriteCase{"DiCounterParallelClears", "", "DICounter", "-1:3:8:0:2", integerValue(5),
        {"qor_ClearDICNT(0, 3, 2, 8)"}, {"qor_ClearDICNT(0, 3, 2, 8)"}},
    LocalWriteCase{"DiCounterK7502mClears", "K7502M", "DICounter", "0:3:8:0:2", integerValue(0),
        {"qor_ClearDICNT(7, 3, 2, 8)"}, {"qor_ClearDICNT_MF(7, 3, 2, 8)"}},
    LocalWriteCase{"DiTakesNoWrite", "", "DI", "-1:3:8:0:0", integerValue(1), {}, {}},
    LocalWriteCase{"AiTakesNoWrite", "", "AI", "0:3:8:0:0", realValue(1.0), {}, {}}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

// ---- K7502M: one output bit, the others written back as read ----

struct K7502mBitCase {
  const char* name;
  const char* address;  // field 5 is the bit
  // Any non-zero value sets the bit and zero clears it.
  int32_t value;
  // The second word of the scripted qor_ReadDIO_MF reply, which holds the outputs; the first word
  // holds the inputs.
  uint32_t outputsRead;
  // For example, SetBit5 reads 0x0F and ORs in 1<<5 = 0x20, giving 0x2F. ClearBit2 masks out 0x04,
  // giving 0x0B.
  uint32_t outputsWritten;
};

class K7502mBitTest : public LocalTest, public ::testing::WithParamInterface<K7502mBitCase> {};

TEST_P(K7502mBitTest, ChangesOnlyItsBit) {
  const K7502mBitCase& c = GetParam();
  openWith("K7502M");
  // The inputs word is 0xFFFF, so any input bit leaking into the written word would show up in
  // outputsWritten.
  recorder().script("qor_ReadDIO_MF", words({0xFFFF, c.outputsRead}));
  const CallResult call = write("DO", c.address, integerValue(c.value));
  EXPECT_EQ(call.result, 1);
  EXPECT_EQ(call.status, 0);
  // The read passes fields 3 and 4 (16 inputs, 8 outputs), and the write passes field 4 along with
  // the whole output word. Bits outside 0 to 31, such as 32 or -1, still produce a write, but of
  // the unchanged word.
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "qor_ReadDIO_MF(7, 3, 16, 8, &, &)",
                         "qor_WriteDO_MF(7, 3, 8, " + std::to_string(c.outputsWritten) + ")"}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Bits, K7502mBitTest, ::testing::Values(
    K7502mBitCase{"SetBit5", "0:3:16:8:5", 1, 0x0F, 0x2F},
    K7502mBitCase{"AnyNonZeroSets", "0:3:16:8:7", -3, 0x0F, 0x8F},
    K7502mBitCase{"ClearBit2", "0:3:16:8:2", 0, 0x0F, 0x0B},
    K7502mBitCase{"SetBitAlreadySet", "0:3:16:8:0", 1, 0x0F, 0x0F},
    K7502mBitCase{"Bit32ChangesNothing", "0:3:16:8:32", 1, 0x0F, 0x0F},
    K7502mBitCase{"NegativeBitChangesNothing", "0:3:16:8:-1", 0, 0x0F, 0x0F}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

TEST_F(LocalTest, K7502mBitIsNotWrittenWhenTheOutputsCannotBeRead) {
  openWith("K7502M");
  // The read that would supply the current outputs times out.
  recorder().script("qor_ReadDIO_MF", failure(QOR_ERR_TIMEOUT));
  const CallResult call = write("DO", "0:3:16:8:5", integerValue(1));
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.status, QOR_ERR_TIMEOUT);
  // The status is the timeout code from the read, and no whole-word write follows.
  EXPECT_TRUE(calls({"qor_WriteDO_MF"}).empty()) << "a word never read would switch outputs off";
}

TEST_F(LocalTest, K7502mBitWriteFailureIsTheStatus) {
  openWith("K7502M");
  // The outputs word read back is 0x1, so the write that follows would send 0x21.
  recorder().script("qor_ReadDIO_MF", words({0, 0x1}));
  // Here the read succeeds and the write itself fails, so the write's code becomes the status.
  recorder().script("qor_WriteDO_MF", failure(QOR_ERR_CHECKSUM));
  const CallResult call = write("DO", "0:3:16:8:5", integerValue(1));
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.status, QOR_ERR_CHECKSUM);
}

// ---- the failure rule ----

struct LocalFailureCase {
  const char* name;
  const char* header;
  // The three tags address slots 3, 4 and 5, so each needs its own call of the operation.
  std::vector<std::string_view> addresses;  // the second tag's operation fails
  const char* operation;
  Response healthy;
};

class LocalFailureTest : public LocalTest,
                         public ::testing::WithParamInterface<LocalFailureCase> {};

TEST_P(LocalFailureTest, EndsTheGroupWithTheSdkCodeAndKeepsEarlierValues) {
  const LocalFailureCase& c = GetParam();
  openWith("");
  // Scripted replies are used in order: the first call is healthy and the second fails with
  // QOR_ERR_NO_MODULE.
  recorder().script(c.operation, c.healthy);
  recorder().script(c.operation, failure(QOR_ERR_NO_MODULE));
  const CallResult call = read(c.header, c.addresses);
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.status, QOR_ERR_NO_MODULE);
  // Exactly two calls means the third tag was never tried once the second failed.
  EXPECT_EQ(calls({c.operation}).size(), 2u) << "no tag after the failing one is served";
  const Numbers delivered = deliveredNumbers(3);
  // Values delivered before the failure are kept, while the failing tag and every later tag are
  // left without values.
  EXPECT_TRUE(delivered[0].has_value()) << "the tag before the failure keeps its value";
  EXPECT_FALSE(delivered[1].has_value());
  EXPECT_FALSE(delivered[2].has_value());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Families, LocalFailureTest, ::testing::Values(
    LocalFailureCase{"DiParallel", "DI", {"-1:3:8:0:0", "-1:4:8:0:0", "-1:5:8:0:0"}, "qor_ReadDI", words({1})},
    LocalFailureCase{"DoSerial", "DO", {"0:3:0:8:0", "0:4:0:8:0", "0:5:0:8:0"}, "qor_ReadDO", words({1})},
    LocalFailureCase{"AiSerial", "AI", {"0:3:1:0:0", "0:4:1:0:0", "0:5:1:0:0"}, "qor_ReadAIAll", reals({1.0f})},
    LocalFailureCase{"AoSerial", "AO", {"0:3:0:4:0", "0:4:0:4:0", "0:5:0:4:0"}, "qor_ReadAO", reals({1.0f})},
    LocalFailureCase{"CounterSerial", "Counter", {"0:3:0:0:0", "0:4:0:0:0", "0:5:0:0:0"}, "qor_ReadCNT", words({1})},
    LocalFailureCase{"DiCounterSerial", "DICounter", {"0:3:8:0:0", "0:4:8:0:0", "0:5:8:0:0"}, "qor_ReadDICNT", words({1})}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

TEST_F(LocalTest, AFailedWriteReportsTheSdkCode) {
  openWith("");
  // A write failure is checked only for AO; the scripted code has to come back unchanged as the
  // status with result 0.
  recorder().script("qor_WriteAO", failure(QOR_ERR_WRONG_MODULE));
  const CallResult call = write("AO", "0:3:0:4:1", realValue(1.0));
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.status, QOR_ERR_WRONG_MODULE);
}

}  // namespace
}  // namespace varn::driver::test
