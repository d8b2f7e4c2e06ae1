/*
 * Checks the text side of the remote module protocol. formatPointCommand builds the command line
 * for a point operation; acceptedBody checks a reply's lead character and, for commands whose
 * reply carries one, the module address, and hands back the payload; the field parsers turn
 * payloads into words, counts and reals. The parameterised suites at the end feed acceptedBody's
 * body into parseSignedReal or parseAnalogInputs, covering whole replies with the carriage return
 * and checksum already removed. Across these cases, a refused reply never changes the caller's
 * output values.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "qor_errors.h"
#include "remote_protocol.h"

namespace varn::qorsdk {
namespace {

TEST(RemoteProtocol, FormatsOneCommandPerOperation) {
  struct Case {
    PointCommand command;
    uint8_t address;
    int channel;
    double value;
    const char* text;
  };
  // The address and channel go out as two upper-case hex digits (31 becomes "1F"). Any non-zero DO
  // value is written as '1' (7 gives "1"), and an AO value carries a sign and four decimals (-0.25
  // gives "-0.2500").
  const Case cases[] = {
      {PointCommand::ReadDI, 0x03, 0, 0, "$03DI"},
      {PointCommand::ReadDO, 0xFF, 0, 0, "$FFDO"},
      {PointCommand::ReadDIO, 0x0A, 0, 0, "$0ADIO"},
      {PointCommand::WriteDOBit, 0x01, 2, 7, "#01DO021"},
      {PointCommand::WriteDOBit, 0x01, 31, 0, "#01DO1F0"},
      {PointCommand::ReadAIAll, 0x0A, 0, 0, "#0AAI"},
      {PointCommand::ReadAO, 0x02, 1, 0, "$02AO01"},
      {PointCommand::WriteAO, 0x02, 1, 12.5, "#02AO01+12.5000"},
      {PointCommand::WriteAO, 0x02, 0, -0.25, "#02AO00-0.2500"},
      {PointCommand::ReadCNT, 0x05, 1, 0, "#05CN01"},
      {PointCommand::ClearCNT, 0x05, 1, 0, "$05CL01"},
      {PointCommand::ReadDICNT, 0x05, 15, 0, "#05DC0F"},
      {PointCommand::ClearDICNT, 0x05, 15, 0, "$05DL0F"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatPointCommand(c.command, c.address, c.channel, c.value), c.text);
  }
}

TEST(RemoteProtocol, AcceptsOnlyTheExpectedLeadAndAddress) {
  struct Case {
    PointCommand command;
    const char* reply;
    int code;
    const char* body;
  };
  // Read DI expects "!" followed by the module's own address, so "!04" is refused. Read AI all
  // expects ">" with no address, so "!03N..." is refused, and a DO bit write accepts a bare ">"
  // with an empty body; "?" plus the address is QOR_ERR_REJECTED.
  const Case cases[] = {
      {PointCommand::ReadDI, "!030000000F", QOR_OK, "0000000F"},
      {PointCommand::ReadDI, "!040000000F", QOR_ERR_BAD_REPLY, ""},  // another module
      {PointCommand::ReadDI, "?03", QOR_ERR_REJECTED, ""},
      {PointCommand::ReadDI, ">0000000F", QOR_ERR_BAD_REPLY, ""},
      {PointCommand::ReadDI, "!0", QOR_ERR_BAD_REPLY, ""},
      {PointCommand::ReadDI, "", QOR_ERR_BAD_REPLY, ""},
      {PointCommand::ReadAIAll, ">N+1.0000", QOR_OK, "N+1.0000"},
      {PointCommand::ReadAIAll, "!03N+1.0000", QOR_ERR_BAD_REPLY, ""},
      {PointCommand::WriteDOBit, ">", QOR_OK, ""},
      {PointCommand::WriteDOBit, "?03", QOR_ERR_REJECTED, ""},
  };
  for (const auto& c : cases) {
    // The body is compared only on QOR_OK; what a refusal leaves in it is not asserted.
    std::string_view body = "untouched";
    EXPECT_EQ(acceptedBody(c.command, 0x03, c.reply, body), c.code) << c.reply;
    if (c.code == QOR_OK) {
      EXPECT_EQ(body, c.body) << c.reply;
    }
  }
}

TEST(RemoteProtocol, FieldParsersTakeWholeFieldsOnly) {
  uint32_t word = 0;
  // Exactly eight hex digits are required, lower case included; seven, nine or a non-hex digit
  // fail.
  EXPECT_TRUE(parseHexWord("8000000f", word));
  EXPECT_EQ(word, 0x8000000Fu);
  EXPECT_FALSE(parseHexWord("0000000", word));
  EXPECT_FALSE(parseHexWord("000000000", word));
  EXPECT_FALSE(parseHexWord("0000000G", word));

  uint32_t count = 0;
  // Exactly ten decimal digits are required: 4294967295 is the largest value that fits, 4294967296
  // overflows and is refused, and "123" is too short.
  EXPECT_TRUE(parseCount("4294967295", count));
  EXPECT_EQ(count, 4294967295u);
  EXPECT_FALSE(parseCount("4294967296", count));
  EXPECT_FALSE(parseCount("123", count));
  EXPECT_FALSE(parseCount("12345678x0", count));

  float value = 0;
  // A leading sign is required; a value with none, with two signs, or with trailing junk is
  // refused.
  EXPECT_TRUE(parseSignedReal("+12.5000", value));
  EXPECT_FLOAT_EQ(value, 12.5f);
  EXPECT_TRUE(parseSignedReal("-0.2500", value));
  EXPECT_FLOAT_EQ(value, -0.25f);
  for (const char* bad : {"12.5", "+", "+x", "+1.5x", "", "--1", "+-1"}) {
    EXPECT_FALSE(parseSignedReal(bad, value)) << bad;
  }
}

TEST(RemoteProtocol, AnalogReplyFillsWhatItHoldsAndKeepsTheRest) {
  std::array<float, 15> values;
  values.fill(-7.0f);
  // Three reals fill channels 0 to 2; channel 3 keeps its -7 because the reply carries nothing for
  // it.
  EXPECT_EQ(parseAnalogInputs("N+1.2500-2.5000+0.0000", values.data(), 15), QOR_OK);
  EXPECT_FLOAT_EQ(values[0], 1.25f);
  EXPECT_FLOAT_EQ(values[1], -2.5f);
  EXPECT_FLOAT_EQ(values[2], 0.0f);
  EXPECT_FLOAT_EQ(values[3], -7.0f);

  // A "U" or "O" status still stores the value and reports the range fault through the return
  // code.
  EXPECT_EQ(parseAnalogInputs("U-11.0000", values.data(), 15), QOR_ERR_AI_UNDER_RANGE);
  EXPECT_FLOAT_EQ(values[0], -11.0f);
  EXPECT_EQ(parseAnalogInputs("O+11.0000", values.data(), 15), QOR_ERR_AI_OVER_RANGE);
  EXPECT_FLOAT_EQ(values[0], 11.0f);
}

TEST(RemoteProtocol, MalformedAnalogRepliesChangeNothing) {
  // "N" followed by sixteen "+1.0000" gives one value more than the 15 channels passed, so the
  // whole reply is malformed.
  std::string sixteen = "N";
  for (int i = 0; i < 16; ++i) sixteen += "+1.0000";
  for (const std::string& bad : {std::string(""), std::string("N"), std::string("X+1.0"),
                                 std::string("N+1.0+abc"), std::string("N1.0"), sixteen}) {
    std::array<float, 15> values;
    values.fill(-7.0f);
    EXPECT_EQ(parseAnalogInputs(bad, values.data(), 15), QOR_ERR_BAD_REPLY) << bad;
    // No channel changes, so the reply is checked in full before any value is stored.
    for (float v : values) EXPECT_FLOAT_EQ(v, -7.0f) << bad;
  }
}

// ---- reply shapes of the analog operations, as a module's line reaches them ----

constexpr uint8_t kAnalogModule = 0x03;
// Preset into every output so the checks can tell a written value from one left alone.
constexpr float kUntouched = -7.0f;

struct AoReplyCase {
  const char* name;
  const char* reply;  // after the transport: no carriage return, no checksum digits
  int code;
  float value;  // QOR_OK only
};

void PrintTo(const AoReplyCase& c, std::ostream* os) {
  *os << '"' << c.reply << '"';
}

class AoReplyShape : public ::testing::TestWithParam<AoReplyCase> {};

// A read AO reply is "!AA" and one "%+.4f" real: a cut one ("!03+2" of
// "!03+2.5000") must not read as 2.
TEST_P(AoReplyShape, OnlyTheExactShapeGivesAValue) {
  const AoReplyCase& c = GetParam();
  std::string_view body;
  // A body that acceptedBody takes but parseSignedReal refuses counts as QOR_ERR_BAD_REPLY, so a
  // cut value such as "!03+2" reads as nothing rather than as 2.
  int code = acceptedBody(PointCommand::ReadAO, kAnalogModule, c.reply, body);
  float value = kUntouched;
  if (code == QOR_OK && !parseSignedReal(body, value)) code = QOR_ERR_BAD_REPLY;
  EXPECT_EQ(code, c.code);
  // A refused reply must leave the value at the sentinel, so parseSignedReal writes nothing when
  // it fails.
  EXPECT_FLOAT_EQ(value, code == QOR_OK ? c.value : kUntouched);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Ao, AoReplyShape, ::testing::Values(
    AoReplyCase{"Value",              "!03+2.5000",   QOR_OK,            2.5f},
    AoReplyCase{"NegativeTens",       "!03-10.0000",  QOR_OK,            -10.0f},
    AoReplyCase{"Zero",               "!03+0.0000",   QOR_OK,            0.0f},
    AoReplyCase{"CutAfterTheUnits",   "!03+2",        QOR_ERR_BAD_REPLY, 0},
    AoReplyCase{"CutAtThePoint",      "!03+2.",       QOR_ERR_BAD_REPLY, 0},
    AoReplyCase{"CutInTheDecimals",   "!03+2.50",     QOR_ERR_BAD_REPLY, 0},
    AoReplyCase{"CutAfterTheSign",    "!03+",         QOR_ERR_BAD_REPLY, 0},
    AoReplyCase{"NoValue",            "!03",          QOR_ERR_BAD_REPLY, 0},
    AoReplyCase{"FiveDecimals",       "!03+2.50000",  QOR_ERR_BAD_REPLY, 0},
    AoReplyCase{"NoSign",             "!032.5000",    QOR_ERR_BAD_REPLY, 0},
    AoReplyCase{"NoUnits",            "!03+.5000",    QOR_ERR_BAD_REPLY, 0},
    AoReplyCase{"ExponentForm",       "!03+2.5E+00",  QOR_ERR_BAD_REPLY, 0},
    AoReplyCase{"TrailingDigits",     "!03+2.5000A7", QOR_ERR_BAD_REPLY, 0},
    AoReplyCase{"BlankInTheValue",    "!03+2 5000",   QOR_ERR_BAD_REPLY, 0},
    AoReplyCase{"OtherModule",        "!04+2.5000",   QOR_ERR_BAD_REPLY, 0},
    AoReplyCase{"WrongLead",          ">+2.5000",     QOR_ERR_BAD_REPLY, 0},
    AoReplyCase{"Rejected",           "?03",          QOR_ERR_REJECTED,  0}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

struct AiReplyCase {
  // One whole AI reply with the code it must give and the values of the leading channels it fills.
  const char* name;
  const char* reply;
  int code;
  std::vector<float> values;  // the channels the reply fills; the others keep theirs
};

void PrintTo(const AiReplyCase& c, std::ostream* os) {
  *os << '"' << c.reply << '"';
}

class AiReplyShape : public ::testing::TestWithParam<AiReplyCase> {};

// A read AI reply is ">", a status letter and up to 15 "%+.4f" reals. A reply
// cut inside a value changes nothing; one cut between values fills only the
// channels it carries, so the caller can tell the others got no reading.
TEST_P(AiReplyShape, FillsOnlyTheChannelsOfAWholeReply) {
  const AiReplyCase& c = GetParam();
  std::array<float, 15> values;
  values.fill(kUntouched);
  std::string_view body;
  int code = acceptedBody(PointCommand::ReadAIAll, kAnalogModule, c.reply, body);
  // The analog parse runs only on a body that acceptedBody took, so a wrong lead or a rejection
  // keeps its own code and fills nothing.
  if (code == QOR_OK) code = parseAnalogInputs(body, values.data(), 15);
  EXPECT_EQ(code, c.code);
  for (size_t channel = 0; channel < values.size(); ++channel) {
    // Channels past the expected list must still hold the sentinel; for a malformed reply that
    // list is empty, so all 15 must.
    const float expected = channel < c.values.size() ? c.values[channel] : kUntouched;
    EXPECT_FLOAT_EQ(values[channel], expected) << "channel " << channel;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Ai, AiReplyShape, ::testing::Values(
    AiReplyCase{"FourChannels",        ">N+1.2500+2.5000-3.7500+0.5000", QOR_OK, {1.25f, 2.5f, -3.75f, 0.5f}},
    AiReplyCase{"UnderRange",          ">U-11.0000+2.5000",  QOR_ERR_AI_UNDER_RANGE, {-11.0f, 2.5f}},
    AiReplyCase{"OverRange",           ">O+11.0000",         QOR_ERR_AI_OVER_RANGE,  {11.0f}},
    AiReplyCase{"CutBetweenValues",    ">N+1.2500+2.5000",   QOR_OK,            {1.25f, 2.5f}},
    AiReplyCase{"CutInTheLastValue",   ">N+1.2500+2.500",    QOR_ERR_BAD_REPLY, {}},
    AiReplyCase{"CutAtThePoint",       ">N+1.2500+2.",       QOR_ERR_BAD_REPLY, {}},
    AiReplyCase{"CutAfterASign",       ">N+1.2500+",         QOR_ERR_BAD_REPLY, {}},
    AiReplyCase{"StatusOnly",          ">N",                 QOR_ERR_BAD_REPLY, {}},
    AiReplyCase{"ValueWithoutDecimals", ">N+1+2.5000",       QOR_ERR_BAD_REPLY, {}},
    AiReplyCase{"TrailingDigits",      ">N+1.2500A7",        QOR_ERR_BAD_REPLY, {}},
    AiReplyCase{"UnknownStatus",       ">X+1.2500",          QOR_ERR_BAD_REPLY, {}},
    AiReplyCase{"WrongLead",           "!03N+1.2500",        QOR_ERR_BAD_REPLY, {}},
    AiReplyCase{"Rejected",            "?03",                QOR_ERR_REJECTED,  {}}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

}  // namespace
}  // namespace varn::qorsdk
