#include <gtest/gtest.h>

#include "line_framing.h"

namespace varn::protocol {
namespace {

TEST(LineFraming, ChecksumIsTheByteSumModulo256InUpperCaseHex) {
  // '$'=0x24 '0'=0x30 '1'=0x31 'M'=0x4D: 0xD2
  EXPECT_EQ(checksumOf("$01M"), 0xD2);
  EXPECT_EQ(frameLine("$01M", true), "$01MD2\r");
  EXPECT_EQ(frameLine("$01M", false), "$01M\r");
  // Sums past 255 wrap: "~~~" is 3 * 0x7E = 0x17A.
  EXPECT_EQ(frameLine("~~~", true), "~~~7A\r");
  EXPECT_EQ(frameLine("", true), "00\r");
  // Bytes above 0x7F count as unsigned.
  EXPECT_EQ(checksumOf("\xFF\x01"), 0x00);
}

TEST(LineFraming, VerifiesAndStripsReplyChecksums) {
  std::string_view text;
  EXPECT_TRUE(checksumMatches("!0182"));  // '!'=0x21 '0'=0x30 '1'=0x31: 0x82
  EXPECT_FALSE(checksumMatches("!0183"));
  EXPECT_FALSE(checksumMatches("!0128"));
  EXPECT_TRUE(checksumMatches(">+1.0F8"));  // lower-case digits never match
  EXPECT_FALSE(checksumMatches(">+1.0f8"));
  EXPECT_FALSE(checksumMatches("8"));
  EXPECT_FALSE(checksumMatches(""));
  EXPECT_TRUE(checksumMatches("00"));
  ASSERT_TRUE(stripChecksum("!0182", text));
  EXPECT_EQ(text, "!01");
  EXPECT_FALSE(stripChecksum("!0183", text));
}

}  // namespace
}  // namespace varn::protocol
