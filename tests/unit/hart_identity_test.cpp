// Module identity, configuration, status and watchdog exports.
#include <functional>
#include <string>
#include <vector>

#include "hart_test_support.h"

namespace varn::hart::test {
namespace {

using Identity = HartTest;

// One member of the family: how to call it with a module address code, what
// it sends in each form, and its outputs as text.
struct Member {
  // Checks the identity, status, watchdog and configuration exports against the fake transport.
  // members() describes each export once: a lambda that calls it and renders its outputs as text,
  // the command expected in remote and in slot form, and one reply with its rendering. One loop
  // can therefore drive every export in both forms. Further tests pin down decimal parsing and
  // truncation of status numbers, watchdog command formatting, the limits on text outputs, and the
  // argument checks and command forms of hart_SetModuleConfig.
  const char* name;
  std::function<int32_t(int16_t code, std::string& out)> call;
  const char* remote;  // with module address 2
  const char* slot;
  uint16_t uartTimeout;  // varnhart's time-out for the exchange
  const char* reply;
  const char* out;  // outputs after that reply
};

// Copies up to the terminating NUL, so a buffer the export left empty renders as "".
std::string text(const char* buffer) {
  return buffer;
}

// Only hart_GetModuleName hands varnhart the caller's kTimeout; every other member expects 100.
std::vector<Member> members() {
  return {
      {"hart_GetModuleName",
       [](int16_t code, std::string& out) {
         char buffer[HART_TEXT_SIZE] = {};
         const int32_t r = hart_GetModuleName(kPort, code, buffer, 0, kTimeout);
         out = text(buffer);
         return r;
       },
       "$02M", "$00M", kTimeout, "!02K780H", "K780H"},
      {"hart_GetFwVersion",
       [](int16_t code, std::string& out) {
         char buffer[HART_TEXT_SIZE] = {};
         const int32_t r = hart_GetFwVersion(kPort, code, buffer, 0, kTimeout);
         out = text(buffer);
         return r;
       },
       "$02F", "$00F", 100, "!02A1.00", "A1.00"},
      {"hart_GetModRstSta",
       [](int16_t code, std::string& out) {
         uint8_t status = 0;
         const int32_t r = hart_GetModRstSta(kPort, code, &status, 0, kTimeout);
         out = std::to_string(status);
         return r;
       },
       "$025", "$005", 100, "!021", "1"},
      {"hart_GetModInitSta",
       [](int16_t code, std::string& out) {
         uint8_t status = 0;
         const int32_t r = hart_GetModInitSta(kPort, code, &status, 0, kTimeout);
         out = std::to_string(status);
         return r;
       },
       "$02I", "$00I", 100, "!027", "7"},
      {"hart_GetModDBSta",
       [](int16_t code, std::string& out) {
         uint8_t status = 0;
         const int32_t r = hart_GetModDBSta(kPort, code, &status, 0, kTimeout);
         out = std::to_string(status);
         return r;
       },
       "@02OD", "@00OD", 100, "!0242", "42"},
      {"hart_GetWDTStatus",
       [](int16_t code, std::string& out) {
         uint16_t status = 0;
         const int32_t r = hart_GetWDTStatus(kPort, code, &status, 0, kTimeout);
         out = std::to_string(status);
         return r;
       },
       "~020", "~000", 100, "!02300", "300"},
      {"hart_RstWDTStatus",
       [](int16_t code, std::string&) { return hart_RstWDTStatus(kPort, code, 0, kTimeout); },
       "~021", "~001", 100, "!02", ""},
      {"hart_GetWDTConfig",
       [](int16_t code, std::string& out) {
         // Both start at 9 so the expected "0,10" shows that each output was written.
         uint8_t enable = 9;
         uint8_t value = 9;
         const int32_t r = hart_GetWDTConfig(kPort, code, &enable, &value, 0, kTimeout);
         out = std::to_string(enable) + "," + std::to_string(value);
         return r;
       },
       "~022", "~002", 100, "!02010", "0,10"},
      {"hart_SetWDTConfig",
       [](int16_t code, std::string&) {
         // Enable 1 is written decimally and 0x32 as two hex digits, giving "~023132".
         return hart_SetWDTConfig(kPort, code, 1, 0x32, 0, kTimeout);
       },
       "~023132", "~003132", 100, "!02", ""},
  };
}

TEST_F(Identity, EveryMemberInBothForms) {
  // The slot form is reached through a code of 256 + slot on the controller
  // builds; varnhart's flat exports only reach remote modules.
  for (const Member& m : members()) {
    SCOPED_TRACE(m.name);
    fakePlatform().reset();
    reply(m.reply);
    std::string out;
    EXPECT_EQ(m.call(2, out), HART_OK);
    EXPECT_EQ(out, m.out);
    EXPECT_EQ(transportCalls(), std::vector<std::string>{sendCall(m.remote, m.uartTimeout)});
    // varnhart has no slot form, so its members run only remotely.
    if (!kTest.controller) continue;
    fakePlatform().reset();
    reply(m.reply);
    out.clear();
    EXPECT_EQ(m.call(kSlotCode + 5, out), HART_OK);
    EXPECT_EQ(out, m.out);
    EXPECT_EQ(transportCalls(), slotExchange(5, m.slot));
  }
}

TEST_F(Identity, EveryMemberRejectsAWrongFirstCharacter) {
  for (const Member& m : members()) {
    SCOPED_TRACE(m.name);
    fakePlatform().reset();
    // The reply is well formed apart from its first character, so every member must reject it on
    // that alone.
    reply(">02123");
    std::string out;
    EXPECT_EQ(m.call(2, out), HART_ERR_FIRST_CHARACTER);
  }
}

struct NumberCase {
  const char* reply;
  int value;
};

TEST_F(Identity, StatusNumbersReadDecimallyAndTruncateToTheirWidth) {
  // The decimal conversion skips leading spaces and stops at the first non-digit, then the result
  // is cut to 8 bits: -1 gives 255 and 300 gives 44. Numbers past 32 bits first saturate, and the
  // low byte of the upper limit is 0xFF, that of the lower 0.
  const std::vector<NumberCase> cases = {{"!021", 1},
                                         {"!02", 0},
                                         {"!02  12x", 12},
                                         {"!02-1", 255},
                                         {"!02300", 300 & 0xFF},
                                         {"!02ABC", 0},
                                         {"!0299999999999999999999", 255},
                                         // Past 32 bits a number holds at the
                                         // end of the 32-bit range.
                                         {"!024294967296", 255},
                                         {"!02-4294967297", 0}};
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.reply);
    reply(c.reply);
    uint8_t status = 77;
    EXPECT_EQ(hart_GetModRstSta(kPort, 2, &status, 0, kTimeout), HART_OK);
    EXPECT_EQ(status, c.value);
  }
  reply("!0270000");
  uint16_t watchdog = 0;
  EXPECT_EQ(hart_GetWDTStatus(kPort, 2, &watchdog, 0, kTimeout), HART_OK);
  // The 16-bit status keeps 70000 & 0xFFFF = 4464.
  EXPECT_EQ(watchdog, 70000 & 0xFFFF);
  reply("!024294967296");
  EXPECT_EQ(hart_GetWDTStatus(kPort, 2, &watchdog, 0, kTimeout), HART_OK);
  // The saturated upper limit keeps 0xFFFF in 16 bits.
  EXPECT_EQ(watchdog, 0xFFFF);
}

