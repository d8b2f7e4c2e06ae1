// The reply layer shared by the SDK, the driver and the HART I/O library:
// checksum digits verified and cut, one carriage return off, and the
// classifier that tells an accepted reply from a reject and from a bad one.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "line_framing.h"
#include "reply_line.h"

namespace varn::protocol {
namespace {

// One row for bodyOf: the line as read without its carriage return, whether checksum digits are
// expected on it, and the body left once they are verified and cut.
struct BodyCase {
  const char* name;
  std::string line;
  bool checksum;
  std::optional<std::string> body;  // nothing: the checksum does not hold
};

class ReplyBody : public ::testing::TestWithParam<BodyCase> {};

// With the checksum off, the line comes back whole, even when it is empty. With it on, the last
// two characters must be the uppercase hex of the byte sum of the rest, or there is no body.
// "!01a" sums to 0xE3, so only the lowercase "e3" refuses that row. "00" alone leaves an empty
// body whose sum, 0, matches.
TEST_P(ReplyBody, IsTheLineWithoutVerifiedDigits) {
  const BodyCase& c = GetParam();
  const std::optional<std::string_view> body = bodyOf(c.line, c.checksum);
  // Presence is compared first and fatally, so *c.body is only read when both sides hold a value.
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

// The sum wraps at 256: three 0xFF bytes make 0x2FD, which leaves 0xFD.
TEST(ReplyLine, ChecksumIsTheByteSumModulo256) {
  EXPECT_EQ(checksumOf(""), 0);
  EXPECT_EQ(checksumOf("!01"), 0x82);
  EXPECT_EQ(checksumOf(std::string(3, '\xFF')), 0xFD);
}

// Only one trailing carriage return comes off, so a doubled one keeps its first. A line without
// one, or an empty line, comes back unchanged.
TEST(ReplyLine, OneCarriageReturnComesOff) {
  EXPECT_EQ(withoutReturn("!01\r"), "!01");
  EXPECT_EQ(withoutReturn("!01\r\r"), "!01\r");
  EXPECT_EQ(withoutReturn("!01"), "!01");
  EXPECT_EQ(withoutReturn(""), "");
}

// One classifier row: a body already past its checksum, the first character of the command it
// answers, the address to expect (or none) and the verdict.
struct VerdictCase {
  const char* name;
  std::string body;
  char commandLead;
  std::optional<uint8_t> address;
  ReplyVerdict verdict;
  std::string rest;  // accepted: what follows the lead and the address
};

class ReplyVerdicts : public ::testing::TestWithParam<VerdictCase> {};

// By the rows, '#' expects '>' and no address, while '$', '~' and '@' expect '!' followed by the
// address as two uppercase hex digits. '?' rejects after any lead. With no address given, nothing
// after the lead is consumed, so "!0B" leaves "0B".
TEST_P(ReplyVerdicts, FollowTheCommandsLead) {
  const VerdictCase& c = GetParam();
  const ClassifiedReply classified = classifyReply(c.body, c.commandLead, c.address);
  EXPECT_EQ(classified.verdict, c.verdict);
  if (c.verdict == ReplyVerdict::Accepted) {
    EXPECT_EQ(classified.rest, c.rest);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, ReplyVerdicts,
    ::testing::Values(
        VerdictCase{"HashTakesGreater", ">0000000042", '#', 0x04, ReplyVerdict::Accepted,
                    "0000000042"},
        VerdictCase{"HashTakesNoAddress", ">", '#', 0x04, ReplyVerdict::Accepted, ""},
        VerdictCase{"HashRefusesBang", "!04", '#', std::nullopt, ReplyVerdict::Bad, ""},
        VerdictCase{"DollarTakesBangAndAddress", "!0A00FF", '$', 0x0A, ReplyVerdict::Accepted,
                    "00FF"},
        VerdictCase{"AddressInUpperCaseOnly", "!0a00FF", '$', 0x0A, ReplyVerdict::Bad, ""},
        VerdictCase{"AnotherModulesAddress", "!0B00FF", '$', 0x0A, ReplyVerdict::Bad, ""},
        VerdictCase{"AddressCutShort", "!0", '$', 0x00, ReplyVerdict::Bad, ""},
        VerdictCase{"LeadAloneWithoutAddress", "!0B", '$', std::nullopt, ReplyVerdict::Accepted,
                    "0B"},
        VerdictCase{"GatewayAndHartLeads", "!05", '@', 0x05, ReplyVerdict::Accepted, ""},
        VerdictCase{"TildeTakesBang", "!05K780", '~', 0x05, ReplyVerdict::Accepted, "K780"},
        VerdictCase{"PercentRefusesGreater", ">05", '%', std::nullopt, ReplyVerdict::Bad, ""},
        VerdictCase{"DollarRefusesGreater", ">01", '$', 0x01, ReplyVerdict::Bad, ""},
        VerdictCase{"RejectAfterDollar", "?01", '$', 0x01, ReplyVerdict::Rejected, ""},
        VerdictCase{"RejectAfterHash", "?01", '#', std::nullopt, ReplyVerdict::Rejected, ""},
        VerdictCase{"RejectWhateverFollows", "?", '$', 0x01, ReplyVerdict::Rejected, ""},
        VerdictCase{"Empty", "", '$', 0x01, ReplyVerdict::Bad, ""},
        VerdictCase{"Garbage", "x!01", '$', 0x01, ReplyVerdict::Bad, ""}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace varn::protocol
