// Slot modules through their own libraries (field 1 negative, and "PWM",
// "QLINK", "Encoder"): the exact library calls per build, the analog kinds,
// the K640 modes and configuring tags, the K650 operations and their texts,
// the K670 runs, each build's result convention, and the statuses of the
// cases no module can serve.
#include <cstdint>

#include "driver_test_support.h"

namespace varn::driver::test {
namespace {

// The slot every test places its module in; the expected call texts start with this 3.
constexpr int kSlot = 3;

// Success of the K640 and K650 libraries: 1 on the CE line, 0 on the x86 line.
Response moduleOk(std::vector<uint32_t> outputs = {}) {
  Response response = words(std::move(outputs));
  // Only the result differs per build; the outputs are handed back the same on both.
  response.result = perLine(1, 0);
  return response;
}

// A call of a module library that leaves its reason in the SDK's last error
// comes after the last error is cleared: the K640 and K650 on the CE line,
// the analog reads on the x86 line.
std::vector<std::string> clearedBefore(bool reasonInLastError, const std::string& call) {
  // Without a reason in the last error the call stands alone; with one, the expected sequence is
  // "qor_SetLastError(0)" followed by the call.
  if (!reasonInLastError) return {call};
  return {"qor_SetLastError(0)", call};
}
std::vector<std::string> moduleCall(const std::string& call) {
  // K640 and K650 calls are preceded by a clear only on the CE build.
  return clearedBefore(kCe, call);
}
// On x86 every analog read is cleared first, so the reads A and B expand to SetLastError(0), A,
// SetLastError(0), B.
std::vector<std::string> x86AnalogCalls(const std::vector<std::string>& reads) {
  std::vector<std::string> calls;
  for (const std::string& read : reads) {
    for (std::string& call : clearedBefore(true, read)) calls.push_back(std::move(call));
  }
  return calls;
}

// A read of the remote line's analog module that the SDK tolerates (over
// range): its code stays the SDK's last error after the group.
void leaveAToleratedCode() {
  // A result of 0 with a code in the last error: the group using it still ends with status 0, and
  // the code stays behind, where a later failure must not report it.
  Response ranged = reals({1.0f});
  ranged.result = 0;
  ranged.lastError = QOR_ERR_AI_OVER_RANGE;
  recorder().script("qor_ReadAIAll", ranged);
}

// A library failure that leaves no reason in the SDK's last error.
Response failureWithoutAReason() {
  Response failed;
  failed.result = 0;
  // keepsLastError leaves the last error as it was, so a driver that cleared it before the call
  // finds no reason there.
  failed.keepsLastError = true;
  return failed;
}

// An analog library read: 0 and the value.
Response analogValue(float value) {
  Response response = reals({value});
  // 0 is the analog libraries' success on both builds.
  response.result = 0;
  return response;
}

Value textValue(std::string_view written) {
  Value value{};
  value.type = UDRV_TYPE_TEXT;
  copyBounded(written, value.value.text, std::size(value.value.text), toHostChar);
  return value;
}

class SlotModuleTest : public DriverTest {
 protected:
  // Only slot 3 gets a module; no other slot has one.
  void openWith(const std::string& moduleInSlot3) { openWithModules({{kSlot, moduleInSlot3}}); }

