// Tests of the controller builds only (morvelhart, tindarhart): module
// address codes that name slots or nothing, the SDK's success values, and the
// slot forms of the exports that only reach modules through a code.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "hart_test_support.h"

namespace varn::hart::test {
namespace {

using Exchange = HartTest;
using Analog = HartTest;

// Checks behaviour that only the controller builds have, by driving exports against the scripted
// fake platform and inspecting the transport calls it records. A code outside the remote and slot
// ranges is rejected before the platform is touched. A send's raw result is judged as success or
// refusal in a build-specific way. A refused slot selection stops the exchange before the command
// goes out. The value reads work in slot form, where the code kSlotCode + n selects slot n. Each
// loop resets the fake before scripting, so calls recorded for one case never count against the
// next.
TEST_F(Exchange, ControllerBuildsRejectCodesThatNameNoModule) {
  // Negative codes and codes above the slot range; 273 is accepted elsewhere as slot 17, so 274 is
  // the first code past it.
  for (const int16_t code : {int16_t{-1}, int16_t{-32768}, int16_t{274}, int16_t{32767}}) {
    SCOPED_TRACE(code);
    // Without this reset, calls() would still hold the previous code's calls and the emptiness
    // check could not tell which code reached the platform.
    fakePlatform().reset();
    Guarded<char[HART_TEXT_SIZE]> text;
    EXPECT_EQ(hart_GetModuleName(kPort, code, text.value, 0, kTimeout), HART_ERR_MODULE_CODE);
    EXPECT_TRUE(fakePlatform().calls().empty());
    // Untouched guards show the rejection happens before the caller's buffer is written, not
    // merely before the transport runs.
    EXPECT_TRUE(text.untouched());
  }
}

TEST_F(Exchange, FailureWithoutAnErrorCodeIsNotSuccess) {
  // A transport failure whose last error is 0 must not be passed through as a zero result; the
  // export reports HART_ERR_TRANSPORT and leaves the status at its sentinel 99.
  failure(0);
  uint8_t status = 99;
  EXPECT_EQ(hart_GetModRstSta(kPort, 2, &status, 0, kTimeout), HART_ERR_TRANSPORT);
  EXPECT_EQ(status, 99);
}

struct SendResultCase {
  int result;
  bool success;
};

TEST_F(Exchange, WhatCountsAsASuccessfulSend) {
  // morvelhart tests the low byte of the SDK's boolean, tindarhart wants 1.
  std::vector<SendResultCase> cases;
  if (std::string(kTest.library) == "morvelhart") {
    cases = {{1, true}, {0x101, true}, {0xFF, true}, {0x100, false}, {0, false}};
  } else if (std::string(kTest.library) == "tindarhart") {
    cases = {{1, true}, {2, false}, {0x101, false}, {-1, false}, {0, false}};
  }
  // Builds other than the two named get no cases, so the loop does nothing for them.
  for (const SendResultCase& c : cases) {
    SCOPED_TRACE(c.result);
    fake::Response response;
    response.result = c.result;
    // The last error makes a refusal visible: a send judged failed returns QOR_ERR_DEVICE, while
    // one judged successful parses "!027" into status 7.
    response.lastError = QOR_ERR_DEVICE;
    response.text = "!027";
    fakePlatform().script(kTest.sendCommand, response);
    uint8_t status = 99;
    EXPECT_EQ(hart_GetModInitSta(kPort, 2, &status, 0, kTimeout),
              c.success ? int32_t{HART_OK} : int32_t{QOR_ERR_DEVICE});
    EXPECT_EQ(status, c.success ? 7 : 99);
  }
}

// ---- slot selection ----

struct SelectionCase {
  const char* name;
  int result;     // of the selection
  int lastError;  // behind it
  int32_t expected;
};

// Gives gtest a readable description of each parameter row in failure messages.
void PrintTo(const SelectionCase& c, std::ostream* os) {
  *os << "selection result " << c.result << ", last error " << c.lastError;
}

// Parameterised over the ways a slot selection can be refused: with a last error, without one, or
// with a result whose set bits are all above the low byte.
class SlotSelection : public HartTest, public ::testing::WithParamInterface<SelectionCase> {
 protected:
  // Scripts the slot-change call to fail with this row's result and last error; callers in a loop
  // must reset the fake first.
  void refuseSelection() {
    fake::Response refused;
    refused.result = GetParam().result;
    refused.lastError = GetParam().lastError;
    fakePlatform().script(kTest.changeSlot, refused);
  }
};

TEST_P(SlotSelection, ARefusedSelectionSendsNothing) {
  // Sending anyway would reach the module selected before, whose answer
  // would be taken for this slot's.
  refuseSelection();
  // A reply is scripted so that, if the export sent anyway, the send would be answered and
  // recorded rather than failing for lack of a script.
  reply("!00K780H");
  Guarded<char[HART_TEXT_SIZE]> text;
  EXPECT_EQ(hart_GetModuleName(kPort, kSlotCode + 9, text.value, 0, kTimeout), GetParam().expected);
  // The expected sequence stops after the last-error query: time-out, selection of slot 9, then no
  // send.
  EXPECT_EQ(transportCalls(),
            (std::vector<std::string>{timeoutCall(), slotCall(9), lastErrorCall()}));
  EXPECT_TRUE(text.untouched());
}

TEST_P(SlotSelection, EveryExchangeWithASlotStepChecksIt) {
  const int16_t code = kSlotCode + 4;
  // The record-taking exports use slot 4 through this record, while the others use the matching
  // code, so both ways of naming a slot are covered.
  Initk780hCP record = slotRecord(4);
  HTSndFrame request{};
  request.preambleCount = 5;
  request.delimiter = 0x02;
  request.address[0] = 0x80;
  request.command = 1;
  Guarded<HTRcvFrame> frame;
  Guarded<float[HART_CHANNELS]> reals;
  struct Call {
    const char* name;
    std::function<int32_t()> run;
  };
  const std::vector<Call> calls{
      {"hart_Send", [&] { return hart_Send(kPort, code, &request, 2, 0, kTimeout); }},
      {"hart_Recv", [&] { return hart_Recv(kPort, code, &frame.value, 2, 0, kTimeout); }},
      {"ReadHARTslvInfo", [&] { return ReadHARTslvInfo(&record, &frame.value, 2, kTimeout); }},
      {"hart_SetFullCal", [&] { return hart_SetFullCal(kPort, code, 3, 0, kTimeout); }},
      {"hart_SetModuleConfig", [&] { return hart_SetModuleConfig(&record, 2, 9, 0, 0, kTimeout); }},
      {"hart_ReadAllfVal", [&] { return hart_ReadAllfVal(kPort, code, reals.value, 0, kTimeout); }},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name);
    fakePlatform().reset();
    refuseSelection();
    EXPECT_EQ(call.run(), GetParam().expected);
    // Only calls to the send command are filtered out; a non-empty list means a command went out
    // after the refusal.
    EXPECT_TRUE(fakePlatform().callTexts({kTest.sendCommand}).empty());
  }
  // Checked once after every call: no refused exchange may have written the received frame or the
  // eight reals.
  EXPECT_TRUE(frame.untouched());
  EXPECT_TRUE(reals.untouched());
}

// morvelhart reads the low byte of the SDK's boolean, tindarhart wants 1:
// both take these as refusals.
INSTANTIATE_TEST_SUITE_P(
    Controller, SlotSelection,
    ::testing::Values(SelectionCase{"WithItsCode", 0, QOR_ERR_SLOT_RANGE, QOR_ERR_SLOT_RANGE},
                      SelectionCase{"WithoutACode", 0, 0, HART_ERR_TRANSPORT},
                      SelectionCase{"HighByteOnly", 0x100, QOR_ERR_SLOT_RANGE, QOR_ERR_SLOT_RANGE}),
    [](const auto& row) { return std::string(row.param.name); });

// The slot goes out in eight bits, so the record is checked before anything reaches the platform,
// and 255 is the highest slot that still exchanges.
TEST_F(Exchange, RecordSlotsPastTheSelectionsEightBitsAreRefused) {
  // Slot 256 would be selected as slot 0.
  Guarded<char[HART_TEXT_SIZE]> config;
  Initk780hCP past = slotRecord(256);
  EXPECT_EQ(hart_GetModuleConfig(&past, config.value, kTimeout), HART_ERR_MODULE_CODE);
  EXPECT_TRUE(fakePlatform().calls().empty());
  EXPECT_TRUE(config.untouched());

  Initk780hCP highest = slotRecord(255);
  reply("!00090000");
  EXPECT_EQ(hart_GetModuleConfig(&highest, config.value, kTimeout), HART_OK);
  EXPECT_EQ(transportCalls(), slotExchange(255, "$002"));
}

// ---- slot forms of the value reads ----

TEST_F(Analog, ValueReadsInSlotForm) {
  const int16_t code = kSlotCode + 1;
  float real = 0;
  int16_t hex = 0;
  uint32_t latch = 0;
  float reals[HART_CHANNELS];
  int16_t hexes[HART_CHANNELS];
  struct Case {
    std::string command;
    std::string reply;
    std::function<int32_t()> call;
  };
  // Each case pairs the command expected after the slot selection with the reply to script; the
  // two float-array reads report success as 1, which is mapped to 0 for the shared comparison with
  // HART_OK.
  const std::vector<Case> cases = {
      {"#002", ">+01.000", [&] { return hart_ReadChfVal(kPort, code, 2, &real, 0, kTimeout); }},
      {"#002", ">0001", [&] { return hart_ReadChhVal(kPort, code, 2, &hex, 0, kTimeout); }},
      {"#00", ">" + kEightValues,
       [&] { return hart_ReadAllfVal(kPort, code, reals, 0, kTimeout) == 1 ? 0 : -1; }},
      {"#00", ">" + kEightHexValues,
       [&] { return hart_ReadAllhVal(kPort, code, hexes, 0, kTimeout); }},
      {"@00RL2", "!+01.000",
       [&] { return hart_ReadChHLfVal(kPort, code, 0, 2, &real, 0, kTimeout); }},
      {"@00RH2", "!0001",
       [&] { return hart_ReadChHLhVal(kPort, code, 1, 2, &latch, 0, kTimeout); }},
      {"@00RH", "!" + kEightValues,
       [&] { return hart_ReadAllChHLfVal(kPort, code, 1, reals, 0, kTimeout) == 1 ? 0 : -1; }},
      {"@00RL", "!" + kEightHexValues,
       [&] { return hart_ReadAllChHLhVal(kPort, code, 0, hexes, 0, kTimeout); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    fakePlatform().reset();
    reply(c.reply);
    EXPECT_EQ(c.call(), HART_OK);
    // slotExchange(1, ...) expects the preliminaries for slot 1 followed by the command, so each
    // read has to select the slot itself.
    EXPECT_EQ(transportCalls(), slotExchange(1, c.command));
  }
}

}  // namespace
}  // namespace varn::hart::test
