// Raw command and gateway tags: "SendCmd" port choice, exchange and text
// delivery; "BRG" kind and data bytes, station test, reply byte and the
// one or two write exchanges.
#include "driver_test_support.h"

namespace varn::driver::test {
namespace {

// ---- "SendCmd" ----

struct SendCmdPortCase {
  const char* name;
  // Index handed to OpenSettings::port. Together with the header's slot suffix, it decides whether
  // the command goes straight out as kRemote or goes through qor_ChangeSlot onto the slot bus. The
  // two builds disagree on which index means the slot bus.
  int32_t portIndex;
  const char* header;
  std::vector<std::string> ce;  // calls of a read with address "$01M"
  // Expected calls on the x86 build for the same read; perLine in the test picks either this list
  // or ce, depending on the build.
  std::vector<std::string> x86;
};

// The fixture opens in the test body rather than in SetUp, because every case needs its own port
// index.
class SendCmdPortTest : public DriverTest, public ::testing::WithParamInterface<SendCmdPortCase> {};

TEST_P(SendCmdPortTest, ChoosesThePortByThePortNumber) {
  const SendCmdPortCase& c = GetParam();
  open(OpenSettings{}.port(c.portIndex));
  // A default reply lets the exchange succeed on whichever path the driver takes, so only the
  // recorded calls differ between cases.
  recorder().setDefault("uart_SendCmd", text("!01REPLY"));
  ASSERT_EQ(read(c.header, {"$01M"}).result, 1);
  EXPECT_EQ(calls(), perLine(c.ce, c.x86));
}

// The single call expected when the command goes out directly, with no slot change before it.
const std::vector<std::string> kRemote = {"uart_SendCmd(9, \"$01M\", &)"};

// Builds the expected pair for the slot-bus path: the slot switch, then the send. For example,
// slotBus(3) gives qor_ChangeSlot(3) followed by uart_SendCmd(7, "$01M", &). The cases show that
// index -1 takes this path on CE and 0 takes it on x86, and that a header without a colon selects
// slot 0.
std::vector<std::string> slotBus(int slot) {
  return {"qor_ChangeSlot(" + std::to_string(slot) + ")", "uart_SendCmd(7, \"$01M\", &)"};
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Ports, SendCmdPortTest, ::testing::Values(
    SendCmdPortCase{"Index2", 2, "SendCmd", kRemote, kRemote},
    SendCmdPortCase{"IndexMinus1Slot3", -1, "SendCmd:3", slotBus(3), {"uart_SendCmd(-1, \"$01M\", &)"}},
    SendCmdPortCase{"Index0Slot3", 0, "SendCmd:3", {"uart_SendCmd(9, \"$01M\", &)"}, slotBus(3)},
    SendCmdPortCase{"NoColonSlot0", perLine(-1, 0), "SendCmd", slotBus(0), slotBus(0)},
    SendCmdPortCase{"HighestSlotNumber", perLine(-1, 0), "SendCmd:255", slotBus(255), slotBus(255)}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

// Every tag of the group takes the slot-bus path to the header's slot.
TEST_F(DriverTest, SendCmdSlotBusPathSendsEveryTagToTheHeaderSlot) {
  // perLine(-1, 0) is the port index that takes the slot-bus path on each build, as the port cases
  // show.
  open(OpenSettings{}.port(perLine(-1, 0)));
  ASSERT_EQ(read("SendCmd:6", {"$01M", "$02M"}).result, 1);
  // Filtering to these two names shows the slot is selected again before each tag's send, not once
  // per group.
  EXPECT_EQ(calls({"qor_ChangeSlot", "uart_SendCmd"}),
            (std::vector<std::string>{"qor_ChangeSlot(6)", "uart_SendCmd(7, \"$01M\", &)",
                                      "qor_ChangeSlot(6)", "uart_SendCmd(7, \"$02M\", &)"}));
}

TEST_F(DriverTest, SendCmdDeliversTheWholeReplyAsText) {
  open();
  // Scripted replies are consumed in order, one per exchange: the first tag gets the ! reply and
  // the second gets the ? reply.
  recorder().script("uart_SendCmd", text("!0112345678AB"));
  recorder().script("uart_SendCmd", text("?01"));
  ASSERT_EQ(read("SendCmd", {"$01M", "$01X"}).result, 1);
  auto values = records(2);
  // finish must succeed before the delivered text can be read back from the records.
  ASSERT_EQ(finish(values).result, 1);
  EXPECT_EQ(values[0].type, UDRV_TYPE_TEXT);
  EXPECT_EQ(narrow(values[0].value.text), "!0112345678AB");
  EXPECT_EQ(narrow(values[1].value.text), "?01");  // error replies are not judged
}

TEST_F(DriverTest, SendCmdWidensReplyBytesUnchanged) {
  open();
  // The byte sits at index 3, right after the three characters of !01.
  recorder().script("uart_SendCmd", text("!01\xE9"));
  ASSERT_EQ(read("SendCmd", {"$01M"}).result, 1);
  auto values = records(1);
  ASSERT_EQ(finish(values).result, 1);
  ASSERT_EQ(values[0].type, UDRV_TYPE_TEXT);
  // toHostChar gives the expected host character on either build. On CE, the extra check pins it
  // to U+00E9, the byte value taken unchanged as the code unit.
  EXPECT_EQ(values[0].value.text[3], toHostChar('\xE9'));
  if constexpr (kCe) {
    EXPECT_EQ(values[0].value.text[3], u'\u00E9');
  }
}

TEST_F(DriverTest, SendCmdNarrowsCharactersWithoutAn8BitForm) {
  // Only CE has host characters wider than 8 bits, so only there can an address hold one.
  if constexpr (!kCe) GTEST_SKIP() << "x86 host text is 8-bit already";
  open();
  HostString address = host("$01");
  address.push_back(static_cast<HostChar>(0x20AC));  // the euro sign
  // The address is passed to the export as host text, so the wide character reaches the driver as
  // it is.
  const HostChar* addresses[] = {address.c_str()};
  int32_t status = -1;
  ASSERT_EQ(UDrvReadGroupStart(nullptr, host("SendCmd").c_str(), addresses, 1, &status), 1);
  // The character with no 8-bit form arrives on the line as ?, while the rest of the address
  // passes through unchanged.
  EXPECT_EQ(calls({"uart_SendCmd"}), std::vector<std::string>{"uart_SendCmd(9, \"$01?\", &)"});
}

TEST_F(DriverTest, SendCmdEachTagSendsItsOwnAddress) {
  open();
  // The empty middle address produces no exchange; the other two are sent exactly as written.
  ASSERT_EQ(read("SendCmd", {"$01M", "", "#020A"}).result, 1);
  EXPECT_EQ(calls(), (std::vector<std::string>{"uart_SendCmd(9, \"$01M\", &)",
                                               "uart_SendCmd(9, \"#020A\", &)"}));
}

TEST_F(DriverTest, SendCmdIsFoundInsideTheHeader) {
  open();
  // The header only has to contain SendCmd somewhere, so MySendCmdTag is served just like SendCmd.
  ASSERT_EQ(read("MySendCmdTag", {"$01M"}).result, 1);
  EXPECT_EQ(calls(), kRemote);
}

TEST_F(DriverTest, SendCmdFailureReportsTheSdkError) {
  open();
  recorder().script("uart_SendCmd", failure(QOR_ERR_TIMEOUT));
  // There are two tags, but the first exchange fails and the group ends there, so $02M is never
  // sent.
  const CallResult call = read("SendCmd", {"$01M", "$02M"});
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.status, QOR_ERR_TIMEOUT);
  // qor_GetLastError is asked once, and its code becomes the status of the read.
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"uart_SendCmd(9, \"$01M\", &)", "qor_GetLastError()"}));
}

