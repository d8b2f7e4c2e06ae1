// Front-panel tags ("KPBACKLIGHT", "KPLED", "KPBUZZER"): the CE build drives
// the panel through the SDK with the beep parameters it keeps; the x86 build
// serves none of them.
#include <optional>

#include "driver_test_support.h"

namespace varn::driver::test {
namespace {

class PanelTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    open();
  }

  // A write that must succeed whatever it did.
  void writeOk(std::string_view header, std::string_view address, int32_t value) {
    const CallResult call = write(header, address, integerValue(value));
    EXPECT_EQ(call.result, 1) << header << " " << address;
    EXPECT_EQ(call.status, 0) << header << " " << address;
  }

  // The integer a one-tag "KPBUZZER" group delivers; nullopt when it has none.
  std::optional<int32_t> readBuzzer(std::string_view address) {
    const CallResult call = read("KPBUZZER", {address});
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(call.status, 0) << "a panel read never sets a status";
    auto values = records(1);
    finish(values);
    if (values[0].type != UDRV_TYPE_INTEGER) return std::nullopt;
    return values[0].value.integer;
  }
};

struct PanelWriteCase {
  const char* name;
  const char* header;
  const char* address;
  int32_t value;
  std::vector<std::string> ceCalls;  // the x86 build calls nothing
};

class PanelWriteTest : public PanelTest, public ::testing::WithParamInterface<PanelWriteCase> {};

