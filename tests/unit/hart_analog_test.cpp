// Calibration, channel values and high/low latches.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "hart_test_support.h"

namespace varn::hart::test {
namespace {

using Analog = HartTest;

// Outputs are preloaded with this sentinel, so a case can tell a value the call wrote from one it
// left alone.
constexpr float kUnset = -12345.0f;  // what an output holds before the call

// ---- one decimal value ----

struct RealCase {
  const char* name;
  std::string reply;
  uint16_t checksum;  // flat checksum argument (varnhart cuts with it)
  // The call's expected return: a HART_ status, or a build's own number where a case sets one.
  int32_t result;
  float value;  // kUnset: not written
};

// Each case resets the fake, scripts one reply, calls with the output preset to kUnset, then
// checks the result, the output and that exactly one "#012" send went out with the case's checksum
// argument. With checksum 0 the reply must be eight characters: ">+05.123" passes, while seven
// (">+05.12") and nine (">+05.1234") characters both give HART_ERR_REPLY_LENGTH. Positive +9999
// and +999.99 forms are over-range markers; the same numbers negative are plain values.
TEST_F(Analog, ReadChfVal) {
  std::vector<RealCase> cases = {
      {"plain value", ">+05.123", 0, HART_OK, 5.123f},
      {"over-range marker +9999.9", ">+9999.9", 0, HART_OVER_RANGE, 9999.9f},
      {"over-range: begins with +9999", ">+9999.0", 0, HART_OVER_RANGE, 9999.0f},
      {"over-range marker +999.99", ">+999.99", 0, HART_OVER_RANGE, 999.99f},
      {"-9999.9 is no marker here", ">-9999.9", 0, HART_OK, -9999.9f},
      {"-999.99 is no marker here", ">-999.99", 0, HART_OK, -999.99f},
      {"leading blank", "> 05.500", 0, HART_OK, 5.5f},
      {"too short", ">+05.12", 0, HART_ERR_REPLY_LENGTH, kUnset},
      {"too long", ">+05.1234", 0, HART_ERR_REPLY_LENGTH, kUnset},
      {"empty", "", 0, HART_ERR_REPLY_LENGTH, kUnset},
      {"-0000 without checksum characters has the wrong length", ">-0000", 0, HART_ERR_REPLY_LENGTH,
       kUnset},
  };
  // The controller build still parses the value after a wrong lead character and returns 1; the
  // other builds return HART_ERR_FIRST_CHARACTER and leave the output at kUnset.
  if (kTest.controller) {
    cases.push_back({"wrong first character: value kept, result 1", "!+05.123", 0, 1, 5.123f});
  } else {
    cases.push_back({"wrong first character", "!+05.123", 0, HART_ERR_FIRST_CHARACTER, kUnset});
  }
  // Every build verifies and cuts the checksum digits the argument announces.
  cases.push_back({"-0000 marker after the checksum cut", ">-00002B", 1, HART_UNDER_RANGE, 0.0f});
  // With checksum argument 1 the reply carries two more characters that are checked and cut off.
  // For example, ">+05.12392" is ten characters and parses as ">+05.123". Digits that do not match
  // give HART_ERR_REPLY_CHECKSUM and leave the output unwritten.
  cases.push_back(
      {"checksum digits that do not match", ">+05.1237F", 1, HART_ERR_REPLY_CHECKSUM, kUnset});
  cases.push_back({"checksum after the fixed length", ">+05.12392", 1, HART_OK, 5.123f});
  cases.push_back({"over-range with checksum", ">+9999.9B4", 1, HART_OVER_RANGE, 9999.9f});
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset keeps scripted replies and recorded calls from one case out of the next, so
    // transportCalls() sees only this case's send.
    fakePlatform().reset();
    reply(c.reply);
    float value = kUnset;
    EXPECT_EQ(hart_ReadChfVal(kPort, 1, 2, &value, c.checksum, kTimeout), c.result);
    EXPECT_FLOAT_EQ(value, c.value);
    EXPECT_EQ(transportCalls(), std::vector<std::string>{sendCall("#012", kTimeout, c.checksum)});
  }
}

struct HexCase {
  const char* name;
  std::string reply;
  int32_t result;
  int value;  // 99999: not written
};
// Does not fit in int16_t, so it only marks a case as "not written" and is never itself stored.
constexpr int kHexUnset = 99999;

// The reply is a lead character plus four characters read as a 16-bit value. "FFFF" gives -1 and
// "8000"/"7FFF" give the under- and over-range results. Lower case, a sign or a 0x prefix are
// accepted, and text with no digits reads 0 with HART_OK. Total lengths of six and four characters
// are rejected.
TEST_F(Analog, ReadChhVal) {
  std::vector<HexCase> cases = {
      {"under-range marker", ">8000", HART_UNDER_RANGE, -32768},
      {"over-range marker", ">7FFF", HART_OVER_RANGE, 32767},
      {"value", ">1234", HART_OK, 0x1234},
      {"all ones", ">FFFF", HART_OK, -1},
      {"lower case", ">7fff", HART_OK, 32767},
      {"signed text", ">-001", HART_OK, -1},
      {"0x prefix", ">0x1F", HART_OK, 0x1F},
      {"no digits", ">ZZZZ", HART_OK, 0},
      {"six characters", ">12345", HART_ERR_REPLY_LENGTH, kHexUnset},
      {"four characters", ">123", HART_ERR_REPLY_LENGTH, kHexUnset},
  };
  if (kTest.controller) {
    cases.push_back({"wrong first character: value kept, result 1", "!1234", 1, 0x1234});
  } else {
    cases.push_back({"wrong first character", "!1234", HART_ERR_FIRST_CHARACTER, kHexUnset});
  }
  for (const HexCase& c : cases) {
    SCOPED_TRACE(c.name);
    reply(c.reply);
    // 99999 & 0x7FFF is 0x069F, which is 1695. That is the preset that must survive failing cases.
    int16_t value = static_cast<int16_t>(kHexUnset & 0x7FFF);
    const int16_t before = value;
    EXPECT_EQ(hart_ReadChhVal(kPort, 1, 2, &value, 0, kTimeout), c.result);
    // Cases marked kHexUnset compare against the preset; the others compare against the parsed
    // value.
    EXPECT_EQ(value, c.value == kHexUnset ? before : c.value);
  }
}

// ---- latches, one channel ----

TEST_F(Analog, ReadChHLfValAndChHLhVal) {
  struct Case {
    const char* name;
    uint8_t highLow;
    std::string reply;
    int32_t result;
    float value;
  };
  // Latch replies must start with '!', and '>' is the wrong lead. Unlike the plain value read,
  // +9999.9 is returned as HART_OK. Any nonzero selector reads the high latch.
  const std::vector<Case> reals = {
      {"high latch", 1, "!+01.500", HART_OK, 1.5f},
      {"any nonzero selector is high", 7, "!-01.500", HART_OK, -1.5f},
      {"low latch", 0, "!+00.250", HART_OK, 0.25f},
      {"markers are not looked at", 1, "!+9999.9", HART_OK, 9999.9f},
      {"'>' is the wrong first character", 1, ">+01.500", HART_ERR_FIRST_CHARACTER, kUnset},
      {"length 7", 1, "!+01.50", HART_ERR_REPLY_LENGTH, kUnset},
  };
  for (const Case& c : reals) {
    SCOPED_TRACE(c.name);
    fakePlatform().reset();
    reply(c.reply);
    float value = kUnset;
    EXPECT_EQ(hart_ReadChHLfVal(kPort, 1, c.highLow, 4, &value, 0, kTimeout), c.result);
    EXPECT_FLOAT_EQ(value, c.value);
    // The command is "@01R", then H or L from the selector, then channel 4.
    EXPECT_EQ(transportCalls(),
              std::vector<std::string>{sendCall(c.highLow ? "@01RH4" : "@01RL4")});
  }

  struct HexLatch {
    std::string reply;
    int32_t result;
    uint32_t value;
  };
  // The output starts at 7. The two failing replies (wrong lead, one character too many) must
  // leave it at 7. "!8000" and "!FFFF" come back unsigned, with no marker result.
  for (const HexLatch& c : {HexLatch{"!00FF", HART_OK, 0xFF}, HexLatch{"!FFFF", HART_OK, 0xFFFF},
                            HexLatch{"!8000", HART_OK, 0x8000}, HexLatch{">00FF", 12, 7},
                            HexLatch{"!00FFF", HART_ERR_REPLY_LENGTH, 7}}) {
    SCOPED_TRACE(c.reply);
    reply(c.reply);
    uint32_t value = 7;
    EXPECT_EQ(hart_ReadChHLhVal(kPort, 1, 0, 4, &value, 0, kTimeout), c.result);
    EXPECT_EQ(value, c.value);
  }
}

// ---- eight decimal values ----

struct EightCase {
  const char* name;
  std::string reply;
  int32_t result;             // kSuccess: the build's success value
  std::vector<float> values;  // written values from index 0; the rest stay kUnset
};
// A sentinel result, swapped for kTest.valueReadSuccess at comparison time because the success
// value differs between builds.
constexpr int32_t kSuccess = -1000;

// Both eight-value reads share this table, built with their lead character ('>' for plain values,
// '!' for latches).
std::vector<EightCase> eightValueCases(char lead) {
  const std::string l(1, lead);
  // A full reply is the lead plus eight seven-character fields, 57 characters in all; 56 or 58 are
  // rejected. "-0000" is the five-character under-range field, and the last field is padded so the
  // total stays 57. In the "fewer than eight" case, the 56 characters after the lead form one
  // number, so only values[0] is written and the rest stay kUnset.
  return {
      {"eight values", l + kEightValues, kSuccess, {1, 2, -3, 4, 5, 6, 7, 8}},
      {"under-range marker -9999.9",
       l + "+01.000+02.000-9999.9+04.000+05.000+06.000+07.000+08.000",
       HART_UNDER_RANGE,
       {1, 2, -9999.9f, 4, 5, 6, 7, 8}},
      {"the last marker wins",
       l + "+9999.9+02.000-9999.9+04.000+05.000+06.000+07.000+08.000",
       HART_UNDER_RANGE,
       {9999.9f, 2, -9999.9f, 4, 5, 6, 7, 8}},
      {"over-range after under-range",
       l + "-999.99+02.000+999.99+04.000+05.000+06.000+07.000+08.000",
       HART_OVER_RANGE,
       {-999.99f, 2, 999.99f, 4, 5, 6, 7, 8}},
      {"+9999 begins a marker",
       l + "+01.000+9999.0+03.000+04.000+05.000+06.000+07.000+08.000",
       HART_OVER_RANGE,
       {1, 9999, 3, 4, 5, 6, 7, 8}},
      {"-0000 stands for -9999",
       l + "-0000+02.000+03.000+04.000+05.000+06.000+07.000+08.00000",
       HART_UNDER_RANGE,
       {-9999, 2, 3, 4, 5, 6, 7, 8}},
      {"-0000 followed by more is a plain value",
       l + "-0000.0+02.000+03.000+04.000+05.000+06.000+07.000+08.000",
       kSuccess,
       {-0.0f, 2, 3, 4, 5, 6, 7, 8}},
      {"a blank in a value's first column starts it",
       l + " 01.000+02.000 03.000+04.000+05.000+06.000+07.000 08.000",
       kSuccess,
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"a blank elsewhere belongs to the value",
       l + "+01 000+02.000+03.000+04.000+05.000+06.000+07.000+08.000",
       kSuccess,
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"fewer than eight values fill the front",
       l + "+01.000" + std::string(49, '5'),
       kSuccess,
       {std::strtof(("+01.000" + std::string(49, '5')).c_str(), nullptr)}},
      {"more than eight values: rejected, nothing stored",
       l + "+1.0e-3+02.000+03.000+04.000+05.000+06.000+07.000+08.000",
       HART_ERR_REPLY_LENGTH,
       {}},
      {"a sign in every column", l + std::string(56, '-'), HART_ERR_REPLY_LENGTH, {}},
      {"length 56", l + kEightValues.substr(1), HART_ERR_REPLY_LENGTH, {}},
      {"length 58", l + kEightValues + "0", HART_ERR_REPLY_LENGTH, {}},
      {"wrong first character",
       std::string(lead == '>' ? "!" : ">") + kEightValues,
       HART_ERR_FIRST_CHARACTER,
       {}},
  };
}

// Indices past the expected list must still hold kUnset. An infinite expectation is checked only
// for being infinite, not for its sign.
void expectValues(const float (&values)[HART_CHANNELS], const std::vector<float>& expected) {
  for (size_t i = 0; i < HART_CHANNELS; ++i) {
    const float want = i < expected.size() ? expected[i] : kUnset;
    if (std::isinf(want)) {
      EXPECT_TRUE(std::isinf(values[i])) << "values[" << i << "]";
    } else {
      EXPECT_FLOAT_EQ(values[i], want) << "values[" << i << "]";
    }
  }
}

// The output array sits in a Guarded wrapper whose guardIntact() must still hold after the call.
// This holds for the rejected replies as well as the accepted ones.
TEST_F(Analog, ReadAllfVal) {
  for (const EightCase& c : eightValueCases('>')) {
    SCOPED_TRACE(c.name);
    fakePlatform().reset();
    reply(c.reply);
    Guarded<float[HART_CHANNELS]> values;
    for (float& v : values.value) v = kUnset;
    EXPECT_EQ(hart_ReadAllfVal(kPort, 1, values.value, 0, kTimeout),
              c.result == kSuccess ? kTest.valueReadSuccess : c.result);
    expectValues(values.value, c.values);
    EXPECT_TRUE(values.guardIntact());
    EXPECT_EQ(transportCalls(), std::vector<std::string>{sendCall("#01")});
  }
}

// Selector 0 sends "@01RL". The trailing call with selector 1 checks only that the last send was
// "@01RH".
TEST_F(Analog, ReadAllChHLfVal) {
  for (const EightCase& c : eightValueCases('!')) {
    SCOPED_TRACE(c.name);
    fakePlatform().reset();
    reply(c.reply);
    Guarded<float[HART_CHANNELS]> values;
    for (float& v : values.value) v = kUnset;
    EXPECT_EQ(hart_ReadAllChHLfVal(kPort, 1, 0, values.value, 0, kTimeout),
              c.result == kSuccess ? kTest.valueReadSuccess : c.result);
    expectValues(values.value, c.values);
    EXPECT_TRUE(values.guardIntact());
    EXPECT_EQ(transportCalls(), std::vector<std::string>{sendCall("@01RL")});
  }
  reply("!" + kEightValues);
  float values[HART_CHANNELS];
  hart_ReadAllChHLfVal(kPort, 1, 1, values, 0, kTimeout);
  EXPECT_EQ(transportCalls().back(), sendCall("@01RH"));
}

// ---- eight hex values ----

struct EightHexCase {
  const char* name;
  std::string reply;
  int32_t result;
  std::vector<int> values;  // empty: nothing written
};

// A full reply is the lead plus eight four-character hex groups, 33 characters. The "length 32"
// case has 31 characters after the lead. Groups are signed 16-bit, so "FFFF" is -1. A group
// without digits repeats the previous value, or reads 0 when it is the first group. Parsing a
// group stops at its first non-hex character, so "12G4" reads 0x12.
std::vector<EightHexCase> eightHexCases(char lead) {
  const std::string l(1, lead);
  return {
      {"eight groups", l + kEightHexValues, HART_OK, {1, 2, 3, 4, -1, -32768, 0, 32767}},
      {"markers are not looked at",
       l + "80008000800080007FFF7FFF7FFF7FFF",
       HART_OK,
       {-32768, -32768, -32768, -32768, 32767, 32767, 32767, 32767}},
      {"a group without a number repeats the one before",
       l + "0010ZZZZ0030----0050006000700080",
       HART_OK,
       {16, 16, 48, 48, 80, 96, 112, 128}},
      {"no number in the first group reads 0",
       l + "ZZZZ0002000300040005000600070008",
       HART_OK,
       {0, 2, 3, 4, 5, 6, 7, 8}},
      {"digits end at a non-hex character",
       l + "12G40002000300040005000600070008",
       HART_OK,
       {0x12, 2, 3, 4, 5, 6, 7, 8}},
      {"length 32", l + "0001000200030004FFFF800000007FF", HART_ERR_REPLY_LENGTH, {}},
      {"length 57", l + kEightValues, HART_ERR_REPLY_LENGTH, {}},
      {"wrong first character",
       std::string(lead == '>' ? "!" : ">") + kEightHexValues,
       HART_ERR_FIRST_CHARACTER,
       {}},
  };
}

// An empty expectation means every slot must still hold the -555 fill.
void expectHexValues(const int16_t (&values)[HART_CHANNELS], const std::vector<int>& expected) {
  for (size_t i = 0; i < HART_CHANNELS; ++i) {
    EXPECT_EQ(values[i], expected.empty() ? int16_t{-555} : expected[i]) << "values[" << i << "]";
  }
}

// Both hex reads run the same table. The latch form, called with selector 1, must send "@01RH";
// the plain form must send "#01".
TEST_F(Analog, ReadAllhValAndReadAllChHLhVal) {
  for (const bool latches : {false, true}) {
    for (const EightHexCase& c : eightHexCases(latches ? '!' : '>')) {
      SCOPED_TRACE(std::string(latches ? "latches: " : "values: ") + c.name);
      fakePlatform().reset();
      reply(c.reply);
      Guarded<int16_t[HART_CHANNELS]> values;
      for (int16_t& v : values.value) v = -555;
      const int32_t result = latches ? hart_ReadAllChHLhVal(kPort, 1, 1, values.value, 0, kTimeout)
                                     : hart_ReadAllhVal(kPort, 1, values.value, 0, kTimeout);
      EXPECT_EQ(result, c.result);
      expectHexValues(values.value, c.values);
      EXPECT_TRUE(values.guardIntact());
      EXPECT_EQ(transportCalls(), std::vector<std::string>{sendCall(latches ? "@01RH" : "#01")});
    }
  }
}

// ---- latch clearing ----

TEST_F(Analog, ClearLatches) {
  struct Case {
    const char* command;
    int16_t code;
    uint8_t highLow;
    int channel;  // -1: all channels
  };
  // The channel is written in hex after H or L, so 15 gives "F" and 16 gives "10". Selector 9
  // counts as high, like any nonzero value.
  std::vector<Case> cases = {{"@01CH", 1, 1, -1}, {"@01CL", 1, 0, -1},  {"@01CH3", 1, 9, 3},
                             {"@01CL7", 1, 0, 7}, {"@01CLF", 1, 0, 15}, {"@01CL10", 1, 0, 16}};
  // On the controller build, codes from kSlotCode upward address a slot. Their command uses
  // address "00", and the expected traffic is the slotExchange for slot 2 rather than a single
  // send.
  if (kTest.controller) {
    cases.push_back({"@00CL", kSlotCode + 2, 0, -1});
    cases.push_back({"@00CH5", kSlotCode + 2, 1, 5});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    fakePlatform().reset();
    reply("!01");
    const int32_t result = c.channel < 0
                               ? hart_ClrAllChHLVal(kPort, c.code, c.highLow, 0, kTimeout)
                               : hart_ClrChHLVal(kPort, c.code, c.highLow,
                                                 static_cast<uint8_t>(c.channel), 0, kTimeout);
    EXPECT_EQ(result, HART_OK);
    const std::vector<std::string> expected = c.code >= kSlotCode
                                                  ? slotExchange(2, c.command)
                                                  : std::vector<std::string>{sendCall(c.command)};
    EXPECT_EQ(transportCalls(), expected);
  }
  // A lone ">" reply fails with HART_ERR_FIRST_CHARACTER, since the clear commands expect a '!'
  // lead.
  reply(">");
  EXPECT_EQ(hart_ClrAllChHLVal(kPort, 1, 0, 0, kTimeout), HART_ERR_FIRST_CHARACTER);
}

// ---- calibration ----

std::vector<std::string> calibrationCalls(int16_t code, const std::vector<std::string>& commands,
                                          const std::vector<uint16_t>& uartTimeouts) {
  // Builds the expected transport trace. Slot codes on the controller build expand each command
  // into slotExchange(code - kSlotCode, command) and ignore the timeouts. Every other command
  // becomes one sendCall with its own UART timeout.
  std::vector<std::string> calls;
  for (size_t i = 0; i < commands.size(); ++i) {
    if (code >= kSlotCode && kTest.controller) {
      for (const std::string& call : slotExchange(code - kSlotCode, commands[i])) {
        calls.push_back(call);
      }
    } else {
      calls.push_back(sendCall(commands[i], uartTimeouts[i]));
    }
  }
  return calls;
}

// Zero calibration sends enable "~01E1", then "$011C<channel>" with a 500 timeout, then disable
// "~01E0". Full calibration sends "$010C<channel>" with 800. For channel 3 it stops there with
// calibration left on; for channel 7, and for the slot case, the disable follows.
TEST_F(Analog, Calibration) {
  struct Case {
    const char* name;
    bool zero;
    int16_t code;
    uint8_t channel;
    std::vector<std::string> commands;
    std::vector<uint16_t> uartTimeouts;
  };
  std::vector<Case> cases = {
      {"zero, channel 3", true, 1, 3, {"~01E1", "$011C3", "~01E0"}, {100, 500, 100}},
      {"zero, channel 7", true, 1, 7, {"~01E1", "$011C7", "~01E0"}, {100, 500, 100}},
      {"full, channel 3: calibration stays on", false, 1, 3, {"~01E1", "$010C3"}, {100, 800}},
      {"full, channel 7: switched off", false, 1, 7, {"~01E1", "$010C7", "~01E0"}, {100, 800, 100}},
  };
  if (kTest.controller) {
    cases.push_back(
        {"zero in a slot", true, kSlotCode + 4, 2, {"~00E1", "$001C2", "~00E0"}, {100, 500, 100}});
    cases.push_back(
        {"full in a slot", false, kSlotCode + 4, 7, {"~00E1", "$000C7", "~00E0"}, {100, 800, 100}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakePlatform().reset();
    // One "!01" answer is scripted for each command the case expects.
    for (size_t i = 0; i < c.commands.size(); ++i) reply("!01");
    const int32_t result = c.zero ? hart_SetZeroCal(kPort, c.code, c.channel, 0, kTimeout)
                                  : hart_SetFullCal(kPort, c.code, c.channel, 0, kTimeout);
    EXPECT_EQ(result, HART_OK);
    EXPECT_EQ(transportCalls(), calibrationCalls(c.code, c.commands, c.uartTimeouts));
  }
}

// Counts the sendCommand calls to show that zero calibration sends nothing after the first
// rejected reply or transport failure.
TEST_F(Analog, CalibrationStopsAtTheFirstFailure) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;  // "" marks a transport failure
    int32_t result;
    size_t commandsSent;
  };
  // A transport failure comes back as the low 16 bits of QOR_ERR_TIMEOUT.
  const int code = QOR_ERR_TIMEOUT & 0xFFFF;
  const std::vector<Case> cases = {
      {"enable rejected", {"?01"}, HART_ERR_FIRST_CHARACTER, 1},
      {"calibration rejected", {"!01", "?01"}, HART_ERR_FIRST_CHARACTER, 2},
      {"calibration fails in the transport", {"!01", ""}, code, 2},
      {"disable rejected", {"!01", "!01", "?01"}, HART_ERR_FIRST_CHARACTER, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakePlatform().reset();
    // An empty entry scripts a failure with that code in place of a reply.
    for (const std::string& r : c.replies) r.empty() ? failure(code) : reply(r);
    EXPECT_EQ(hart_SetZeroCal(kPort, 1, 0, 0, kTimeout), c.result);
    EXPECT_EQ(fakePlatform().callTexts({kTest.sendCommand}).size(), c.commandsSent);
  }
}

}  // namespace
}  // namespace varn::hart::test