TEST_F(DriverTest, SendCmdWithoutSlotsIsNotServed) {
  // slots=false opens a controller without slots. SendCmd then neither reads nor writes, yet both
  // calls still report success.
  open({}, /*slots=*/false);
  EXPECT_EQ(read("SendCmd", {"$01M"}).result, 1);
  EXPECT_EQ(write("SendCmd", "$01M", integerValue(0)).result, 1);
  EXPECT_TRUE(calls().empty());
}

TEST_F(DriverTest, SendCmdWriteSendsWithoutAReply) {
  open();
  // The value 123 appears nowhere in the call: the address itself is the command, and uart_Send
  // waits for no reply.
  const CallResult call = write("SendCmd", "#010A", integerValue(123));
  EXPECT_EQ(call.result, 1);
  EXPECT_EQ(calls(), std::vector<std::string>{"uart_Send(9, \"#010A\")"});
}

TEST_F(DriverTest, SendCmdWriteOnTheSlotBusPath) {
  open(OpenSettings{}.port(perLine(-1, 0)));
  // The slot-bus write switches to the header's slot 2 and sends on 7, mirroring the read path.
  ASSERT_EQ(write("SendCmd:2", "#010A", integerValue(0)).result, 1);
  EXPECT_EQ(calls(), (std::vector<std::string>{"qor_ChangeSlot(2)", "uart_Send(7, \"#010A\")"}));
}

TEST_F(DriverTest, SendCmdWriteFailureReportsTheSdkError) {
  open();
  // When uart_Send fails, the write returns 0 with the SDK's code as its status.
  recorder().script("uart_Send", failure(QOR_ERR_DEVICE));
  const CallResult call = write("SendCmd", "#010A", integerValue(0));
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.status, QOR_ERR_DEVICE);
}