  // Counter tags of a slot module set their channel's mode until a group so
  // configured ends; this one-tag group ends the configuring. The calls made
  // so far are cleared.
  void endCounterConfiguration() {
    recorder().clearCalls();
    // Mode 0 on channel 0: a group whose only tag is configured, which is the kind of group that
    // ends the configuring.
    ASSERT_EQ(read("Counter", {"-1:3:0:0:0"}).result, 1);
    // This group only sets the mode; it reads nothing.
    ASSERT_EQ(calls(), std::vector<std::string>{"qor_k640_SetChannelMode(3, 0, 0)"});
    recorder().clearCalls();
  }
};

// ---- analog inputs K610, K620, K620F ----

struct AnalogReadCase {
  const char* name;
  const char* module;
  const char* header;
  std::vector<std::string> ceCalls;
  std::vector<std::string> x86Calls;  // the x86 line reads every slot with the K620F library
};

class AnalogReadTest : public SlotModuleTest,
                       public ::testing::WithParamInterface<AnalogReadCase> {};

TEST_P(AnalogReadTest, ReadsEachChannelOfTheRunThroughTheSlotsLibrary) {
  const AnalogReadCase& c = GetParam();
  openWith(c.module);
  // Both libraries get the same two answers, so whichever one the build calls returns 1.25 and
  // then -2.5; the other's scripts stay unused.
  for (const char* library : {"qor_k610_ReadAI", "qor_k620f_ReadAI"}) {
    recorder().script(library, analogValue(1.25f));
    recorder().script(library, analogValue(-2.5f));
  }
  // Field 3 is 2, so the run covers the first address and one empty one, channels 4 and 5 counted
  // from field 5; the third address lies outside it.
  ASSERT_EQ(read(c.header, {"-1:3:2:0:4", "", ""}).result, 1);
  // CE sleeps after each read without clearing; x86 clears before each read without sleeping.
  EXPECT_EQ(calls(), perLine(c.ceCalls, x86AnalogCalls(c.x86Calls)));
  auto values = records(3);
  EXPECT_EQ(finish(values).status, UDRV_STATUS_VALUES_UNSERVED) << "field 3 ends the run";
  // An exact comparison holds here because 1.25 and -2.5 are exact in a float.
  EXPECT_EQ(values[0].value.real, 1.25);
  EXPECT_EQ(values[1].value.real, -2.5);
  EXPECT_EQ(values[2].type, untouchedType());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Kinds, AnalogReadTest, ::testing::Values(
    AnalogReadCase{"K620F", "K620F", "AI",
        {"qor_k620f_ReadAI(3, 4, 0, &)", "os_Sleep(1)", "qor_k620f_ReadAI(3, 5, 0, &)", "os_Sleep(1)"},
        {"qor_k620f_ReadAI(3, 4, 0, &)", "qor_k620f_ReadAI(3, 5, 0, &)"}},
    AnalogReadCase{"K620WithTypeCode", "K620", "AI:2",
        {"qor_k620f_ReadAI(3, 4, 2, &)", "os_Sleep(1)", "qor_k620f_ReadAI(3, 5, 2, &)", "os_Sleep(1)"},
        {"qor_k620f_ReadAI(3, 4, 2, &)", "qor_k620f_ReadAI(3, 5, 2, &)"}},
    AnalogReadCase{"K610WithTypeCode", "K610", "AI:3",
        {"qor_k610_ReadAI(3, 4, 3, &)", "os_Sleep(1)", "qor_k610_ReadAI(3, 5, 3, &)", "os_Sleep(1)"},
        {"qor_k620f_ReadAI(3, 4, 3, &)", "qor_k620f_ReadAI(3, 5, 3, &)"}},
    // A suffix digit past 4 is type code 0.
    AnalogReadCase{"TypeCodePast4", "K610", "AI:7",
        {"qor_k610_ReadAI(3, 4, 0, &)", "os_Sleep(1)", "qor_k610_ReadAI(3, 5, 0, &)", "os_Sleep(1)"},
        {"qor_k620f_ReadAI(3, 4, 0, &)", "qor_k620f_ReadAI(3, 5, 0, &)"}}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

TEST_F(SlotModuleTest, AnalogReadOfASlotWithoutAnAnalogModule) {
  openWith("K640");
  // A default answer, so the x86 read does not depend on a script.
  recorder().setDefault("qor_k620f_ReadAI", analogValue(1.0f));
  const CallResult call = read("AI", {"-1:3:1:0:0"});
  EXPECT_EQ(call.result, 1);
  EXPECT_EQ(call.status, 0);
  auto values = records(1);
  if (kCe) {
    // The open found no analog input module there: nothing is read, and the
    // tag has no value.
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(finish(values).status, UDRV_STATUS_VALUES_UNSERVED);
    EXPECT_EQ(values[0].type, untouchedType());
  } else {
    // The x86 build reads any slot with the K620F library, here at channel 0 with type code 0, and
    // the tag does get a value.
    EXPECT_EQ(calls(), x86AnalogCalls({"qor_k620f_ReadAI(3, 0, 0, &)"}));
    EXPECT_EQ(finish(values).status, 0);
  }
}

TEST_F(SlotModuleTest, AnalogReadFailureEndsTheGroupWithTheBuildsStatus) {
  openWith("K620F");
  recorder().script("qor_k620f_ReadAI", analogValue(1.0f));
  Response failed;
  // Result and last error both carry the code, so each build's rule for picking the status can be
  // checked.
  failed.result = QOR_ERR_WRONG_MODULE;
  failed.lastError = QOR_ERR_WRONG_MODULE;
  recorder().script("qor_k620f_ReadAI", failed);
  // Three channels are asked for; the failure on the second ends the group, so the third is never
  // read.
  const CallResult call = read("AI", {"-1:3:3:0:0", "", ""});
  EXPECT_EQ(call.result, 0);
  // CE: the library's result as an unsigned 16-bit number; x86: the last error.
  EXPECT_EQ(call.status, perLine<int32_t>(QOR_ERR_WRONG_MODULE & 0xFFFF, QOR_ERR_WRONG_MODULE));
  // Two calls: the first tag's read and the failing one.
  EXPECT_EQ(calls({"qor_k620f_ReadAI"}).size(), 2u);
  EXPECT_EQ(deliveredNumbers(3), (Numbers{1.0, std::nullopt, std::nullopt}))
      << "the tag before the failure keeps its value";
}

TEST_F(SlotModuleTest, X86AnalogFailureWithoutAReasonIsNeverAnOlderCode) {
  if (kCe) GTEST_SKIP() << "the CE build reports the library's result";
  openWith("K620F");
  // An earlier group leaves the over-range code in the last error.
  leaveAToleratedCode();
  ASSERT_EQ(read("AI", {"0A:-1:1:0:0"}).status, 0);
  recorder().clearCalls();
  Response failed = failureWithoutAReason();
  // The result carries a code in its low 16 bits, but on x86 the status comes from the last error,
  // which holds nothing after the clear.
  failed.result = QOR_ERR_WRONG_MODULE & 0xFFFF;
  recorder().script("qor_k620f_ReadAI", failed);
  const CallResult call = read("AI", {"-1:3:1:0:0"});
  EXPECT_EQ(call.result, 0);
  // The last error was cleared to 0 before the read, so no reason is found and the generic library
  // failure is reported, never the over-range code.
  EXPECT_EQ(call.status, UDRV_STATUS_LIBRARY_FAILED) << std::hex << call.status;
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"qor_SetLastError(0)", "qor_k620f_ReadAI(3, 0, 0, &)",
                                      "qor_GetLastError()"}));
}

// ---- analog outputs K630 ----

TEST_F(SlotModuleTest, AnalogOutputWritesVoltageOrCurrentBySuffix) {
  openWith("K630");
  // The library's result is not looked at.
  Response refused = answer(QOR_ERR_ARGUMENT);
  recorder().setDefault("qor_k630_VoltageOut", refused);
  recorder().setDefault("qor_k630_CurrentOut", refused);
  // Suffix 4 writes current; no suffix and suffix 3 write voltage. Field 5 is the channel.
  EXPECT_EQ(write("AO:4", "-1:3:0:0:2", realValue(12.5)).result, 1);
  EXPECT_EQ(write("AO", "-1:3:0:0:2", realValue(12.5)).result, 1);
  EXPECT_EQ(write("AO:3", "-1:3:0:0:1", realValue(-2.5)).result, 1);
  EXPECT_EQ(calls(), (std::vector<std::string>{"qor_k630_CurrentOut(3, 2, 12.5)",
                                               "qor_k630_VoltageOut(3, 2, 12.5)",
                                               "qor_k630_VoltageOut(3, 1, -2.5)"}));
}

TEST_F(SlotModuleTest, AnalogOutputOfAK630HasNoReadBack) {
  openWith("K630");
  ASSERT_EQ(write("AO", "-1:3:0:0:1", realValue(2.5)).result, 1);
  recorder().clearCalls();
  const CallResult call = read("AO", {"-1:3:0:4:1"});
  EXPECT_EQ(call.result, 1);
  EXPECT_EQ(call.status, 0);
  // No library call at all: nothing reads the K630 back.
  EXPECT_TRUE(calls().empty());
  auto values = records(1);
  EXPECT_EQ(finish(values).status, UDRV_STATUS_VALUES_UNSERVED);
  EXPECT_EQ(values[0].type, untouchedType()) << "never the value last written";
}

// ---- counters K640 ----

struct CountModeCase {
  const char* name;
  const char* address;  // field 3 is the mode
  std::string call;
  // The words the read hands back: the first is the low count, and the mode decides where the bits
  // of the second land.
  std::vector<uint32_t> outputs;
  // The count the row expects, as unsigned bits; it is compared as int32_t.
  uint32_t count;
};

class CountModeTest : public SlotModuleTest, public ::testing::WithParamInterface<CountModeCase> {
 protected:
  void SetUp() override {
    SlotModuleTest::SetUp();
    openWith("K640");
    // Ends the configuring once, so every row's tag reads.
    endCounterConfiguration();
  }
};

TEST_P(CountModeTest, ReadsByModeAndWeighsTheSecondWord) {
  const CountModeCase& c = GetParam();
  // The function name is the text before '(': "qor_k640_ReadFreq(3, 1, &)" gives
  // "qor_k640_ReadFreq", whose default success carries the row's outputs.
  recorder().setDefault(c.call.substr(0, c.call.find('(')), moduleOk(c.outputs));
  ASSERT_EQ(read("Counter", {c.address}).result, 1);
  EXPECT_EQ(calls(), moduleCall(c.call));
  // The rows expect, for example, Up mode with words 5 and 0x13 to give 0x30000005, where only the
  // low four bits of 0x13 land in bits 28 to 31, and PulseDir with 5 and 2 to give 5, since only
  // the second word's lowest bit counts there.
  EXPECT_EQ(deliveredNumbers(1), Numbers{static_cast<int32_t>(c.count)});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Modes, CountModeTest, ::testing::Values(
    CountModeCase{"PulseDir", "-1:3:0:0:1", "qor_k640_ReadCntPulseDir(3, 1, &, &)", {5, 1}, 0x80000005u},
    CountModeCase{"PulseDirHighWordLowestBitOnly", "-1:3:0:0:1", "qor_k640_ReadCntPulseDir(3, 1, &, &)", {5, 2}, 5},
    CountModeCase{"UpDown", "-1:3:1:0:1", "qor_k640_ReadCntUpDown(3, 1, &, &)", {0xFFFFFFFF, 1}, 0x7FFFFFFFu},
    CountModeCase{"Frequency", "-1:3:2:0:1", "qor_k640_ReadFreq(3, 1, &)", {50}, 50},
    CountModeCase{"Up", "-1:3:3:0:1", "qor_k640_ReadCntUp(3, 1, &, &)", {5, 1}, 0x10000005u},
    CountModeCase{"UpFourHighBits", "-1:3:3:0:1", "qor_k640_ReadCntUp(3, 1, &, &)", {5, 0x13}, 0x30000005u},
    CountModeCase{"ABPhaseIgnoresDirection", "-1:3:4:0:1", "qor_k640_ReadCntABPhase(3, 1, &, &)", {5, 1}, 5}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

TEST_F(SlotModuleTest, FirstCounterGroupConfiguresItsChannelsThenReads) {
  openWith("K640");
  // The channel comes from field 5 and the mode from field 3, so the third tag sets channel 2 to
  // mode 2.
  const std::vector<std::string_view> group{"-1:3:3:0:0", "-1:3:3:0:1", "-1:3:2:0:2"};
  ASSERT_EQ(read("Counter", group).result, 1);
  EXPECT_EQ(calls(), (std::vector<std::string>{"qor_k640_SetChannelMode(3, 0, 3)",
                                               "qor_k640_SetChannelMode(3, 1, 3)",
                                               "qor_k640_SetChannelMode(3, 2, 2)"}));
  auto values = records(3);
  EXPECT_EQ(finish(values).status, UDRV_STATUS_VALUES_UNSERVED) << "configuring reads nothing";
  EXPECT_EQ(values[0].type, untouchedType());

  // The group ended on a configured tag: from now on the tags read.
  recorder().clearCalls();
  recorder().setDefault("qor_k640_ReadCntUp", moduleOk({7, 0}));
  recorder().setDefault("qor_k640_ReadFreq", moduleOk({50}));
  ASSERT_EQ(read("Counter", group).result, 1);
  // The first group ended on a configured tag, so this one reads without setting any mode again.
  EXPECT_EQ(calls({"qor_k640_SetChannelMode"}).size(), 0u);
  auto counts = records(3);
  ASSERT_EQ(finish(counts).status, 0);
  EXPECT_EQ(counts[0].value.integer, 7);
  // The third tag is the frequency channel, delivered as the 50 from its one output word.
  EXPECT_EQ(counts[2].value.integer, 50);
}

TEST_F(SlotModuleTest, ConfiguringGoesOnUntilAConfiguredTagEndsItsGroup) {
  openWith("K640");
  // The serial counter's reply in every group.
  recorder().setDefault("qor_ReadCNT", words({1}));
  // The group's last tag is a serial counter: the K640 tag before it configures.
  ASSERT_EQ(read("Counter", {"-1:3:3:0:0", "0:4:0:0:0"}).result, 1);
  // One mode is set, for the K640 tag; the serial counter reads.
  EXPECT_EQ(calls({"qor_k640_SetChannelMode"}).size(), 1u);
  // Still configuring: the next group sets the mode again.
  ASSERT_EQ(read("Counter", {"-1:3:3:0:0", "0:4:0:0:0"}).result, 1);
  // Calls are not cleared between the groups, so a total of two means the second group set the
  // mode once more.
  EXPECT_EQ(calls({"qor_k640_SetChannelMode"}).size(), 2u);
  // No count was read in either group.
  EXPECT_TRUE(calls({"qor_k640_ReadCntUp"}).empty());
}

TEST_F(SlotModuleTest, CounterModeOutsideTheModuleLeavesTheTagWithoutAValue) {
  openWith("K640");
  recorder().setDefault("qor_k640_ReadCntUp", moduleOk({7, 0}));
  recorder().setDefault("qor_ReadCNT", words({1}));
  // The first pass runs while the fixture is still configuring; the second runs after
  // endCounterConfiguration.
  for (const bool configuring : {true, false}) {
    // The configuring ends only with a group whose last tag is configured.
    if (!configuring) endCounterConfiguration();
    // The mode table above uses modes 0 to 4; 5 and -1 are not among them.
    for (const std::string_view address : {"-1:3:5:0:0", "-1:3:-1:0:0"}) {
      SCOPED_TRACE(std::string(address) + (configuring ? " configuring" : " reading"));
      recorder().clearCalls();
      // Neither configured nor read; the tags after it are served all the
      // same (the last one, a serial counter, keeps the configuring on).
      const CallResult call = read("Counter", {address, "-1:3:3:0:1", "0:4:0:0:0"});
      EXPECT_EQ(call.result, 1);
      EXPECT_EQ(call.status, 0);
      // While configuring, the second tag sets channel 1 to mode 3; once reading, it reads channel
      // 1 instead.
      std::vector<std::string> expected =
          configuring ? std::vector<std::string>{"qor_k640_SetChannelMode(3, 1, 3)"}
                      : moduleCall("qor_k640_ReadCntUp(3, 1, &, &)");
      // The serial counter tag reads through qor_ReadCNT in both passes.
      expected.push_back("qor_ReadCNT(7, 4, 0, &)");
      EXPECT_EQ(calls(), expected);
      auto values = records(3);
      EXPECT_EQ(finish(values).status, UDRV_STATUS_VALUES_UNSERVED);
      EXPECT_EQ(values[0].type, untouchedType());
      if (!configuring) {
        EXPECT_EQ(values[1].value.integer, 7);
      }
      EXPECT_EQ(values[2].value.integer, 1);
    }
  }
}

TEST_F(SlotModuleTest, CounterWriteClearsTheChannel) {
  openWith("K640");
  recorder().setDefault("qor_k640_ClrCnt", moduleOk());
  // The written 123 is not used: a counter write clears the channel from field 5, here 6.
  EXPECT_EQ(write("Counter", "-1:3:0:0:6", integerValue(123)).result, 1);
  EXPECT_EQ(calls(), moduleCall("qor_k640_ClrCnt(3, 6)"));
}

// ---- result conventions of the K640 and K650 libraries ----

struct ConventionCase {
  const char* name;
  bool write;
  const char* header;
  const char* address;
  // The library function each test scripts; the call it makes must start with this name.
  const char* function;
};

class ConventionTest : public SlotModuleTest, public ::testing::WithParamInterface<ConventionCase> {
 protected:
  // Counter tags read once the configuring group has run.
  void openReading(const std::string& moduleInSlot3) {
    openWith(moduleInSlot3);
    endCounterConfiguration();
  }

  CallResult run() {
    const ConventionCase& c = GetParam();
    // As a PWM start, "3:1" is slot 3 and channel 1; a counter clear does not look at the value.
    if (c.write) return write(c.header, c.address, textValue("3:1"));
    return read(c.header, {c.address});
  }
};

TEST_P(ConventionTest, FailureCarriesTheBuildsStatus) {
  openReading("K650");
  Response failed;
  // CE: 0 with the reason in the last error; x86: the code's low 16 bits.
  failed.result = perLine(0, QOR_ERR_CHANNEL_MODE & 0xFFFF);
  failed.lastError = QOR_ERR_CHANNEL_MODE;
  recorder().script(GetParam().function, failed);
  const CallResult call = run();
  EXPECT_EQ(call.result, 0);
  // CE reports the last error's full code; x86 reports the returned low 16 bits.
  EXPECT_EQ(call.status, perLine<int32_t>(QOR_ERR_CHANNEL_MODE, QOR_ERR_CHANNEL_MODE & 0xFFFF));
}

TEST_P(ConventionTest, CeFailureWithoutAReasonIsNeverAnOlderCode) {
  if (!kCe) GTEST_SKIP() << "the x86 libraries return their code";
  openReading("K650");
  // Leaves the over-range code in the last error before the failing call.
  leaveAToleratedCode();
  ASSERT_EQ(read("AI", {"0A:-1:1:0:0"}).status, 0);
  recorder().clearCalls();
  recorder().script(GetParam().function, failureWithoutAReason());
  const CallResult call = run();
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.status, UDRV_STATUS_LIBRARY_FAILED) << std::hex << call.status;
  const std::vector<std::string> made = calls();
  ASSERT_GE(made.size(), 2u);
  EXPECT_EQ(made[0], "qor_SetLastError(0)") << "cleared before the library call";
  // rfind at position 0 checks that the second call starts with the function's name, whatever its
  // arguments.
  EXPECT_EQ(made[1].rfind(GetParam().function, 0), 0u) << made[1];
}

TEST_P(ConventionTest, X86SignExtendsTheResult) {
  if (kCe) GTEST_SKIP() << "the CE libraries answer 1 or 0";
  openReading("K650");
  // 0xFFFE read as a signed 16-bit number is -2, and the status must carry that sign.
  recorder().script(GetParam().function, answer(0xFFFE));
  EXPECT_EQ(run().status, -2);
}

TEST_P(ConventionTest, SuccessIsTheBuildsSuccess) {
  openReading("K650");
  // CE: any non-zero result, not only 1; x86: 0.
  for (const int result : perLine<std::vector<int>>({1, 2, -1, 0x100}, {0})) {
    // Two output words, enough for the count reads that take two.
    Response succeeded = moduleOk({1, 1});
    succeeded.result = result;
    recorder().script(GetParam().function, succeeded);
    const CallResult call = run();
    EXPECT_EQ(call.result, 1) << result;
    EXPECT_EQ(call.status, 0) << result;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Calls, ConventionTest, ::testing::Values(
    ConventionCase{"CounterRead", false, "Counter", "-1:3:3:0:0", "qor_k640_ReadCntUp"},
    ConventionCase{"FrequencyRead", false, "Counter", "-1:3:2:0:0", "qor_k640_ReadFreq"},
    ConventionCase{"CounterClear", true, "Counter", "-1:3:0:0:0", "qor_k640_ClrCnt"},
    ConventionCase{"PwmInputs", false, "PWM", "-1:3:1:0:0", "qor_k650_GetDI"},
    ConventionCase{"PwmStart", true, "PWM", "5", "qor_k650_PWM_Start"}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

// ---- PWM K650 ----

struct PwmWriteCase {
  const char* name;
  const char* address;  // field 1, hexadecimal: the operation
  Value value;
  std::string call;
};

class PwmWriteTest : public SlotModuleTest, public ::testing::WithParamInterface<PwmWriteCase> {};

TEST_P(PwmWriteTest, RunsTheOperationWithTheTextsNumbers) {
  const PwmWriteCase& c = GetParam();
  openWith("K650");
  const std::string function = c.call.substr(0, c.call.find('('));
  // The default success makes the write's outcome depend only on the address and the value.
  recorder().setDefault(function, moduleOk());
  const CallResult call = write("PWM", c.address, c.value);
  EXPECT_EQ(call.result, 1) << call.status;
  EXPECT_EQ(calls(), moduleCall(c.call));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Operations, PwmWriteTest, ::testing::Values(
    PwmWriteCase{"DutyDeci", "1", textValue("3:1:50:0"), "qor_k650_SetPWMDuty_Deci(3, 1, 50, 0)"},
    PwmWriteCase{"DutyCount", "2", textValue("3:0:100:300"), "qor_k650_SetPWMDutyCount(3, 0, 100, 300)"},
    PwmWriteCase{"CountModeLowByte", "3", textValue("3:1:257"), "qor_k650_SetPWMCountMode(3, 1, 1)"},
    PwmWriteCase{"BurstCount", "4", textValue("3:1:4000000000"), "qor_k650_SetBurstCount(3, 1, 4000000000)"},
    PwmWriteCase{"Start", "5", textValue("3:7"), "qor_k650_PWM_Start(3, 7)"},
    PwmWriteCase{"Stop", "6", textValue("3:7"), "qor_k650_PWM_Stop(3, 7)"},
    PwmWriteCase{"SyncChannel", "7", textValue("3:2:1"), "qor_k650_SetSyncChannel(3, 2, 1)"},
    PwmWriteCase{"SyncStart", "8", textValue("3"), "qor_k650_Sync_Start(3)"},
    PwmWriteCase{"SyncStop", "9", textValue("3"), "qor_k650_Sync_Stop(3)"},
    PwmWriteCase{"HardwareTriggerWrittenAsA", "A", textValue("3:1:50"), "qor_k650_SetHardwareTrigChannel(3, 1, 50)"},
    PwmWriteCase{"HardwareTriggerLowerCase", "a:0", textValue("3:1:0"), "qor_k650_SetHardwareTrigChannel(3, 1, 0)"},
    // At most four numbers are used: the rest of the text is not looked at.
    PwmWriteCase{"NumbersPastTheFourth", "8", textValue("3:1:2:3:x"), "qor_k650_Sync_Start(3)"},
    PwmWriteCase{"SlotFirstWhateverField2", "5:6", textValue("2:0"), "qor_k650_PWM_Start(2, 0)"},
    // An integer record is one number.
    PwmWriteCase{"IntegerRecord", "8", integerValue(3), "qor_k650_Sync_Start(3)"}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

struct PwmRefusalCase {
  const char* name;
  const char* address;
  Value value;
  int32_t status;
};

class PwmRefusalTest : public SlotModuleTest,
                       public ::testing::WithParamInterface<PwmRefusalCase> {};

TEST_P(PwmRefusalTest, RunsNothing) {
  const PwmRefusalCase& c = GetParam();
  openWith("K650");
  const CallResult call = write("PWM", c.address, c.value);
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.status, c.status);
  // A refused write makes no call at all, not even a clear of the last error.
  EXPECT_TRUE(calls().empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Refusals, PwmRefusalTest, ::testing::Values(
    PwmRefusalCase{"OperationZero", "0", textValue("3:1:50:0"), UDRV_STATUS_BAD_FIELD},
    PwmRefusalCase{"OperationB", "B", textValue("3:1:50:0"), UDRV_STATUS_BAD_FIELD},
    PwmRefusalCase{"DecimalTenIsOperation16", "10", textValue("3:1:50:0"), UDRV_STATUS_BAD_FIELD},
    PwmRefusalCase{"NegativeOperation", "-1", textValue("3:1:50:0"), UDRV_STATUS_BAD_FIELD},
    PwmRefusalCase{"TooFewNumbers", "1", textValue("3:1:50"), UDRV_STATUS_BAD_VALUE},
    PwmRefusalCase{"NoNumbers", "8", textValue(""), UDRV_STATUS_BAD_VALUE},
    PwmRefusalCase{"EmptyPiece", "1", textValue("3::1:50:0"), UDRV_STATUS_BAD_VALUE},
    PwmRefusalCase{"NotANumber", "5", textValue("3:x"), UDRV_STATUS_BAD_VALUE},
    PwmRefusalCase{"TrailingCharacters", "5", textValue("3:1 "), UDRV_STATUS_BAD_VALUE},
    PwmRefusalCase{"SignedNumber", "5", textValue("3:-1"), UDRV_STATUS_BAD_VALUE},
    PwmRefusalCase{"Past32Bits", "4", textValue("3:1:4294967296"), UDRV_STATUS_BAD_VALUE},
    PwmRefusalCase{"NegativeInteger", "8", integerValue(-3), UDRV_STATUS_BAD_VALUE},
    PwmRefusalCase{"FractionalReal", "8", realValue(2.5), UDRV_STATUS_BAD_VALUE}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

TEST_F(SlotModuleTest, PwmReadTakesBitsOfTheK650InputWord) {
  openWith("K650");
  recorder().setDefault("qor_k650_GetDI", moduleOk({0xC0, 0xFF}));
  // Field 3 is 4, so four tags are read from bit 6 (field 5) on; the fifth address lies outside
  // the run.
  ASSERT_EQ(read("PWM", {"-1:3:4:0:6", "", "", "", ""}).result, 1);
  EXPECT_EQ(calls(), moduleCall("qor_k650_GetDI(3, &, &)"));
  auto values = records(5);
  EXPECT_EQ(finish(values).status, UDRV_STATUS_VALUES_UNSERVED) << "field 3 ends the run";
  // 0xC0 has bits 6 and 7 set and bits 8 and 9 clear, so the first word alone gives 1, 1, 0, 0.
  const int32_t expected[] = {1, 1, 0, 0};
  for (std::size_t p = 0; p < 4; ++p) {
    EXPECT_EQ(values[p].type, UDRV_TYPE_INTEGER) << p;
    EXPECT_EQ(values[p].value.integer, expected[p]) << p;
  }
  EXPECT_EQ(values[4].type, untouchedType());
}

TEST_F(SlotModuleTest, PwmReadOfADigitalModuleUsesTheSlotBusPort) {
  openWith("SIM-DIO");
  recorder().setDefault("qor_ReadDI", words({0x2}));
  // Field 1 is 0 here, not negative, so the K650 library is not used.
  ASSERT_EQ(read("PWM", {"0:3:8:0:0", ""}).result, 1);
  // One call serves both tags: slot 3 and 8 from fields 2 and 3.
  EXPECT_EQ(calls(), std::vector<std::string>{"qor_ReadDI(7, 3, 8, &)"});
  // 0x2 gives 0 at bit 0 and 1 at bit 1.
  EXPECT_EQ(deliveredNumbers(2), (Numbers{0, 1}));
}

// ---- QLINK K670 ----

TEST_F(SlotModuleTest, QlinkRunReadsUpTo16BitsOneCallEach) {
  openWith("K670");
  // Sixteen answers, alternating 0 and 1 in call order.
  for (int k = 0; k < 16; ++k) recorder().script("qor_k670_ReadDIBit", answer(k % 2));
  std::vector<std::string_view> addresses{"-1:3:1:2:10"};
  // Twenty empty addresses follow, more than the run reads.
  addresses.insert(addresses.end(), 20, "");
  ASSERT_EQ(read("QLINK", addresses).result, 1);
  std::vector<std::string> expected;
  // Fields 3 and 4 pass through as 1 and 2, while the bit starts at field 5's 10 and counts up,
  // one call per tag, stopping after 16 calls.
  for (int bit = 10; bit < 26; ++bit) {
    expected.push_back("qor_k670_ReadDIBit(3, 1, 2, " + std::to_string(bit) + ")");
  }
  EXPECT_EQ(calls(), expected);
  auto values = records(addresses.size());
  EXPECT_EQ(finish(values).status, UDRV_STATUS_VALUES_UNSERVED);
  for (std::size_t p = 0; p < addresses.size(); ++p) {
    if (p < 16) {
      EXPECT_EQ(values[p].type, UDRV_TYPE_INTEGER) << p;
      EXPECT_EQ(values[p].value.integer, static_cast<int32_t>(p % 2)) << p;
    } else {
      // Positions 16 to 20 get no value.
      EXPECT_EQ(values[p].type, untouchedType()) << p;
    }
  }
}

TEST_F(SlotModuleTest, QlinkWithoutANegativeField1DoesNothingAndTheGroupGoesOn) {
  openWith("K670");
  ASSERT_EQ(read("QLINK", {"0:3:1:2:0", "-1:3:1:2:5"}).result, 1);
  EXPECT_EQ(calls(), std::vector<std::string>{"qor_k670_ReadDIBit(3, 1, 2, 5)"});
  auto values = records(2);
  EXPECT_EQ(finish(values).status, UDRV_STATUS_VALUES_UNSERVED);
  EXPECT_EQ(values[0].type, untouchedType());
  EXPECT_EQ(values[1].type, UDRV_TYPE_INTEGER);
  // A write with field 1 not negative succeeds without a call: the count stays at the read's
  // single call.
  EXPECT_EQ(write("QLINK", "0:3:1:2:0", integerValue(1)).result, 1);
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(SlotModuleTest, QlinkWriteSetsOneOutputAndReportsSuccess) {
  openWith("K670");
  recorder().setDefault("qor_k670_WriteDOBit", answer(QOR_ERR_TIMEOUT));  // not examined
  const CallResult call = write("QLINK", "-1:3:1:2:5", integerValue(7));
  EXPECT_EQ(call.result, 1);
  // The value 7 is passed on as given.
  EXPECT_EQ(calls(), std::vector<std::string>{"qor_k670_WriteDOBit(3, 1, 2, 5, 7)"});
}

// ---- "Encoder": no module serves it ----

TEST_F(SlotModuleTest, EncoderWritesAreRefusedAndReadsGetNothing) {
  openWith("K640");
  const CallResult written = write("Encoder", "-1:3:0:0:0", integerValue(1));
  EXPECT_EQ(written.result, 0);
  EXPECT_EQ(written.status, UDRV_STATUS_NOT_SERVED);
  ASSERT_EQ(read("Encoder", {"-1:3:0:0:0"}).result, 1);
  auto values = records(1);
  // On CE the read serves nothing; on x86 there is no delivery rule for "Encoder".
  EXPECT_EQ(finish(values).status,
            perLine<int32_t>(UDRV_STATUS_VALUES_UNSERVED, UDRV_STATUS_NO_DELIVERY_RULE));
  EXPECT_EQ(values[0].type, untouchedType());
  // Neither the write nor the read reached a library.
  EXPECT_TRUE(calls().empty());
}

}  // namespace
}  // namespace varn::driver::test
