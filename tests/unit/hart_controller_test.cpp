// Tests of the controller builds only (morvelhart, tindarhart): module
// address codes that name slots or nothing, the SDK's success values, and the
// slot forms of the exports that only reach modules through a code.
#include <functional>
#include <string>
#include <vector>

#include "hart_test_support.h"

namespace varn::hart::test {
namespace {

using Exchange = HartTest;
using Analog = HartTest;

TEST_F(Exchange, ControllerBuildsRejectCodesThatNameNoModule) {
  for (const int16_t code : {int16_t{-1}, int16_t{-32768}, int16_t{274}, int16_t{32767}}) {
    SCOPED_TRACE(code);
    fakePlatform().reset();
    Guarded<char[HART_TEXT_SIZE]> text;
    EXPECT_EQ(hart_GetModuleName(kPort, code, text.value, 0, kTimeout), HART_ERR_MODULE_CODE);
    EXPECT_TRUE(fakePlatform().calls().empty());
    EXPECT_TRUE(text.untouched());
  }
}

TEST_F(Exchange, FailureWithoutAnErrorCodeIsNotSuccess) {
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
  for (const SendResultCase& c : cases) {
    SCOPED_TRACE(c.result);
    fake::Response response;
    response.result = c.result;
    response.lastError = QOR_ERR_DEVICE;
    response.text = "!027";
    fakePlatform().script(kTest.sendCommand, response);
    uint8_t status = 99;
    EXPECT_EQ(hart_GetModInitSta(kPort, 2, &status, 0, kTimeout),
              c.success ? int32_t{HART_OK} : int32_t{QOR_ERR_DEVICE});
    EXPECT_EQ(status, c.success ? 7 : 99);
  }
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
    EXPECT_EQ(transportCalls(), slotExchange(1, c.command));
  }
}

}  // namespace
}  // namespace varn::hart::test