// ---- "BRG" ----

class GatewayTest : public DriverTest {
 protected:
  // Every gateway test runs on a controller opened with default settings.
  void SetUp() override {
    DriverTest::SetUp();
    open();
  }
};

struct GatewayReadCase {
  const char* name;
  const char* address;
  // Station compared with the address's fifth field by their low 8 bits. In these cases, 259
  // matches 3, an empty station or 0 still exchanges, and 7 skips the exchange.
  const char* station;
  const char* command;  // nullptr: no exchange
  const char* reply;
  // Integer expected from the two hex digits after ! and the module. For example, !013F gives
  // 0x3F, which is 63.
  int32_t value;
};

class GatewayReadTest : public GatewayTest,
                        public ::testing::WithParamInterface<GatewayReadCase> {};

TEST_P(GatewayReadTest, BuildsTheCommandAndReadsTheReplyByte) {
  const GatewayReadCase& c = GetParam();
  // The store is prefilled with -9 so that a skipped tag can be told apart from one that received
  // 0.
  markIntegers(-9, 1);
  recorder().script("uart_SendCmd", text(c.reply));
  ASSERT_EQ(read("BRG", {c.address}, c.station).result, 1);
  if (c.command == nullptr) {
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(deliveredNumbers(1), Numbers{std::nullopt});
    if constexpr (kCe) {
      EXPECT_EQ(storedIntegers(1), Numbers{-9}) << "the store is left alone";
    }
  } else {
    // Exactly one exchange, on port 9, with the command built from the address. For example,
    // 01:0:5:0:0 becomes @01DC0A00, with module 01 right after the @.
    EXPECT_EQ(calls(),
              std::vector<std::string>{std::string("uart_SendCmd(9, \"") + c.command + "\", &)"});
    EXPECT_EQ(deliveredNumbers(1), Numbers{c.value});
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Reads, GatewayReadTest, ::testing::Values(
    GatewayReadCase{"KindA0", "01:0:5:0:0", "", "@01DC0A00", "!013F", 63},
    GatewayReadCase{"KindA1Flagged", "01:1:5:1:7", "", "@01DC8B07", "!01FF", 255},
    GatewayReadCase{"KindOtherA", "01:2:5:0:0", "", "@01DCFE00", "!0100", 0},
    GatewayReadCase{"IndexMasked", "01:0:65:0:0", "", "@01DC0200", "!0101", 1},
    GatewayReadCase{"A1IndexMasked", "01:1:17:0:0", "", "@01DC8200", "!0101", 1},
    GatewayReadCase{"FieldsLow8Bits", "1FF:256:5:257:3", "", "@FFDC0B03", "!FF01", 1},
    GatewayReadCase{"StationOtherValue", "01:0:5:0:3", "7", nullptr, "", 0},
    GatewayReadCase{"StationZero", "01:0:5:0:3", "0", "@01DC0A00", "!0110", 16},
    GatewayReadCase{"StationEmpty", "01:0:5:0:3", "", "@01DC0A00", "!0110", 16},
    GatewayReadCase{"StationMatches", "01:0:5:0:3", "3", "@01DC0A00", "!0110", 16},
    GatewayReadCase{"StationLow8Bits", "01:0:5:0:3", "259", "@01DC0A00", "!0110", 16}),
    // Replies of any other shape: driver_reply_test.cpp.
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

TEST_F(GatewayTest, BrgIsForcedToTheRemoteBranch) {
  recorder().script("uart_SendCmd", text("!0101"));
  ASSERT_EQ(read("BRG", {"01:0:5:0:0"}).result, 1);  // field 2 = 0 would be on-board
  // The single recorded call is the exchange itself, with no slot switch before it.
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(GatewayTest, BrgSuffixedHeaderIsReadOnCeOnlyAndOnlyOnTheRemoteBranch) {
  recorder().script("uart_SendCmd", text("!0101"));
  // With field 2 at -1, a header that merely contains BRG is served on CE; x86 makes no call.
  ASSERT_EQ(read("BRGX", {"01:-1:5:0:0"}).result, 1);
  EXPECT_EQ(calls().size(), kCe ? 1u : 0u);
  // Calls are cleared so the second read is judged on its own.
  recorder().clearCalls();
  ASSERT_EQ(read("BRGX", {"01:0:5:0:0"}).result, 1);  // not forced: on-board, not served
  EXPECT_TRUE(calls().empty());
}

TEST_F(GatewayTest, BrgReadFailureReportsTheSdkError) {
  recorder().script("uart_SendCmd", failure(QOR_ERR_TIMEOUT));
  const CallResult call = read("BRG", {"01:0:5:0:0"});
  // A failed gateway exchange fails the read with the SDK's code.
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.status, QOR_ERR_TIMEOUT);
}

struct GatewayWriteCase {
  const char* name;
  const char* address;
  // Value written. With field 4 clear, it is the data byte of the main command (0x1FF is sent as
  // FF). With field 4 set, the fifth field is sent instead, as FlaggedNoPreselect shows with 48
  // going out as 30.
  int32_t value;
  // Commands expected, in order. Two entries mean the preselect @01DCA309 comes first; in these
  // cases that happens for fifth fields 0x2A–0x2F, 0x40–0x4F and 0x80.
  std::vector<std::string> commands;
};

class GatewayWriteTest : public GatewayTest,
                         public ::testing::WithParamInterface<GatewayWriteCase> {};

TEST_P(GatewayWriteTest, SendsOneOrTwoExchanges) {
  const GatewayWriteCase& c = GetParam();
  // The first two characters of the address are the module, used to build the echo replies; every
  // case has a two-digit module.
  const std::string module = std::string(c.address).substr(0, 2);
  // The preselect is answered by a bare echo. It is scripted first because replies are consumed in
  // order.
  if (c.commands.size() == 2) recorder().script("uart_SendCmd", text("!" + module));
  // The main exchange's reply carries a data byte after the echo.
  recorder().script("uart_SendCmd", text("!" + module + "09"));
  const CallResult call = write("BRG", c.address, integerValue(c.value));
  EXPECT_EQ(call.result, 1);
  std::vector<std::string> expected;
  for (const auto& command : c.commands)
    expected.push_back("uart_SendCmd(9, \"" + command + "\", &)");
  EXPECT_EQ(calls(), expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Writes, GatewayWriteTest, ::testing::Values(
    GatewayWriteCase{"PreselectAt0x2A", "01:0:5:0:42", 9, {"@01DCA309", "@01DC0A09"}},
    GatewayWriteCase{"FlaggedNoPreselect", "01:0:5:1:48", 9, {"@01DC0B30"}},
    GatewayWriteCase{"PreselectAt0x2F", "01:0:5:0:47", 9, {"@01DCA309", "@01DC0A09"}},
    GatewayWriteCase{"NoPreselectAt0x30", "01:0:5:0:48", 9, {"@01DC0A09"}},
    GatewayWriteCase{"NoPreselectAt0x29", "01:0:5:0:41", 9, {"@01DC0A09"}},
    GatewayWriteCase{"PreselectAt0x40", "01:0:5:0:64", 9, {"@01DCA309", "@01DC0A09"}},
    GatewayWriteCase{"PreselectAt0x4F", "01:0:5:0:79", 9, {"@01DCA309", "@01DC0A09"}},
    GatewayWriteCase{"NoPreselectAt0x50", "01:0:5:0:80", 9, {"@01DC0A09"}},
    GatewayWriteCase{"PreselectAt0x80", "01:0:5:0:128", 9, {"@01DCA309", "@01DC0A09"}},
    GatewayWriteCase{"FlaggedPreselect", "01:1:5:1:128", 9, {"@01DCA309", "@01DC8B80"}},
    GatewayWriteCase{"ValueLow8Bits", "01:2:5:0:0", 0x1FF, {"@01DCFEFF"}}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

TEST_F(GatewayTest, FailedPreselectEndsTheWriteOnCeAndIsIgnoredOnX86) {
  // The first exchange, the preselect, fails; the second reply is there for x86, which carries on.
  recorder().script("uart_SendCmd", failure(QOR_ERR_TIMEOUT));
  recorder().script("uart_SendCmd", text("!0109"));
  const CallResult call = write("BRG", "01:0:5:0:42", integerValue(9));
  if constexpr (kCe) {
    // CE stops at the failed preselect and reports its code, and the main command is never sent.
    EXPECT_EQ(call.result, 0);
    EXPECT_EQ(call.status, QOR_ERR_TIMEOUT);
    EXPECT_EQ(calls(), (std::vector<std::string>{"uart_SendCmd(9, \"@01DCA309\", &)",
                                                 "qor_GetLastError()"}));
  } else {
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(call.status, 0);
    // x86 still asks for the reason but then ignores it and sends the main command, so the write
    // reports success.
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"uart_SendCmd(9, \"@01DCA309\", &)", "qor_GetLastError()",
                                        "uart_SendCmd(9, \"@01DC0A09\", &)"}));
  }
}

TEST_F(GatewayTest, FailedMainExchangeReportsTheSdkError) {
  recorder().script("uart_SendCmd", failure(QOR_ERR_REJECTED));
  // A fifth field of 48 needs no preselect, so the only exchange is the main one and its failure
  // becomes the write's.
  const CallResult call = write("BRG", "01:0:5:0:48", integerValue(9));
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.status, QOR_ERR_REJECTED);
}

}  // namespace
}  // namespace varn::driver::test
