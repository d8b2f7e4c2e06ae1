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
  open();
  // A text at position 0 from one group, then an integer from the next.
  recorder().script("uart_SendCmd", text("x"));
  ASSERT_EQ(read("SendCmd", {"$01M"}).result, 1);
  recorder().script("qor_ReadDI", words({0x1}));
  ASSERT_EQ(read("DI", {"1:-1:8:0:0"}).result, 1);
  HostString other = host("SendCmd");
  UDrvValidHeader(other.data());
  auto values = records(1);
  const CallResult done = finish(values);
  EXPECT_EQ(done.result, 1);
  ASSERT_EQ(values[0].type, perLine(UDRV_TYPE_INTEGER, UDRV_TYPE_TEXT));
  if constexpr (kCe) {
    EXPECT_EQ(values[0].value.integer, 1);
  } else {
    EXPECT_EQ(narrow(values[0].value.text), "x");
  }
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

// The copy's keyword picks the family of the start calls and the delivery of
// the finishing call; the CE build matches every delivery keyword exactly.
TEST_F(DriverTest, TheKeywordIsTheHeaderUpToItsFirstColon) {
  open();
  recorder().script("uart_SendCmd", text("!01OK"));
  ASSERT_EQ(read("SendCmd:3:x", {"$01M"}).result, 1);
  EXPECT_EQ(calls({"uart_SendCmd"}).size(), 1u);
  EXPECT_EQ(deliveredTexts(1), std::vector<std::optional<std::string>>{"!01OK"});
  recorder().script("qor_ReadDI", words({0x1}));
  ASSERT_EQ(read("DI:5:x", {"1:-1:8:0:0"}).result, 1);
  EXPECT_EQ(deliveredNumbers(1), Numbers{1});
  recorder().clearCalls();
  ASSERT_EQ(write("AO:4", "2:-1:0:4:0", realValue(-3.0)).result, 1);
  EXPECT_EQ(calls(), std::vector<std::string>{"qor_WriteAO(9, 4098, 0, 4, -3)"});
}

TEST_F(DriverTest, ALongSuffixDoesNotMatterToTheCopy) {
  open();
  const std::string header = "SendCmd:" + std::string(60, '1');
  const CallResult call = read(header, {});
  EXPECT_EQ(call.result, 1);
  EXPECT_EQ(call.status, 0);
  // The text delivery, with nothing served.
  auto values = records(1);
  EXPECT_EQ(finish(values).status, UDRV_STATUS_VALUES_UNSERVED);
  recorder().script("qor_ReadDI", words({0x1}));
  ASSERT_EQ(read("DI:" + std::string(60, '1'), {"1:-1:8:0:0"}).result, 1);
  EXPECT_EQ(calls(), std::vector<std::string>{"qor_ReadDI(9, 4097, 8, &)"});
  EXPECT_EQ(deliveredNumbers(1), Numbers{1});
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
  // The copy keeps what fits: the x86 build finds "SendCmd" in it and
  // delivers texts; the CE build, which compares exactly, finds no delivery.
  // Neither delivers by the header before ("SMINT").
  ASSERT_EQ(read("SMINT", {}).result, 1);
  const std::string textKeyword = "SendCmd" + std::string(room - 7 + 1, 'D');
  EXPECT_EQ(read(textKeyword, {}).status, UDRV_STATUS_HEADER_TOO_LONG);
  auto values = records(1);
  const CallResult done = finish(values);
  EXPECT_EQ(done.result, perLine(1, 0));
  EXPECT_EQ(done.status, perLine<int32_t>(0, UDRV_STATUS_VALUES_UNSERVED));
  EXPECT_EQ(values[0].type, untouchedType());
  const CallResult writeRefused = write(tooLong, "1:-1", integerValue(1));
  EXPECT_EQ(writeRefused.result, 0);
  EXPECT_EQ(writeRefused.status, UDRV_STATUS_HEADER_TOO_LONG);
  EXPECT_TRUE(calls().empty());
}

TEST_F(DriverTest, CeKeepsSeparateHeaderCopiesX86SharesOne) {
  open();
  // A real at position 0 from one group, then an integer from the next.
  markReals(2.5f, 1);
  markIntegers(5, 1);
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
