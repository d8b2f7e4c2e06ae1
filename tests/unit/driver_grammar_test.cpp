// Address grammar: fields, number parsing, carry-over between the tags of a
// read group, and the route decision.
#include "driver_test_support.h"
#include "group_loop.h"
#include "tag_grammar.h"

namespace varn::driver::test {
namespace {

// The first field is read twice: as hex for moduleAddress and as decimal for selector. For
// example, "1A" gives 0x1A and 1, because decimal parsing stops at 'A'.
struct ExpectedFields {
  int16_t moduleAddress;
  int16_t selector;  // CE only; the x86 build leaves it 0
  int16_t slot;
  int16_t inputCount;
  int16_t outputCount;
  int16_t channel;
  std::string requestText;
  // Stored in 8 bits, so "300" becomes 300 − 256 = 44, as in RequestAndStart.
  uint8_t startIndex;
};

struct AddressCase {
  const char* name;
  const char* address;
  Use use;
  ExpectedFields expected;
};

class AddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressTest, ParsesTheFields) {
  const AddressCase& c = GetParam();
  Fields fields;
  // host() turns the literal into the driver's host string form before parsing, with the build
  // line passed along.
  ASSERT_TRUE(parseAddress(host(c.address), fields, c.use, kBuild.line));
  const ExpectedFields& e = c.expected;
  EXPECT_EQ(fields.moduleAddress, e.moduleAddress);
  // Only a CE build fills selector, so on x86 it is expected to be 0 whatever the row says.
  EXPECT_EQ(fields.selector, kCe ? e.selector : 0);
  EXPECT_EQ(fields.slot, e.slot);
  EXPECT_EQ(fields.inputCount, e.inputCount);
  EXPECT_EQ(fields.outputCount, e.outputCount);
  EXPECT_EQ(fields.channel, e.channel);
  EXPECT_EQ(std::string(fields.requestText.data()), e.requestText);
  EXPECT_EQ(fields.startIndex, e.startIndex);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Addresses, AddressTest, ::testing::Values(
    AddressCase{"AllFive",        "1A:-1:8:0:4",     Use::Read, {0x1A, 1, -1, 8, 0, 4, "", 0}},
    AddressCase{"EmptyFieldsSkipped", "1::2",         Use::Read, {1, 1, 2, 0, 0, 0, "", 0}},
    AddressCase{"OnlyColons",     ":::",             Use::Read, {0, 0, 0, 0, 0, 0, "", 0}},
    AddressCase{"HexAndDecimal",  "10",              Use::Read, {0x10, 10, 0, 0, 0, 0, "", 0}},
    AddressCase{"HexLow16Bits",   "1FFFF",           Use::Read, {-1, 1, 0, 0, 0, 0, "", 0}},
    AddressCase{"SignedHex",      "-1:+2",           Use::Read, {-1, -1, 2, 0, 0, 0, "", 0}},
    AddressCase{"NoPrefix0x",     "0x1A",            Use::Read, {0, 0, 0, 0, 0, 0, "", 0}},
    AddressCase{"StopsAtNonDigit", "12G:3x:4.5",     Use::Read, {0x12, 12, 3, 4, 0, 0, "", 0}},
    AddressCase{"NoDigitsGiveZero", "-:+:Z",         Use::Read, {0, 0, 0, 0, 0, 0, "", 0}},
    AddressCase{"DecimalLow16Bits", "0:99999",       Use::Read, {0, 0, -31073, 0, 0, 0, "", 0}},
    AddressCase{"HugeDigitString", "0:0:123456789012345678901234567890", Use::Read,
                {0, 0, 0, 2770, 0, 0, "", 0}},  // the number modulo 2^16
    AddressCase{"BlankIsNotADigit", "1: -1",         Use::Read, {1, 1, 0, 0, 0, 0, "", 0}},
    AddressCase{"RequestAndStart", "1:2:3:4:5:05_02_80_01_00:300", Use::Read,
                {1, 1, 2, 3, 4, 5, "05_02_80_01_00", 44}},
    AddressCase{"EighthFieldIgnored", "1:2:3:4:5:R:7:9", Use::Read, {1, 1, 2, 3, 4, 5, "R", 7}},
    AddressCase{"WriteStopsAtField5", "1:2:3:4:5:R:7", Use::Write, {1, 1, 2, 3, 4, 5, "", 0}}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

TEST(AddressLength, FortyNineCharactersFitFiftyDoNot) {
  // Field 3 onward is 45 zeros, so the first two fields give 4 characters and the total is 49.
  Fields fields;
  // 42 is a marker value: it shows whether the parse wrote slot, which it does for the
  // 49-character address and must not do for the 50-character one.
  fields.slot = 42;
  const std::string fits = "1:2:" + std::string(45, '0');
  ASSERT_EQ(fits.size(), 49u);
  EXPECT_TRUE(parseAddress(host(fits), fields, Use::Read, kBuild.line));
  EXPECT_EQ(fields.slot, 2);
  fields.slot = 42;
  EXPECT_FALSE(parseAddress(host(fits + "0"), fields, Use::Read, kBuild.line));
  EXPECT_EQ(fields.slot, 42);  // a refused address changes nothing
}

// The same Fields object is parsed twice. Fields 3 to 7 are absent from "5::7" and keep the values
// from the first address, while field 2 is empty and so keeps 1 as well.
TEST(AddressFields, AbsentFieldsKeepTheirValues) {
  Fields fields;
  ASSERT_TRUE(parseAddress(host("1:-1:8:4:3:REQ:9"), fields, Use::Read, kBuild.line));
  ASSERT_TRUE(parseAddress(host("5::7"), fields, Use::Read, kBuild.line));
  EXPECT_EQ(fields.moduleAddress, 5);
  EXPECT_EQ(fields.slot, 7);
  EXPECT_EQ(fields.inputCount, 8);
  EXPECT_EQ(fields.outputCount, 4);
  EXPECT_EQ(fields.channel, 3);
  EXPECT_EQ(std::string(fields.requestText.data()), "REQ");
  EXPECT_EQ(fields.startIndex, 9);
}

// Only the decimal right after the first colon counts. A missing colon or a non-digit gives 0, and
// in "SendCmd:-2:5" the second colon ends the number at -2.
TEST(HeaderSlot, IsTheDecimalAfterTheFirstColon) {
  EXPECT_EQ(headerSlot(HostView(host("SendCmd:3"))), 3);
  EXPECT_EQ(headerSlot(HostView(host("SendCmd"))), 0);
  EXPECT_EQ(headerSlot(HostView(host("SendCmd:-2:5"))), -2);
  EXPECT_EQ(headerSlot(HostView(host("SendCmd:x"))), 0);
}

// "5" gives only field 1, so the second tag keeps slot -1 and count 8 from the first and only its
// module changes from 1 to 5. CE reads through qor_ReadDIO and x86 through qor_ReadDO.
TEST_F(DriverTest, ReadTagsCarryAbsentFieldsOverFromThePreviousTag) {
  open();
  ASSERT_EQ(read("DO", {"1:-1:8:0:0", "5"}).result, 1);
  const std::vector<std::string> expected = perLine<std::vector<std::string>>(
      {"qor_ReadDIO(9, 4097, 8, 0, &, &)", "qor_ReadDIO(9, 4101, 8, 0, &, &)"},
      {"qor_ReadDO(9, 4097, 0, &)", "qor_ReadDO(9, 4101, 0, &)"});
  EXPECT_EQ(calls(), expected);
}

// The first call leaves slot -1 behind. If it carried into the second call, "TH" would go remote
// instead of being sent over the UART with module 1A in the command.
TEST_F(DriverTest, EveryReadCallStartsFromZeroFields) {
  open();
  ASSERT_EQ(read("DI", {"3:-1:8:0:0"}).result, 1);
  recorder().clearCalls();
  // Field 2 is absent: slot 0, the on-board branch, where "TH" is served.
  recorder().script("uart_SendCmd", text(">C+21.0000"));
  ASSERT_EQ(read("TH", {"1A"}).result, 1);
  EXPECT_EQ(calls({"uart_SendCmd"}), std::vector<std::string>{"uart_SendCmd(9, \"#1AC0TC\", &)"});
}

// The read before this write leaves counts 8 and 4 and channel 3. The write of "5" gets module 5
// with every other field 0, so channel 0 is written. Slots are off, so the write goes remote
// through qor_WriteDOBit.
TEST_F(DriverTest, AWriteStartsFromZeroFields) {
  open({}, /*slots=*/false);
  ASSERT_EQ(read("DO", {"1:-1:8:4:3"}).result, 1);
  recorder().clearCalls();
  ASSERT_EQ(write("DO", "5", integerValue(1)).result, 1);
  EXPECT_EQ(calls(), std::vector<std::string>{"qor_WriteDOBit(9, 4101, 0, 0, 1)"});
}

struct RouteCase {
  const char* name;
  const char* header;
  const char* address;
  Use use;
  bool slots;
  bool onBoard;
};

class RouteTest : public DriverTest, public ::testing::WithParamInterface<RouteCase> {};

// The last argument is true when the controller has no slots. As the rows show, a negative slot,
// no slots, BRG as the whole header and the KP headers give Remote. ZB at slot -1 gives OnBoard
// for a read and ZB-DO gives OnBoard for a write, each only when slots are present.
TEST_P(RouteTest, DecidesTheBranch) {
  const RouteCase& c = GetParam();
  Fields fields;
  ASSERT_TRUE(parseAddress(host(c.address), fields, c.use, kBuild.line));
  EXPECT_EQ(branchOf(c.header, c.use, fields.slot, !c.slots),
            c.onBoard ? Branch::OnBoard : Branch::Remote);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Routes, RouteTest, ::testing::Values(
    RouteCase{"SlotZero",          "KPX", "1:0",  Use::Read,  true,  true},
    RouteCase{"SlotTwo",           "KPX", "1:2",  Use::Read,  true,  true},
    RouteCase{"NoSlots",           "KPX", "1:2",  Use::Read,  false, false},
    RouteCase{"NegativeSlot",      "KPX", "1:-1", Use::Read,  true,  false},
    RouteCase{"BrgForcedRemote",   "BRG", "1:2",  Use::Read,  true,  false},
    RouteCase{"BrgSuffixNotForced", "BRGX", "1:2", Use::Read, true,  true},
    RouteCase{"KpBacklight",       "KPBACKLIGHT", "1:2", Use::Write, true, false},
    RouteCase{"KpLed",             "KPLED", "1:2", Use::Read, true,  false},
    RouteCase{"KpBuzzer",          "KPBUZZER", "1:3", Use::Read, true, false},
    RouteCase{"ZbReadSlot1",       "ZB",  "1:-1", Use::Read,  true,  true},
    RouteCase{"ZbWriteNotForced",  "ZB",  "1:-1", Use::Write, true,  false},
    RouteCase{"ZbDashDoWrite",     "ZB-DO", "1:-1", Use::Write, true, true},
    RouteCase{"ZbDashDoReadNotForced", "ZB-DO", "1:-1", Use::Read, true, false},
    RouteCase{"ZbWithoutSlots",    "ZB",  "1:-1", Use::Read,  false, false}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

}  // namespace
}  // namespace varn::driver::test
