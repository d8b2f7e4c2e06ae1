#include <gtest/gtest.h>

#include <array>
#include <cmath>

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
    std::string_view body = "untouched";
    EXPECT_EQ(acceptedBody(c.command, 0x03, c.reply, body), c.code) << c.reply;
    if (c.code == QOR_OK) {
      EXPECT_EQ(body, c.body) << c.reply;
    }
  }
}

TEST(RemoteProtocol, FieldParsersTakeWholeFieldsOnly) {
  uint32_t word = 0;
  EXPECT_TRUE(parseHexWord("8000000f", word));
  EXPECT_EQ(word, 0x8000000Fu);
  EXPECT_FALSE(parseHexWord("0000000", word));
  EXPECT_FALSE(parseHexWord("000000000", word));
  EXPECT_FALSE(parseHexWord("0000000G", word));

  uint32_t count = 0;
  EXPECT_TRUE(parseCount("4294967295", count));
  EXPECT_EQ(count, 4294967295u);
  EXPECT_FALSE(parseCount("4294967296", count));
  EXPECT_FALSE(parseCount("123", count));
  EXPECT_FALSE(parseCount("12345678x0", count));

  float value = 0;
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
  EXPECT_EQ(parseAnalogInputs("N+1.2500-2.5000+0.0000", values.data(), 15), QOR_OK);
  EXPECT_FLOAT_EQ(values[0], 1.25f);
  EXPECT_FLOAT_EQ(values[1], -2.5f);
  EXPECT_FLOAT_EQ(values[2], 0.0f);
  EXPECT_FLOAT_EQ(values[3], -7.0f);

  EXPECT_EQ(parseAnalogInputs("U-11.0000", values.data(), 15), QOR_ERR_AI_UNDER_RANGE);
  EXPECT_FLOAT_EQ(values[0], -11.0f);
  EXPECT_EQ(parseAnalogInputs("O+11.0000", values.data(), 15), QOR_ERR_AI_OVER_RANGE);
  EXPECT_FLOAT_EQ(values[0], 11.0f);
}

TEST(RemoteProtocol, MalformedAnalogRepliesChangeNothing) {
  std::string sixteen = "N";
  for (int i = 0; i < 16; ++i) sixteen += "+1.0000";
  for (const std::string& bad : {std::string(""), std::string("N"), std::string("X+1.0"),
                                std::string("N+1.0+abc"), std::string("N1.0"), sixteen}) {
    std::array<float, 15> values;
    values.fill(-7.0f);
    EXPECT_EQ(parseAnalogInputs(bad, values.data(), 15), QOR_ERR_BAD_REPLY) << bad;
    for (float v : values) EXPECT_FLOAT_EQ(v, -7.0f) << bad;
  }
}

}  // namespace
}  // namespace varn::qorsdk
