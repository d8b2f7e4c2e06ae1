// Headers: type classes, x86 validation, the keyword cut and the suffix digit.
#include <cctype>

#include "driver_test_support.h"

namespace varn::driver::test {
namespace {

struct TypeCase {
  const char* header;
  int32_t ce;
  int32_t x86;
};

class TypeClassTest : public DriverTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(TypeClassTest, ClassifiesTheWholeHeader) {
  const TypeCase& c = GetParam();
  EXPECT_EQ(UDrvGetType(host(c.header).c_str()), perLine(c.ce, c.x86)) << c.header;
  EXPECT_TRUE(calls().empty());
}

constexpr int32_t I = UDRV_TYPE_INTEGER;
constexpr int32_t R = UDRV_TYPE_REAL;
constexpr int32_t T = UDRV_TYPE_TEXT;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Headers, TypeClassTest, ::testing::Values(
    TypeCase{"AO", R, R},            TypeCase{"AO:4", R, R},         TypeCase{"XAOY", R, R},
    TypeCase{"AI", I, I},            TypeCase{"DI", I, I},           TypeCase{"AI:3", I, I},
    TypeCase{"DO", I, I},            TypeCase{"DO:1", I, I},         TypeCase{"Counter", I, I},
    TypeCase{"SMFLOAT", R, I},       TypeCase{"SMINT", I, I},        TypeCase{"TH", I, I},
    TypeCase{"HTCmdData", R, R},     TypeCase{"HTCmdData:1", I, R},
    TypeCase{"HTCmdStr", T, T},      TypeCase{"HTCmdStr:1", I, I},
    TypeCase{"SendCmd", T, T},       TypeCase{"SendCmd:3", I, T},    TypeCase{"xSendCmdx", I, T},
    TypeCase{"PWM", T, T},           TypeCase{"PWM:1", I, I},
    // "AO" comes before "SendCmd": the first rule that applies decides.
    TypeCase{"SendCmdAO", R, R},
    TypeCase{"ZB301AO", R, R},       TypeCase{"ZBDO", I, I},         TypeCase{"ZB301DI", I, I},
    TypeCase{"", I, I},              TypeCase{"sendcmd", I, I}),
    [](const auto& param) {
      std::string name;
      for (const char c : std::string_view(param.param.header)) name += std::isalnum(c) ? c : '_';
      return name.empty() ? std::string("Empty") : name;
    });
// clang-format on

TEST_F(DriverTest, GetTypeOfANullHeaderIsInteger) {
  EXPECT_EQ(UDrvGetType(nullptr), UDRV_TYPE_INTEGER);
}

struct ValidationCase {
  const char* header;
  const char* x86Result;  // CE leaves every header as it is
};

class ValidHeaderTest : public DriverTest, public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(ValidHeaderTest, X86RewritesUnknownKeywordsToAi) {
  const ValidationCase& c = GetParam();
  HostChar buffer[64] = {};
  const HostString header = host(c.header);
  std::copy(header.begin(), header.end(), buffer);
  EXPECT_EQ(UDrvValidHeader(buffer), 0);
  EXPECT_EQ(narrow(buffer), perLine<std::string>(c.header, c.x86Result));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Headers, ValidHeaderTest, ::testing::Values(
    ValidationCase{"XY:5", "AI"},        ValidationCase{"TH:1", "TH:1"},
    ValidationCase{"DICounter", "DICounter"}, ValidationCase{"KPBUZZER", "KPBUZZER"},
    ValidationCase{"SendCmd:3", "SendCmd:3"}, ValidationCase{"dI", "AI"},
    ValidationCase{"ZB301DI", "AI"},     ValidationCase{"THX", "AI"},
    // Too short to hold "AI": left as they are rather than written past.
    ValidationCase{"", ""},              ValidationCase{"X", "X"}));
// clang-format on

TEST_F(DriverTest, ValidHeaderWritesOnlyInsideTheTextGiven) {
  // Exactly sized heap buffers, so that a write past them shows under ASan.
  for (const char* text : {"", "X", "XY", "QQ:1"}) {
    const HostString header = host(text);
    std::vector<HostChar> buffer(header.begin(), header.end());
    buffer.push_back(0);
    UDrvValidHeader(buffer.data());
    const std::string expected = std::string(text).size() >= 2 ? "AI" : text;
    EXPECT_EQ(narrow(buffer.data()), perLine<std::string>(text, expected)) << text;
  }
}

TEST_F(DriverTest, ValidHeaderAcceptsNull) {
  EXPECT_EQ(UDrvValidHeader(nullptr), 0);
}

TEST_F(DriverTest, X86ValidationSharesTheHeaderCopyWithTheFinishingCall) {
  state().stores.integers[0] = 41;
  state().stores.texts[0].text[0] = 'x';
  ASSERT_EQ(read("DI", {}).result, 1);  // sets the read header copy only
  state().stores.served[0] = true;
  HostString other = host("SendCmd");
  UDrvValidHeader(other.data());
  auto values = records(1);
  const CallResult done = finish(values);
  EXPECT_EQ(done.result, 1);
  EXPECT_EQ(values[0].type, perLine(UDRV_TYPE_INTEGER, UDRV_TYPE_TEXT));
}

TEST_F(DriverTest, UDrvValidAddressReadsNothing) {
  EXPECT_EQ(UDrvValidAddress(nullptr, nullptr), 0);
  EXPECT_TRUE(calls().empty());
}

struct SuffixCase {
  const char* header;
  Use use;
  int digit;
};

class SuffixTest : public DriverTest, public ::testing::WithParamInterface<SuffixCase> {};

TEST_P(SuffixTest, TakesTheDigitOfAFourCharacterHeader) {
  const SuffixCase& c = GetParam();
  if (c.use == Use::Read) {
    ASSERT_EQ(read(c.header, {}).result, 1);
  } else {
    ASSERT_EQ(write(c.header, "", integerValue(0)).result, 1);
  }
  const HostString header = host(c.header);
  EXPECT_EQ(suffixDigit(HostView(header), c.use), c.digit);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Headers, SuffixTest, ::testing::Values(
    SuffixCase{"AI:3", Use::Read, 3},  SuffixCase{"AI:0", Use::Read, 0},
    SuffixCase{"AI:4", Use::Read, 4},  SuffixCase{"AI:7", Use::Read, 0},
    SuffixCase{"AI:/", Use::Read, 0},  SuffixCase{"AI:10", Use::Read, 0},
    SuffixCase{"A:31", Use::Read, 0},  SuffixCase{"AIX3", Use::Read, 0},
    SuffixCase{"AO:4", Use::Write, 4}, SuffixCase{"AO:3", Use::Write, 0},
    SuffixCase{"AO:0", Use::Write, 0}, SuffixCase{"AO:9", Use::Write, 0}));
// clang-format on

TEST_F(DriverTest, TheKeywordIsTheHeaderUpToItsFirstColon) {
  ASSERT_EQ(read("SendCmd:3:x", {}).result, 1);
  EXPECT_EQ(state().readHeaderCopy().keyword(), "SendCmd");
  ASSERT_EQ(write("AO:4", "", realValue(0)).result, 1);
  EXPECT_EQ(state().writeHeaderCopy().keyword(), "AO");
}

TEST_F(DriverTest, ALongSuffixDoesNotMatterToTheCopy) {
  const std::string header = "SendCmd:" + std::string(60, '1');
  ASSERT_EQ(read(header, {}).result, 1);
  EXPECT_EQ(state().readHeaderCopy().keyword(), "SendCmd");
}

TEST_F(DriverTest, AKeywordLongerThanTheCopyIsRefused) {
  open();
  const std::size_t room = perLine<std::size_t>(19, 51);
  const std::string fits(room, 'D');
  EXPECT_EQ(read(fits + ":1", {"1:-1:8:0:0"}).result, 1);
  const std::string tooLong(room + 1, 'D');
  const CallResult refused = read(tooLong + ":1", {"1:-1:8:0:0"});
  EXPECT_EQ(refused.result, 0);
  EXPECT_EQ(refused.status, UDRV_STATUS_HEADER_TOO_LONG);
  EXPECT_EQ(state().readHeaderCopy().keyword(), fits);  // what fits, terminated
  const CallResult writeRefused = write(tooLong, "1:-1", integerValue(1));
  EXPECT_EQ(writeRefused.result, 0);
  EXPECT_EQ(writeRefused.status, UDRV_STATUS_HEADER_TOO_LONG);
  EXPECT_TRUE(calls().empty());
}

TEST_F(DriverTest, CeKeepsSeparateHeaderCopiesX86SharesOne) {
  open();
  state().stores.integers[0] = 5;
  state().stores.reals[0] = 2.5f;
  ASSERT_EQ(read("DI", {}).result, 1);
  state().stores.served[0] = true;
  ASSERT_EQ(write("AO", "2:-1:0:4:1", realValue(1.0)).result, 1);
  auto values = records(1);
  ASSERT_EQ(finish(values).result, 1);
  ASSERT_EQ(values[0].type, perLine(UDRV_TYPE_INTEGER, UDRV_TYPE_REAL));
  if constexpr (kCe) {
    EXPECT_EQ(values[0].value.integer, 5);
  } else {
    EXPECT_EQ(values[0].value.real, 2.5);
  }
}

}  // namespace
}  // namespace varn::driver::test
