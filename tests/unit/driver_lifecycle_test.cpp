// Opening and closing: version text, port-open texts, time-out and checksum,
// the slot scan with the module start-ups, board start-up, close.
#include <optional>
#include <string>
#include <string_view>

#include "driver_test_support.h"

namespace varn::driver::test {
namespace {

// Fixture whose helpers open the driver on a scripted controller, then probe the port, branch and
// checksum setting a later tag takes. Tests here call them after an open or a close, so they
// observe driver state left behind by earlier calls.
class LifecycleTest : public DriverTest {
 protected:
  // Opens with the given settings on a controller reporting slotCount; every
  // slot is empty unless scripted.
  CallResult openWith(const OpenSettings& wanted, int slotCount = 8) {
    // Scripted first because the open asks for the slot count before it opens any port.
    recorder().script("qor_GetSlotCount", answer(slotCount));
    // The slot-bus handle is queued only when the build will open that port: the low 16 bits of
    // the count on CE and the low 8 on x86. For a count of 0x100, CE queues it and x86 does not.
    // Otherwise the queued answer would be taken by the remote-line open instead.
    if ((slotCount & perLine(0xFFFF, 0xFF)) != 0) {
      recorder().script("uart_Open", answer(kSlotBusHandle));
    }
    // A default rather than a script, so opens that skip the remote line leave no queued answer
    // behind for a later call.
    recorder().setDefault("uart_Open", answer(kRemoteHandle));
    const Settings settings = makeSettings(wanted);
    // Zero-filled so that narrow yields an empty text if the open writes nothing into it.
    HostChar version[UDRV_VERSION_CAPACITY] = {};
    CallResult call{};
    // Seeded with -1 so a test can tell whether the open wrote the status; a successful open here
    // is expected to leave 0.
    call.status = -1;
    call.result = UDrvOpen(nullptr, &settings, version, &call.status);
    // Kept for OpenCopiesTheVersionTextOfTheBuild, which checks the text once the open has
    // returned.
    versionText = narrow(version);
    return call;
  }

  std::string versionText;

  // The call a "DO" read of an output word makes, with field 1 and field 2
  // as given: what it shows is the branch and the port the tag takes.
  std::string readOutputWord(std::string_view address) {
    // Clearing first makes the front of the filtered list the call this read made, not a call left
    // from the open.
    recorder().clearCalls();
    read("DO", {address});
    // Any of the three forms counts; which one appears shows whether the slot was recorded as a
    // multi-function module.
    const std::vector<std::string> made = calls({"qor_ReadDO", "qor_ReadDIO", "qor_ReadDIO_MF"});
    // An empty text means the read reached none of these SDK calls.
    return made.empty() ? "" : made.front();
  }

