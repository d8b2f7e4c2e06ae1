// The reply layer shared by the driver and the HART I/O library: checksum
// digits verified and cut, one carriage return off.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "reply_line.h"

namespace varn::reply {
namespace {

struct BodyCase {
  const char* name;
  std::string line;
  bool checksum;
  std::optional<std::string> body;  // nothing: the checksum does not hold
};

class ReplyBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(ReplyBody, IsTheLineWithoutVerifiedDigits) {
  const BodyCase& c = GetParam();
  const std::optional<std::string_view> body = bodyOf(c.line, c.checksum);
  ASSERT_EQ(body.has_value(), c.body.has_value());
  if (body) {
    EXPECT_EQ(*body, *c.body);
  }
}

// ">C+23.5000" sums to 0x204: digits "04". "!01" sums to 0x82.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReplyBody,
    ::testing::Values(BodyCase{"Off", ">C+23.5000E2", false, ">C+23.5000E2"},
                      BodyCase{"OffEmpty", "", false, ""},
                      BodyCase{"OnMatching", ">C+23.500004", true, ">C+23.5000"},
                      BodyCase{"OnShortest", "!0182", true, "!01"},
                      BodyCase{"OnOnlyDigits", "00", true, ""},
                      BodyCase{"OnWrongDigits", ">C+23.5000E2", true, {}},
                      BodyCase{"OnLowerCaseDigits", "!01ae3", true, {}},
                      BodyCase{"OnOneCharacter", "!", true, {}}, BodyCase{"OnEmpty", "", true, {}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ReplyLine, ChecksumIsTheByteSumModulo256) {
  EXPECT_EQ(checksumOf(""), 0);
  EXPECT_EQ(checksumOf("!01"), 0x82);
  EXPECT_EQ(checksumOf(std::string(3, '\xFF')), 0xFD);
}

TEST(ReplyLine, OneCarriageReturnComesOff) {
  EXPECT_EQ(withoutReturn("!01\r"), "!01");
  EXPECT_EQ(withoutReturn("!01\r\r"), "!01\r");
  EXPECT_EQ(withoutReturn("!01"), "!01");
  EXPECT_EQ(withoutReturn(""), "");
}

}  // namespace
}  // namespace varn::reply