struct WatchdogCase {
  const char* reply;
  int enable;
  int value;
};

TEST_F(Identity, WatchdogConfigReadsTheValueDecimally) {
  // The value is written as two hex digits but read back with the decimal
  // conversion: 1E reads as 1.
  const std::vector<WatchdogCase> cases = {
      {"!0211E", 1, 1}, {"!02010", 0, 10}, {"!02199", 1, 99}, {"!02A", 1, 0}, {"!02", 1, 0}};
  for (const WatchdogCase& c : cases) {
    SCOPED_TRACE(c.reply);
    reply(c.reply);
    uint8_t enable = 77;
    uint8_t value = 77;
    EXPECT_EQ(hart_GetWDTConfig(kPort, 2, &enable, &value, 0, kTimeout), HART_OK);
    EXPECT_EQ(enable, c.enable);
    EXPECT_EQ(value, c.value);
  }
}

TEST_F(Identity, WatchdogSetFormatsEnableDecimallyAndValueInHex) {
  struct Case {
    uint8_t enable;
    uint8_t value;
    const char* command;
  };
  // The command is "~01" + "3" + enable in decimal + value in two hex digits: enable 12 with value
  // 5 gives "~0131205", and value 0xFF gives "FF".
  for (const Case& c : {Case{0, 0, "~013000"}, Case{1, 0xFF, "~0131FF"}, Case{12, 5, "~0131205"}}) {
    SCOPED_TRACE(c.command);
    fakePlatform().reset();
    reply("!01");
    EXPECT_EQ(hart_SetWDTConfig(kPort, 1, c.enable, c.value, 0, kTimeout), HART_OK);
    EXPECT_EQ(transportCalls(), std::vector<std::string>{sendCall(c.command, 100)});
  }
}

TEST_F(Identity, TextOutputs) {
  // On success the reply from index 3; on a wrong first character the whole
  // (cut) reply; on a transport failure nothing.
  reply("!02");
  Guarded<char[HART_TEXT_SIZE]> empty;
  EXPECT_EQ(hart_GetModuleName(kPort, 2, empty.value, 0, kTimeout), HART_OK);
  EXPECT_STREQ(empty.value, "");
  EXPECT_TRUE(empty.guardIntact());

  // A reply shorter than the three-character header still succeeds, with empty text.
  reply("!");
  Guarded<char[HART_TEXT_SIZE]> shortReply;
  EXPECT_EQ(hart_GetFwVersion(kPort, 2, shortReply.value, 0, kTimeout), HART_OK);
  EXPECT_STREQ(shortReply.value, "");

  // On a wrong first character the whole reply is copied, header included.
  reply("?02");
  Guarded<char[HART_TEXT_SIZE]> rejected;
  EXPECT_EQ(hart_GetModuleName(kPort, 2, rejected.value, 0, kTimeout), HART_ERR_FIRST_CHARACTER);
  EXPECT_STREQ(rejected.value, "?02");

  failure(QOR_ERR_TIMEOUT & 0xFFFF);
  Guarded<char[HART_TEXT_SIZE]> failed;
  EXPECT_EQ(hart_GetModuleName(kPort, 2, failed.value, 0, kTimeout), QOR_ERR_TIMEOUT & 0xFFFF);
  EXPECT_TRUE(failed.untouched());
}