TEST_P(PanelWriteTest, DrivesThePanel) {
  const PanelWriteCase& c = GetParam();
  recorder().setDefault("qor_GetBuzzerFreqDuty", words({2500, 40}));
  writeOk(c.header, c.address, c.value);
  EXPECT_EQ(calls(), perLine(c.ceCalls, {}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Writes, PanelWriteTest, ::testing::Values(
    PanelWriteCase{"Backlight", "KPBACKLIGHT", "0", 1, {"qor_SetBackLight(1)"}},
    PanelWriteCase{"BacklightOff", "KPBACKLIGHT", "7:3", 0, {"qor_SetBackLight(0)"}},
    // The LED takes the inverse truth value; the index is hexadecimal.
    PanelWriteCase{"LedZeroOn", "KPLED", "0", 1, {"qor_EnableLEDs(0, 0)"}},
    PanelWriteCase{"LedZeroOff", "KPLED", "0", 0, {"qor_EnableLEDs(0, 1)"}},
    PanelWriteCase{"LedOneAnyNonZero", "KPLED", "1", -4, {"qor_EnableLEDs(1, 0)"}},
    PanelWriteCase{"LedTwoDoesNothing", "KPLED", "2", 1, {}},
    PanelWriteCase{"LedHex10DoesNothing", "KPLED", "10", 1, {}},
    PanelWriteCase{"LedNegativeDoesNothing", "KPLED", "-1", 1, {}},
    // A slot field of 0 still takes the remote branch, where the panel is.
    PanelWriteCase{"LedWithASlotField", "KPLED", "1:0", 0, {"qor_EnableLEDs(1, 1)"}},
    PanelWriteCase{"BuzzerStopsOnZero", "KPBUZZER", "1", 0, {"qor_StopBuzzer()"}},
    PanelWriteCase{"BuzzerStopsOnNegative", "KPBUZZER", "1", -5, {"qor_StopBuzzer()"}},
    PanelWriteCase{"BuzzerBeepsWithTheParameters", "KPBUZZER", "1", 1, {"qor_BuzzerBeep(0, 0)"}},
    // The selector is decimal: 11 is the frequency, 12 the duty.
    PanelWriteCase{"BuzzerFrequencyKeepsTheDuty", "KPBUZZER", "11", 2000,
        {"qor_GetBuzzerFreqDuty(&, &)", "qor_SetBuzzerFreqDuty(2000, 40)"}},
    PanelWriteCase{"BuzzerDutyKeepsTheFrequency", "KPBUZZER", "12", 30,
        {"qor_GetBuzzerFreqDuty(&, &)", "qor_SetBuzzerFreqDuty(2500, 30)"}},
    PanelWriteCase{"BuzzerOtherSelector", "KPBUZZER", "4", 1, {}},
    PanelWriteCase{"BuzzerHex11IsNotASelector", "KPBUZZER", "0B", 1, {}}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

TEST_F(PanelTest, BeepUsesTheParametersOfSelectors2And3) {
  writeOk("KPBUZZER", "2", 500);
  writeOk("KPBUZZER", "3", 3);
  writeOk("KPBUZZER", "1", 1);
  EXPECT_EQ(calls(), perLine<std::vector<std::string>>({"qor_BuzzerBeep(500, 3)"}, {}));
}

TEST_F(PanelTest, BeepParametersKeepTheLow16BitsAndReadBack) {
  writeOk("KPBUZZER", "2", 65536 + 500);
  writeOk("KPBUZZER", "3", -1);
  EXPECT_EQ(readBuzzer("2"), perLine<std::optional<int32_t>>(500, std::nullopt));
  EXPECT_EQ(readBuzzer("3"), perLine<std::optional<int32_t>>(65535, std::nullopt));
}

TEST_F(PanelTest, ToneReadsWhatTheSdkReports) {
  recorder().setDefault("qor_GetBuzzerFreqDuty", words({2500, 40}));
  writeOk("KPBUZZER", "11", 2000);  // the fake keeps reporting 2500
  EXPECT_EQ(readBuzzer("11"), perLine<std::optional<int32_t>>(2500, std::nullopt));
  EXPECT_EQ(readBuzzer("12"), perLine<std::optional<int32_t>>(40, std::nullopt));
  EXPECT_EQ(readBuzzer("4"), std::nullopt);
  EXPECT_EQ(calls({"qor_GetBuzzerFreqDuty"}).size(), kCe ? 3u : 0u);
}

TEST_F(PanelTest, AToneTheSdkDoesNotReportIsNeitherReadNorWrittenBack) {
  recorder().setDefault("qor_GetBuzzerFreqDuty", failure(QOR_ERR_DEVICE));
  EXPECT_EQ(readBuzzer("11"), std::nullopt);
  for (const char* selector : {"11", "12"}) {
    // CE: nothing was written, and the write says so with the SDK's reason
    // (the failure rule); the x86 build serves no panel tag.
    recorder().clearCalls();
    const CallResult call = write("KPBUZZER", selector, integerValue(30));
    EXPECT_EQ(call.result, perLine(0, 1)) << selector;
    EXPECT_EQ(call.status, perLine<int32_t>(QOR_ERR_DEVICE, 0)) << selector;
    EXPECT_EQ(calls({"qor_GetLastError"}).size(), perLine<std::size_t>(1, 0)) << selector;
  }
  EXPECT_TRUE(calls({"qor_SetBuzzerFreqDuty"}).empty());
}

TEST_F(PanelTest, PanelResultsAreNotExamined) {
  recorder().setDefault("qor_SetBackLight", failure(QOR_ERR_DEVICE));
  recorder().setDefault("qor_EnableLEDs", failure(QOR_ERR_DEVICE));
  writeOk("KPBACKLIGHT", "0", 1);
  writeOk("KPLED", "0", 1);
  EXPECT_TRUE(calls({"qor_GetLastError"}).empty());
}

TEST_F(PanelTest, BacklightAndLedReadsStoreNothing) {
  for (const char* header : {"KPBACKLIGHT", "KPLED"}) {
    EXPECT_EQ(read(header, {"0"}).result, 1);
    auto values = records(1);
    const CallResult done = finish(values);
    EXPECT_EQ(values[0].type, untouchedType()) << header;
    // CE has no delivery rule for them; the x86 build fails for want of one.
    EXPECT_EQ(done.result, perLine(1, 0)) << header;
    EXPECT_EQ(done.status, perLine<int32_t>(0, UDRV_STATUS_NO_DELIVERY_RULE)) << header;
  }
  EXPECT_TRUE(calls().empty());
}

}  // namespace
}  // namespace varn::driver::test
