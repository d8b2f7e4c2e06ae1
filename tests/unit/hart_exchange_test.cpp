// The exchange every HART library export runs, per build: module address
// codes, command forms, slot preliminaries, time-outs, the transport's
// results, the carriage return and checksum cuts and the first-character check.
#include <string>
#include <vector>

#include "hart_test_support.h"

namespace varn::hart::test {
namespace {

using Exchange = HartTest;

struct CodeCase {
  int16_t code;
  std::vector<std::string> calls;
};

TEST_F(Exchange, ModuleCodeNamesRemoteAddressOrSlot) {
  // Controller builds: 0 to 255 remote (no time-out, no slot), 256 + slot the
  // slot form after time-out and slot selection. varnhart: the code is the
  // remote address as it stands, whatever its value.
  const std::vector<CodeCase> cases =
      kTest.controller
          ? std::vector<CodeCase>{{0, {sendCall("$00M")}},        {2, {sendCall("$02M")}},
                                  {255, {sendCall("$FFM")}},      {256, slotExchange(0, "$00M")},
                                  {259, slotExchange(3, "$00M")}, {273, slotExchange(17, "$00M")}}
          : std::vector<CodeCase>{{0, {sendCall("$00M")}},
                                  {255, {sendCall("$FFM")}},
                                  {256, {sendCall("$100M")}},
                                  {300, {sendCall("$12CM")}},
                                  {-1, {sendCall("$FFFFFFFFM")}}};
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.code);
    fakePlatform().reset();
    reply("!00NAME");
    char text[HART_TEXT_SIZE] = {};
    EXPECT_EQ(hart_GetModuleName(kPort, c.code, text, 0, kTimeout), HART_OK);
    EXPECT_EQ(transportCalls(), c.calls);
    EXPECT_STREQ(text, "NAME");
  }
}

TEST_F(Exchange, ChecksumArgumentOfFlatExports) {
  // Every build takes it as the port's setting and verifies and cuts the two
  // checksum digits; varnhart also hands it to the Uart.
  reply("!02K780HB5");
  char text[HART_TEXT_SIZE] = {};
  EXPECT_EQ(hart_GetModuleName(kPort, 2, text, 1, kTimeout), HART_OK);
  EXPECT_STREQ(text, "K780H");
  EXPECT_EQ(transportCalls(), std::vector<std::string>{sendCall("$02M", kTimeout, 1)});
}

TEST_F(Exchange, RecordChecksumCutsTwoCharactersOnEveryBuild) {
  // No checksum goes out with the command; the reply loses two characters.
  const Initk780hCP record = remoteRecord(1, 1);
  reply("!010009004211");
  char text[HART_TEXT_SIZE] = {};
  EXPECT_EQ(hart_GetModuleConfig(&record, text, kTimeout), HART_OK);
  EXPECT_STREQ(text, "00090042");
  EXPECT_EQ(transportCalls(), std::vector<std::string>{sendCall("$012", 100, 1)});
}

TEST_F(Exchange, ReplyTooShortForItsChecksumFails) {
  const Initk780hCP record = remoteRecord(1, 1);
  for (const char* answer : {"", "!", "!0"}) {
    SCOPED_TRACE(answer);
    reply(answer);
    char text[HART_TEXT_SIZE] = "unchanged";
    EXPECT_EQ(hart_GetModuleConfig(&record, text, kTimeout), HART_ERR_REPLY_CHECKSUM);
    EXPECT_STREQ(text, "unchanged");  // no digits to verify: nothing is read
  }
}

struct CarriageReturnCase {
  const char* reply;
  int32_t result;
  const char* text;
};

TEST_F(Exchange, OneTrailingCarriageReturnIsCut) {
  // The controller transports may leave the carriage return; the Uart never
  // does, so varnhart cuts nothing.
  const std::vector<CarriageReturnCase> cases =
      kTest.controller ? std::vector<CarriageReturnCase>{{"!02NAME\r", HART_OK, "NAME"},
                                                         {"!02NAME", HART_OK, "NAME"},
                                                         {"!02NAME\r\r", HART_OK, "NAME\r"},
                                                         {"\r", HART_ERR_FIRST_CHARACTER, ""}}
                       : std::vector<CarriageReturnCase>{{"!02NAME\r", HART_OK, "NAME\r"},
                                                         {"!02NAME", HART_OK, "NAME"}};
  for (const CarriageReturnCase& c : cases) {
    SCOPED_TRACE(c.reply);
    reply(c.reply);
    char text[HART_TEXT_SIZE] = {};
    EXPECT_EQ(hart_GetModuleName(kPort, 2, text, 0, kTimeout), c.result);
    EXPECT_STREQ(text, c.text);
  }
}

TEST_F(Exchange, WrongOrMissingFirstCharacterIs12) {
  for (const char* answer : {"", "?02", ">02NAME", " !02NAME"}) {
    SCOPED_TRACE(answer);
    reply(answer);
    uint8_t status = 99;
    EXPECT_EQ(hart_GetModDBSta(kPort, 2, &status, 0, kTimeout), HART_ERR_FIRST_CHARACTER);
    EXPECT_EQ(status, 99);
  }
}

TEST_F(Exchange, TransportFailureReturnsTheTransportsCodeUnchanged) {
  // Even codes that look like the library's own pass through as they are.
  for (const int code : {QOR_ERR_TIMEOUT & 0xFFFF, 12, 51, 52}) {
    SCOPED_TRACE(code);
    fakePlatform().reset();
    failure(code);
    Guarded<char[HART_TEXT_SIZE]> text;
    EXPECT_EQ(hart_GetFwVersion(kPort, 2, text.value, 0, kTimeout), code);
    EXPECT_TRUE(text.untouched());
    if (kTest.controller) {
      EXPECT_EQ(transportCalls(), (std::vector<std::string>{sendCall("$02F"), lastErrorCall()}));
    }
  }
}

TEST_F(Exchange, LibraryVersion) {
  EXPECT_EQ(hart_GetLibVer(), 0x0200);
  EXPECT_TRUE(fakePlatform().calls().empty());
}

}  // namespace
}  // namespace varn::hart::test