TEST_F(Identity, TextOutputsNeverExceedTheirSize) {
  // With the three-character header the reply is QOR_REPLY_MAX - 1 characters, the longest a
  // transport writes; both the accepted and the rejected copy must stop at HART_TEXT_SIZE - 1.
  const std::string longName(QOR_REPLY_MAX - 4, 'N');
  for (const std::string& answer : {"!02" + longName, "?02" + longName}) {
    SCOPED_TRACE(answer.substr(0, 3));
    reply(answer);
    Guarded<char[HART_TEXT_SIZE]> name;
    hart_GetModuleName(kPort, 2, name.value, 0, kTimeout);
    EXPECT_EQ(std::strlen(name.value), static_cast<size_t>(HART_TEXT_SIZE - 1));
    EXPECT_TRUE(name.guardIntact());
  }
  // The record path copies text separately, so its truncation is checked as well.
  const Initk780hCP record = remoteRecord(2);
  reply("!02" + longName);
  Guarded<char[HART_TEXT_SIZE]> config;
  EXPECT_EQ(hart_GetModuleConfig(&record, config.value, kTimeout), HART_OK);
  EXPECT_EQ(std::string(config.value), std::string(HART_TEXT_SIZE - 1, 'N'));
  EXPECT_TRUE(config.guardIntact());
}

// ---- hart_SetModuleConfig ----

struct ConfigCase {
  const char* name;
  Initk780hCP record;
  uint8_t newAddress, baudCode, checksumEnable, dataFormat;
  int32_t result;
  std::vector<std::string> calls;  // empty: nothing is sent
};

std::vector<std::string> configCalls(const Initk780hCP& record, const std::string& command) {
  // Controller builds set the time-out right before sending, in both forms;
  // the slot form selects the slot first. varnhart passes the caller's time-out.
  if (!kTest.controller) return {sendCall(command, kTimeout, record.checksum)};
  // A non-negative slot marks a slot record; the time-out is set again after the slot selection,
  // so the send directly follows a time-out call.
  if (record.slot >= 0) {
    return {timeoutCall(), slotCall(record.slot), timeoutCall(), sendCall(command)};
  }
  return {timeoutCall(), sendCall(command)};
}

TEST_F(Identity, SetModuleConfigChecksAndForms) {
  const Initk780hCP remote = remoteRecord(1);
  const Initk780hCP slot = slotRecord(0);
  // Checksum enable 1 with format 2 ends the command in 42, and 0 with 0 ends it in 00; the slot
  // case sends 00 whatever the two arguments, since nothing is checked there.
  const std::vector<ConfigCase> cases = {
      {"remote", remote, 2, 9, 1, 2, HART_OK, configCalls(remote, "%0102000942")},
      {"remote, no checksum, format 0", remote, 0x7F, 0x0A, 0, 0, HART_OK,
       configCalls(remote, "%017F000A00")},
      {"data format 4", remote, 2, 9, 1, 4, HART_ERR_DATA_FORMAT, {}},
      {"checksum enable 2", remote, 2, 9, 2, 0, HART_ERR_CHECKSUM_ENABLE, {}},
      {"both wrong: 50 before 7", remote, 2, 9, 2, 4, HART_ERR_DATA_FORMAT, {}},
      {"slot: nothing tested, configuration 0", slot, 2, 9, 5, 9, HART_OK,
       configCalls(slot, "%0002000900")},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.name);
    fakePlatform().reset();
    reply("!01");
    EXPECT_EQ(hart_SetModuleConfig(&c.record, c.newAddress, c.baudCode, c.checksumEnable,
                                   c.dataFormat, kTimeout),
              c.result);
    // An empty list means a rejected argument stops the export before any platform call, including
    // the time-out.
    EXPECT_EQ(transportCalls(), c.calls);
  }
}

TEST_F(Identity, SetModuleConfigReplies) {
  const Initk780hCP record = remoteRecord(1);
  const Initk780hCP before = record;
  // "!" passes the first-character check, while "" fails it like "?01".
  for (const auto& [answer, result] :
       std::vector<std::pair<const char*, int32_t>>{{"!01", HART_OK},
                                                    {"!", HART_OK},
                                                    {"?01", HART_ERR_FIRST_CHARACTER},
                                                    {"", HART_ERR_FIRST_CHARACTER}}) {
    SCOPED_TRACE(answer);
    reply(answer);
    EXPECT_EQ(hart_SetModuleConfig(&record, 2, 9, 1, 2, kTimeout), result);
  }
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);  // the caller updates its record
}

}  // namespace
}  // namespace varn::hart::test