  // Whether the driver verifies the checksum of a reply: a gateway reply
  // without one ("!01" and the register byte 12) reads when it does not, and
  // fails with QOR_ERR_CHECKSUM when it does.
  bool verifiesReplyChecksums() {
    // The reply carries no checksum characters, so only a driver that verifies checksums rejects
    // it.
    recorder().script("uart_SendCmd", text("!0112"));
    const CallResult call = read("BRG", {"01:0:0:0:0"});
    // Either outcome is accepted, but it must be a consistent one: a read that succeeds reports
    // status 0, and one that fails reports exactly QOR_ERR_CHECKSUM.
    EXPECT_EQ(call.status, call.result == 1 ? 0 : QOR_ERR_CHECKSUM);
    // A failed read is the sign that verification is on.
    return call.result == 0;
  }
};

// Fixed text of the slot-bus port, which the settings never change: COM0 on CE and COM1 on x86.
std::string slotBusText() {
  return perLine("COM0,115200,N,8,1", "COM1,115200,N,8,1");
}

TEST_F(LifecycleTest, OpenCopiesTheVersionTextOfTheBuild) {
  ASSERT_EQ(openWith({}).result, 1);
  // Each build copies its own version text into the caller's buffer.
  EXPECT_EQ(versionText, perLine("v2.16 for Morvel (CE5)", "v2.17 for Tindar"));
}

TEST_F(LifecycleTest, OpenRunsItsStepsInOrder) {
  // Port index 2 becomes "COM3": the text number is the index plus one.
  const CallResult call = openWith(OpenSettings{}
                                       .port(2)
                                       .baud(19200)
                                       .data(8)
                                       .stop(1)
                                       .parity(UDRV_PARITY_NONE)
                                       .checksum('1')
                                       .timeout(500));
  EXPECT_EQ(call.result, 1);
  EXPECT_EQ(call.status, 0);
  // The slot-bus port opens before the remote line. The time-out and checksum then go to handle 9,
  // the one openWith answers for the remote line.
  std::vector<std::string> expected = {
      "qor_GetSlotCount()",
      "uart_Open(\"" + slotBusText() + "\")",
      "uart_Open(\"COM3,19200,N,8,1\")",
      "uart_SetTimeOut(9, 500, 0)",
      "uart_EnableCheckSum(9, 1)",
  };
  // The CE scan covers slots 0 to 7 and the x86 scan slots 1 to 7, so this gives eight calls on CE
  // and seven on x86.
  for (int slot = perLine(0, 1); slot <= 7; ++slot) {
    expected.push_back("qor_GetModuleName(" + std::to_string(slot) + ", &)");
  }
  // Only CE starts the boards, and it does so after the scan.
  if constexpr (kCe) {
    expected.insert(expected.end(),
                    {"ZBB_Init(0)", "ZB301_Init()", "ZB302_Init()", "ZB302K_Init()"});
  }
  EXPECT_EQ(calls(), expected);
}

// One row of remote-line port texts. A nullopt for a build means that build opens no remote port
// at all. Parity codes 0, 1, 3 and 4 give E, O, S and M, and other codes leave the field empty.
// For index 0x102, CE writes COM259 while x86 keeps the low 8 bits and writes COM3.
struct PortTextCase {
  const char* name;
  OpenSettings wanted;
  std::optional<std::string> ce;  // remote-line port text, or none opened
  std::optional<std::string> x86;
};

class PortTextTest : public LifecycleTest, public ::testing::WithParamInterface<PortTextCase> {};

TEST_P(PortTextTest, OpensTheRemoteLinePortWithItsText) {
  const PortTextCase& c = GetParam();
  ASSERT_EQ(openWith(c.wanted).result, 1);
  const auto opened = calls({"uart_Open"});
  ASSERT_GE(opened.size(), 1u);
  // The slot-bus port always opens first with its fixed text, whatever the settings say.
  EXPECT_EQ(opened[0], "uart_Open(\"" + slotBusText() + "\")");
  const std::optional<std::string> expected = perLine(c.ce, c.x86);
  // With a text expected there are exactly two opens; without one, the time-out and checksum steps
  // are skipped as well.
  if (expected) {
    EXPECT_EQ(opened, (std::vector<std::string>{opened[0], "uart_Open(\"" + *expected + "\")"}));
  } else {
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(calls({"uart_SetTimeOut", "uart_EnableCheckSum"}).empty());
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Settings, PortTextTest, ::testing::Values(
    PortTextCase{"Index2Baud19200",  OpenSettings{}.port(2).baud(19200), "COM3,19200,N,8,1", "COM3,19200,N,8,1"},
    PortTextCase{"ParityEven",       OpenSettings{}.parity(0), "COM3,9600,E,8,1", "COM3,9600,E,8,1"},
    PortTextCase{"ParityOdd",        OpenSettings{}.parity(1), "COM3,9600,O,8,1", "COM3,9600,O,8,1"},
    PortTextCase{"ParitySpace",      OpenSettings{}.parity(3), "COM3,9600,S,8,1", "COM3,9600,S,8,1"},
    PortTextCase{"ParityMark",       OpenSettings{}.parity(4), "COM3,9600,M,8,1", "COM3,9600,M,8,1"},
    PortTextCase{"ParityCode7",      OpenSettings{}.parity(7), "COM3,9600,,8,1", "COM3,9600,,8,1"},
    PortTextCase{"ParityNegative",   OpenSettings{}.parity(-1), "COM3,9600,,8,1", "COM3,9600,,8,1"},
    PortTextCase{"TwoStopBits7Data", OpenSettings{}.data(7).stop(2), "COM3,9600,N,7,2", "COM3,9600,N,7,2"},
    PortTextCase{"StopCode3KeepsNone", OpenSettings{}.stop(3), "COM3,9600,N,8,0", "COM3,9600,N,8,0"},
    PortTextCase{"IndexMinus1",      OpenSettings{}.port(-1), std::nullopt, std::nullopt},
    PortTextCase{"Index0",           OpenSettings{}.port(0), "COM1,9600,N,8,1", std::nullopt},
    PortTextCase{"Index1",           OpenSettings{}.port(1), "COM2,9600,N,8,1", "COM2,9600,N,8,1"},
    PortTextCase{"X86IndexLow8Bits", OpenSettings{}.port(0x102), "COM259,9600,N,8,1", "COM3,9600,N,8,1"},
    PortTextCase{"X86Index255Wraps", OpenSettings{}.port(255), "COM256,9600,N,8,1", std::nullopt},
    PortTextCase{"Prefix",           OpenSettings{}.prefix("TTY"), "TTY3,9600,N,8,1", "COM3,9600,N,8,1"},
    PortTextCase{"PrefixFirst4",     OpenSettings{}.prefix("USBTTY"), "USBT3,9600,N,8,1", "COM3,9600,N,8,1"},
    PortTextCase{"PrefixIndexMinus1", OpenSettings{}.port(-1).prefix("TTY"), "TTY0,9600,N,8,1", std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

struct ChecksumCase {
  const char* name;
  // The character is cast to the build's checksum type, 16 bits on CE and 8 on x86.
  char16_t flag;  // written into the settings as the build's character
  bool ce;        // checksum turned on
  bool x86;
};

class ChecksumTest : public LifecycleTest, public ::testing::WithParamInterface<ChecksumCase> {};

TEST_P(ChecksumTest, OnlyTheCharacterOneTurnsTheChecksumOn) {
  const ChecksumCase& c = GetParam();
  // An x86 flag above 0xFF cannot be stored in its 8-bit type, so that row is skipped on x86.
  if (!kCe && c.flag > 0xFF) GTEST_SKIP() << "the x86 flag is an 8-bit character";
  Settings settings = makeSettings(OpenSettings{}.timeout(300));
  settings.checksumFlag = static_cast<decltype(settings.checksumFlag)>(c.flag);
  // With no slots there is no slot-bus open, and the remote line takes the default handle.
  recorder().script("qor_GetSlotCount", answer(0));
  recorder().setDefault("uart_Open", answer(kRemoteHandle));
  int32_t status = -1;
  // A null version buffer is accepted; only the status is written.
  ASSERT_EQ(UDrvOpen(nullptr, &settings, nullptr, &status), 1);
  std::vector<std::string> expected = {"uart_SetTimeOut(9, 300, 0)"};
  if (perLine(c.ce, c.x86)) expected.push_back("uart_EnableCheckSum(9, 1)");
  EXPECT_EQ(calls({"uart_SetTimeOut", "uart_EnableCheckSum"}), expected);
  // Checks the effect on replies as well as the SDK call, so a flag that turns the call on but is
  // ignored later would still fail.
  EXPECT_EQ(verifiesReplyChecksums(), perLine(c.ce, c.x86));
}

INSTANTIATE_TEST_SUITE_P(Flags, ChecksumTest,
                         ::testing::Values(ChecksumCase{"One", u'1', true, true},
                                           ChecksumCase{"Y", u'Y', false, false},
                                           ChecksumCase{"Zero", u'0', false, false},
                                           ChecksumCase{"Nul", u'\0', false, false},
                                           // CE reads the low 8 bits of its 16-bit character.
                                           ChecksumCase{"WideLow8BitsOne", u'\u0131', true, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(LifecycleTest, StopBitsOfAnEarlierOpenStayOnCeAndResetOnX86) {
  // Stop code 5 is out of range. CE keeps the 2 from the earlier open, while x86 writes 0.
  ASSERT_EQ(openWith(OpenSettings{}.stop(2)).result, 1);
  // Resetting the recorder clears scripts and calls but leaves the driver's state from the first
  // open in place.
  recorder().reset();
  ASSERT_EQ(openWith(OpenSettings{}.stop(5)).result, 1);
  const std::string expected =
      perLine<std::string>("uart_Open(\"COM3,9600,N,8,2\")", "uart_Open(\"COM3,9600,N,8,0\")");
  EXPECT_EQ(calls({"uart_Open"}).back(), expected);
}

TEST_F(LifecycleTest, RemotePortFailureEndsTheOpenWithTheSdkError) {
  recorder().script("qor_GetSlotCount", answer(8));
  // Answers are taken in call order: the first open is the slot bus, and the second, the remote
  // line, fails.
  recorder().script("uart_Open", answer(kSlotBusHandle));
  recorder().script("uart_Open", openFailure(QOR_ERR_UNKNOWN_PORT));
  const Settings settings = makeSettings({});
  int32_t status = -1;
  EXPECT_EQ(UDrvOpen(nullptr, &settings, nullptr, &status), 0);
  EXPECT_EQ(status, QOR_ERR_UNKNOWN_PORT);
  // No time-out, no scan, no boards: the call ends at the error, and the
  // slot-bus port it had opened is closed again.
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "qor_GetSlotCount()", "uart_Open(\"" + slotBusText() + "\")",
                         "uart_Open(\"COM3,9600,N,8,1\")", "qor_GetLastError()", "uart_Close(7)"}));
  // A slot's tag goes out on no port, and nothing is closed twice.
  EXPECT_EQ(readOutputWord("0:1:0:8:0"), "qor_ReadDO(-1, 1, 8, &)");
  recorder().clearCalls();
  // Close must not reach either handle again after the failed open has already closed the slot-bus
  // port.
  UDrvClose();
  EXPECT_TRUE(calls({"uart_Close"}).empty()) << "nothing is closed twice";
}

struct RefusedTimeoutCase {
  const char* name;
  int32_t timeoutMs;
};

class RefusedTimeoutTest : public LifecycleTest,
                           public ::testing::WithParamInterface<RefusedTimeoutCase> {};

TEST_P(RefusedTimeoutTest, FailsTheOpenAndClosesItsPorts) {
  recorder().script("qor_GetSlotCount", answer(8));
  recorder().script("uart_Open", answer(kSlotBusHandle));
  recorder().script("uart_Open", answer(kRemoteHandle));
  // The SDK refuses each time-out here. The open reports its own UDRV_STATUS_BAD_TIMEOUT rather
  // than the SDK error, unlike the checksum failure below.
  recorder().script("uart_SetTimeOut", failure(QOR_ERR_ARGUMENT));
  const Settings settings = makeSettings(OpenSettings{}.timeout(GetParam().timeoutMs));
  int32_t status = -1;
  EXPECT_EQ(UDrvOpen(nullptr, &settings, nullptr, &status), 0);
  EXPECT_EQ(status, UDRV_STATUS_BAD_TIMEOUT);
  EXPECT_NE(UDrvStatusText(status), nullptr);
  // qor_GetModuleName is included in the filter to show the scan never runs. Both ports are
  // closed, slot bus first.
  EXPECT_EQ(calls({"uart_SetTimeOut", "uart_Close", "qor_GetModuleName"}),
            (std::vector<std::string>{
                "uart_SetTimeOut(9, " + std::to_string(GetParam().timeoutMs) + ", 0)",
                "uart_Close(7)", "uart_Close(9)"}));
}

INSTANTIATE_TEST_SUITE_P(Timeouts, RefusedTimeoutTest,
                         ::testing::Values(RefusedTimeoutCase{"Zero", 0},
                                           RefusedTimeoutCase{"Negative", -5},
                                           RefusedTimeoutCase{"AboveTheMaximum", 30000}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(LifecycleTest, ChecksumThePortRefusesFailsTheOpen) {
  recorder().script("qor_GetSlotCount", answer(0));
  recorder().script("uart_Open", answer(kRemoteHandle));
  // This SDK error is passed through unchanged as the open's status.
  recorder().script("uart_EnableCheckSum", failure(QOR_ERR_PORT_NOT_OPEN));
  const Settings settings = makeSettings(OpenSettings{}.checksum('1'));
  int32_t status = -1;
  EXPECT_EQ(UDrvOpen(nullptr, &settings, nullptr, &status), 0);
  EXPECT_EQ(status, QOR_ERR_PORT_NOT_OPEN);
  // With a slot count of 0 no slot-bus port was opened, so only the remote line is closed.
  EXPECT_EQ(calls({"uart_Close"}), std::vector<std::string>{"uart_Close(9)"});
}

TEST_F(LifecycleTest, SlotBusPortFailureIsIgnoredAndLeavesNoHandle) {
  recorder().script("qor_GetSlotCount", answer(8));
  // The slot-bus open fails. The open still succeeds, does not ask for the last error, and leaves
  // no handle.
  recorder().script("uart_Open", openFailure(QOR_ERR_DEVICE));
  recorder().setDefault("uart_Open", answer(kRemoteHandle));
  const Settings settings = makeSettings({});
  int32_t status = -1;
  EXPECT_EQ(UDrvOpen(nullptr, &settings, nullptr, &status), 1);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(calls({"qor_GetLastError"}).empty());
  // Slot tags go out with handle -1, and close reaches only the remote line.
  EXPECT_EQ(readOutputWord("0:1:0:8:0"), "qor_ReadDO(-1, 1, 8, &)");
  recorder().clearCalls();
  UDrvClose();
  EXPECT_EQ(calls(), (std::vector<std::string>{"uart_Close(9)"}));
}

struct SlotCountCase {
  int count;
  bool ceSlots;
  bool x86Slots;
};

class SlotCountTest : public LifecycleTest, public ::testing::WithParamInterface<SlotCountCase> {};

// 0x100 has slots on CE, whose low 16 bits are nonzero, but none on x86, whose low 8 bits are
// zero; 0x10000 has slots on neither build.
TEST_P(SlotCountTest, OnlyTheLowBitsOfTheSlotCountCount) {
  const SlotCountCase& c = GetParam();
  const bool slots = perLine(c.ceSlots, c.x86Slots);
  ASSERT_EQ(openWith({}, c.count).result, 1);
  // Field 2 of 0 names a slot on a controller with slots, the remote line otherwise.
  const std::vector<std::string> opened = calls({"uart_Open"});
  const std::size_t scanned = calls({"qor_GetModuleName"}).size();
  const std::size_t boards = calls({"ZBB_Init"}).size();
  // With slots, the tag goes to slot 0 on the slot-bus handle 7. Without slots, the same address
  // goes to the remote-line handle 9.
  EXPECT_EQ(readOutputWord("01:0:0:8:0"),
            slots ? "qor_ReadDO(7, 0, 8, &)" : "qor_ReadDO(9, 4097, 8, &)");
  EXPECT_EQ(opened.size(), slots ? 2u : 1u);
  // Without slots nothing is scanned; with slots the scan makes eight calls on CE and seven on
  // x86.
  EXPECT_EQ(scanned, slots ? perLine(8u, 7u) : 0u);
  // The CE build starts the boards whether or not the controller has slots.
  EXPECT_EQ(boards, kCe ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Counts, SlotCountTest,
                         ::testing::Values(SlotCountCase{0, false, false},
                                           SlotCountCase{4, true, true},
                                           SlotCountCase{0x100, true, false},
                                           SlotCountCase{0x10000, false, false}));

// ceAnalogKind indexes kindReads: 0 means no parallel analog read, 1 the K620F library and 2 the
// K610 library. Only CE starts a plain "K620"; lowercase names, and names with a suffix as in
// "K630X", start nothing.
struct ModuleCase {
  const char* name;
  std::vector<std::string> ceStartUp;  // calls for a module in slot 3
  std::vector<std::string> x86StartUp;
  uint8_t ceAnalogKind;
  bool k7502m;
};

class ModuleScanTest : public LifecycleTest, public ::testing::WithParamInterface<ModuleCase> {};

// Filter for every module start-up call, so a start-up for the wrong module also shows up.
const std::vector<std::string> kModuleCalls = {
    "qor_k630_Initial", "qor_k630_VoltageOut", "qor_k620f_Init", "qor_k610_Init",
    "qor_k670_Init",    "qor_k640_InitDriver", "qor_k650_Init"};

TEST_P(ModuleScanTest, StartsTheModuleItRecognises) {
  const ModuleCase& c = GetParam();
  // Slots after the scripted ones report an empty name and start nothing.
  recorder().setDefault("qor_GetModuleName", text(""));
  // Empty names fill the slots before 3, starting where each build's scan starts, so the named
  // module is read for slot 3.
  for (int slot = perLine(0, 1); slot < 3; ++slot) {
    recorder().script("qor_GetModuleName", text(""));
  }
  recorder().script("qor_GetModuleName", text(c.name));
  ASSERT_EQ(openWith({}).result, 1);
  EXPECT_EQ(calls(kModuleCalls), perLine(c.ceStartUp, c.x86StartUp));
  // What the scan kept decides the calls of the slot's tags: the CE build
  // reads a parallel analog input with the library of the analog kind it
  // found (the x86 build always with the K620F one), and a K7502M's digital
  // I/O takes the multi-function forms.
  recorder().clearCalls();
  read("AI", {"-1:3:1:0:0"});
  const std::vector<std::string> analogReads = calls({"qor_k620f_ReadAI", "qor_k610_ReadAI"});
  const char* const kindReads[] = {"", "qor_k620f_ReadAI(3, 0, 0, &)",
                                   "qor_k610_ReadAI(3, 0, 0, &)"};
  // x86 reads with the K620F library whatever kind was scanned.
  const std::string analogRead = perLine<std::string>(kindReads[c.ceAnalogKind], kindReads[1]);
  EXPECT_EQ(analogReads,
            analogRead.empty() ? std::vector<std::string>{} : std::vector<std::string>{analogRead});
  EXPECT_EQ(readOutputWord("0:3:1:8:0"),
            c.k7502m ? "qor_ReadDIO_MF(7, 3, 1, 8, &, &)" : "qor_ReadDIO(7, 3, 1, 8, &, &)");
}

// A K630 start-up is its initial call followed by a voltage of 0 on channels 0 to 3.
const std::vector<std::string> kK630 = {
    "qor_k630_Initial(3)", "qor_k630_VoltageOut(3, 0, 0)", "qor_k630_VoltageOut(3, 1, 0)",
    "qor_k630_VoltageOut(3, 2, 0)", "qor_k630_VoltageOut(3, 3, 0)"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Names, ModuleScanTest, ::testing::Values(
    ModuleCase{"K630",   kK630, kK630, 0, false},
    ModuleCase{"K620",   {"qor_k620f_Init(3)"}, {}, 1, false},
    ModuleCase{"K620F",  {"qor_k620f_Init(3)"}, {"qor_k620f_Init(3)"}, 1, false},
    ModuleCase{"K610",   {"qor_k610_Init(3)"}, {"qor_k610_Init(3)"}, 2, false},
    ModuleCase{"K670",   {"qor_k670_Init(3)"}, {"qor_k670_Init(3)"}, 0, false},
    ModuleCase{"K640",   {"qor_k640_InitDriver(3)"}, {"qor_k640_InitDriver(3)"}, 0, false},
    ModuleCase{"K650",   {"qor_k650_Init(3)"}, {"qor_k650_Init(3)"}, 0, false},
    ModuleCase{"K660",   {}, {}, 0, false},
    ModuleCase{"K7502M", {}, {}, 0, true},
    ModuleCase{"K7502",  {}, {}, 0, false},
    ModuleCase{"k630",   {}, {}, 0, false},
    ModuleCase{"K630X",  {}, {}, 0, false},
    ModuleCase{"",       {}, {}, 0, false}),
    [](const auto& param) {
      // An empty module name becomes "Empty" because a test name cannot be empty.
      std::string name = param.param.name;
      return name.empty() ? std::string("Empty") : name;
    });
// clang-format on

TEST_F(LifecycleTest, ScanVisitsTheSlotsOfTheBuildInOrder) {
  // Every slot reports K650, so each name query is followed by that slot's start-up, in slot
  // order.
  recorder().setDefault("qor_GetModuleName", text("K650"));
  ASSERT_EQ(openWith({}).result, 1);
  std::vector<std::string> expected;
  for (int slot = perLine(0, 1); slot <= 7; ++slot) {
    expected.push_back("qor_GetModuleName(" + std::to_string(slot) + ", &)");
    expected.push_back("qor_k650_Init(" + std::to_string(slot) + ")");
  }
  EXPECT_EQ(calls({"qor_GetModuleName", "qor_k650_Init"}), expected);
}

TEST_F(LifecycleTest, SlotTablesAreSetButNeverCleared) {
  // The first scanned slot is 0 on CE and 1 on x86.
  recorder().script("qor_GetModuleName", text("K7502M"));  // first scanned slot
  ASSERT_EQ(openWith({}).result, 1);
  const std::string first = std::to_string(perLine(0, 1));
  const std::string multiFunction = "qor_ReadDIO_MF(7, " + first + ", 1, 8, &, &)";
  ASSERT_EQ(readOutputWord("0:" + first + ":1:8:0"), multiFunction);
  recorder().reset();
  // This scan finds the slot empty, yet the multi-function mark from the first open remains.
  ASSERT_EQ(openWith({}).result, 1);  // the slot is empty now
  EXPECT_EQ(readOutputWord("0:" + first + ":1:8:0"), multiFunction);
}

TEST_F(LifecycleTest, ReopeningClosesTheEarlierPortsFirst) {
  ASSERT_EQ(openWith({}).result, 1);
  recorder().reset();
  recorder().script("qor_GetSlotCount", answer(8));
  // The new handles differ from the earlier 7 and 9, which shows close uses the handles of the
  // latest open.
  recorder().script("uart_Open", answer(11));
  recorder().script("uart_Open", answer(12));
  const Settings settings = makeSettings({});
  int32_t status = -1;
  ASSERT_EQ(UDrvOpen(nullptr, &settings, nullptr, &status), 1);
  const std::vector<std::string> ports = calls({"uart_Close", "uart_Open"});
  ASSERT_EQ(ports.size(), 4u);
  // The earlier ports close, slot bus first, before any port is reopened.
  EXPECT_EQ(ports[0], "uart_Close(7)");
  EXPECT_EQ(ports[1], "uart_Close(9)");
  recorder().clearCalls();
  UDrvClose();
  EXPECT_EQ(calls(), (std::vector<std::string>{"uart_Close(11)", "uart_Close(12)"}));
}

TEST_F(LifecycleTest, CloseAfterCloseDoesNothing) {
  ASSERT_EQ(openWith({}).result, 1);
  recorder().clearCalls();
  UDrvClose();
  EXPECT_EQ(calls(), (std::vector<std::string>{"uart_Close(7)", "uart_Close(9)"}));
  recorder().clearCalls();
  // The second close returns 1 and makes no SDK call, because both handles were forgotten.
  EXPECT_EQ(UDrvClose(), 1);
  EXPECT_TRUE(calls().empty());
}

TEST_F(LifecycleTest, NullSettingsFailWithoutTouchingTheSdk) {
  HostChar version[UDRV_VERSION_CAPACITY] = {};
  int32_t status = -1;
  EXPECT_EQ(UDrvOpen(nullptr, nullptr, version, &status), 0);
  EXPECT_EQ(status, UDRV_STATUS_BAD_ARGUMENT);
  EXPECT_TRUE(calls().empty());
  // Even with null settings the version text is copied before the open fails.
  EXPECT_EQ(narrow(version), std::string(kBuild.versionText));
}

struct CloseCase {
  const char* name;
  OpenSettings wanted;
  std::vector<std::string> ce;
  std::vector<std::string> x86;
};

class CloseTest : public LifecycleTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, ClosesTheSlotBusPortThenTheRemoteLinePort) {
  const CloseCase& c = GetParam();
  ASSERT_EQ(openWith(c.wanted).result, 1);
  recorder().clearCalls();
  // The close results are distinct, so the return value shows which close came last.
  recorder().script("uart_Close", answer(5));
  recorder().script("uart_Close", answer(6));
  const std::vector<std::string> expected = perLine(c.ce, c.x86);
  // 6 when both ports close; 5 when only the slot bus does.
  EXPECT_EQ(UDrvClose(), expected.size() == 2 ? 6 : 5);  // result of the last close
  EXPECT_EQ(calls(), expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Ports, CloseTest, ::testing::Values(
    CloseCase{"Index2", OpenSettings{}.port(2), {"uart_Close(7)", "uart_Close(9)"}, {"uart_Close(7)", "uart_Close(9)"}},
    CloseCase{"IndexMinus1", OpenSettings{}.port(-1), {"uart_Close(7)"}, {"uart_Close(7)"}},
    CloseCase{"Index0", OpenSettings{}.port(0), {"uart_Close(7)", "uart_Close(9)"}, {"uart_Close(7)"}},
    // A port opened from a prefix is closed whatever the port number.
    CloseCase{"PrefixIndexMinus1", OpenSettings{}.port(-1).prefix("TTY"), {"uart_Close(7)", "uart_Close(9)"}, {"uart_Close(7)"}}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

// After a close the tags go out on no port (the SDK fails them), with the
// settings of the open: the checksum is still verified, and a "SendCmd" of
// port number 5 still takes the remote line.
TEST_F(LifecycleTest, CloseKeepsTheSettingsAndForgetsTheHandles) {
  // The checksum flag set here must still be in effect after the close below.
  ASSERT_EQ(openWith(OpenSettings{}.port(4).baud(38400).checksum('1')).result, 1);
  UDrvClose();
  // The remote-line address is kept after the close; only the handle becomes -1.
  EXPECT_EQ(readOutputWord("01:-1:0:8:0"), "qor_ReadDO(-1, 4097, 8, &)");
  EXPECT_EQ(readOutputWord("0:1:0:8:0"), "qor_ReadDO(-1, 1, 8, &)");
  recorder().clearCalls();
  // The checksum setting outlives the close.
  EXPECT_TRUE(verifiesReplyChecksums());
  EXPECT_EQ(calls({"uart_SendCmd"}),
            std::vector<std::string>{"uart_SendCmd(-1, \"@01DC0000\", &)"});
  recorder().clearCalls();
  read("SendCmd", {"$01M"});
  // A "SendCmd" still takes the remote line, now on handle -1.
  EXPECT_EQ(calls({"uart_SendCmd"}), std::vector<std::string>{"uart_SendCmd(-1, \"$01M\", &)"});
}

}  // namespace
}  // namespace varn::driver::test
