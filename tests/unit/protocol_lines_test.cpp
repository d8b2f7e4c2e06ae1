// Known lines with their checksums, summed by hand from the protocol's
// definition (the bytes of the text added as unsigned, modulo 256, written as
// two upper-case hex digits). The same table holds the libraries' framing and
// the simulator's, which is written apart so that a fault in one shows
// against the other.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "line_framing.h"
#include "reply_line.h"
#include "varn/sim/line/plant_framing.h"

namespace {

struct KnownLine {
  const char* name;
  std::string text;
  std::string digits;  // the checksum as it goes on the wire
};

void PrintTo(const KnownLine& line, std::ostream* os) {
  *os << line.name;
}

class KnownLines : public ::testing::TestWithParam<KnownLine> {};

TEST_P(KnownLines, FrameAsSummedByHand) {
  const KnownLine& c = GetParam();
  EXPECT_EQ(varn::protocol::frameLine(c.text, true), c.text + c.digits + "\r");
  EXPECT_EQ(varn::protocol::frameLine(c.text, false), c.text + "\r");
  EXPECT_EQ(varn::sim::framing::framed(c.text, true), c.text + c.digits + "\r");
  EXPECT_EQ(varn::sim::framing::framed(c.text, false), c.text + "\r");
}

TEST_P(KnownLines, VerifyAsSummedByHand) {
  const KnownLine& c = GetParam();
  const std::string line = c.text + c.digits;
  EXPECT_EQ(varn::protocol::bodyOf(line, true), std::optional<std::string_view>(c.text));
  EXPECT_EQ(varn::sim::framing::verifiedText(line, true), std::optional<std::string_view>(c.text));
}

TEST_P(KnownLines, RefuseEveryOtherDigitPair) {
  // One digit off, in either place, and the digits in lower case: a line
  // with any of them is refused by both readers.
  const KnownLine& c = GetParam();
  std::vector<std::string> wrong;
  for (size_t place = 0; place < 2; ++place) {
    std::string digits = c.digits;
    const char d = digits[place];
    digits[place] = d == 'F' ? '0' : (d == '9' ? 'A' : static_cast<char>(d + 1));
    wrong.push_back(digits);
  }
  std::string lower = c.digits;
  for (char& d : lower) d = static_cast<char>(std::tolower(static_cast<unsigned char>(d)));
  if (lower != c.digits) wrong.push_back(lower);
  for (const std::string& digits : wrong) {
    const std::string line = c.text + digits;
    EXPECT_FALSE(varn::protocol::bodyOf(line, true)) << digits;
    EXPECT_FALSE(varn::protocol::checksumMatches(line)) << digits;
    EXPECT_FALSE(varn::sim::framing::verifiedText(line, true)) << digits;
  }
}

INSTANTIATE_TEST_SUITE_P(Protocol, KnownLines,
                         ::testing::Values(
                             // '$'=0x24 '0'=0x30 '1'=0x31 'M'=0x4D: 0xD2
                             KnownLine{"NameQuery", "$01M", "D2"},
                             // 0x24+0x30+0x31+0x44 'D'+0x49 'I' = 0x112
                             KnownLine{"ReadDI", "$01DI", "12"},
                             // 0x23 '#'+0x30+0x31+0x41 'A'+0x49 = 0x10E
                             KnownLine{"ReadAIAll", "#01AI", "0E"},
                             // 0x21 '!'+0x30+0x31 = 0x82
                             KnownLine{"ShortestAccept", "!01", "82"},
                             // 0x3F '?'+0x30+0x31 = 0xA0
                             KnownLine{"Reject", "?01", "A0"},
                             // "!01" 0x82, six '0' 0x120, 'A' 0x41, '5' 0x35: 0x218
                             KnownLine{"DigitalWord", "!01000000A5", "18"},
                             // 0x40 '@'+0x30+0x35+0x44+0x43+0x41+0x33+0x46+0x46 = 0x22C
                             KnownLine{"GatewayPreselect", "@05DCA3FF", "2C"},
                             // 0x23+0x30+0x33+0x43+0x30+0x54+0x43 = 0x190
                             KnownLine{"TemperatureCelsius", "#03C0TC", "90"},
                             // 0x3E '>'+0x43 'C'+0x2B '+'+0x32+0x33+0x2E '.'+0x35+3*0x30 = 0x204
                             KnownLine{"TemperatureReply", ">C+23.5000", "04"},
                             // 3 * 0x7E = 0x17A: the sum wraps, only its low byte goes out
                             KnownLine{"SumWraps", "~~~", "7A"},
                             // Bytes above 0x7F count unsigned: 0xFF + 0x01 = 0x100
                             KnownLine{"HighBytesUnsigned", std::string("\xFF\x01"), "00"},
                             KnownLine{"EmptyText", "", "00"}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
