// What reaches the host as good: the reply shapes of the families that read
// module replies themselves ("TH", "BRG"), with the checksum off and on; the
// positions a group did not serve; written values by their record type; the
// slot selection of "SendCmd".
#include <cmath>
#include <cstdio>
#include <tuple>

#include "driver_test_support.h"
#include "qor_errors.h"

namespace varn::driver::test {
namespace {

// The line's checksum digits of a reply text, as a module appends them.
std::string withChecksum(const std::string& body) {
  // Every byte is added as unsigned, so characters above 0x7F count as 128 to 255 and not as
  // negative numbers; "AB" sums to 0x41 + 0x42 = 0x83 and comes back as "AB83", and an empty body
  // gives "00".
  unsigned sum = 0;
  for (const char c : body) sum += static_cast<unsigned char>(c);
  char digits[3];
  // Masking to the low byte keeps the text at two hex digits, so the three-byte buffer always
  // holds them and the terminator.
  std::snprintf(digits, sizeof digits, "%02X", sum & 0xFFu);
  return body + digits;
}

// One scripted module reply for a single-tag group, and the outcome the host must see for it.
struct ReplyCase {
  const char* name;
  const char* address;
  std::string body;  // the module's reply without checksum digits
  // Any other status is what the starting read call must report, and the value is then not looked
  // at.
  int32_t status;    // 0: the value below is delivered
  double value;
};

// Runs one single-tag group against a scripted reply; the checksum setting
// is the second parameter.
class ReplyShapeTest : public DriverTest,
                       public ::testing::WithParamInterface<std::tuple<ReplyCase, bool>> {
 protected:
  // Each parameter row opens its own driver, so the checksum setting is fixed before the first
  // group runs.
  void SetUp() override {
    DriverTest::SetUp();
    open(OpenSettings{}.checksum(checksumOn() ? '1' : '0'));
  }
  static bool checksumOn() { return std::get<1>(GetParam()); }
  static const ReplyCase& replyCase() { return std::get<0>(GetParam()); }

  // The group's outcome and the record of its one tag.
  void expectOutcome(const char* header, int32_t storeType) {
    const ReplyCase& c = replyCase();
    // With the checksum on, the digits are appended to the same body, so each row must parse the
    // same way in both settings once the driver has checked and removed them.
    recorder().script("uart_SendCmd", text(checksumOn() ? withChecksum(c.body) : c.body));
    const CallResult start = read(header, {c.address});
    // The record exists before the finishing call so that a position the group did not serve can
    // be seen by its untouched type.
    auto values = records(1);
    const CallResult delivered = finish(values);
    if (c.status == 0) {
      ASSERT_EQ(start.result, 1) << std::hex << start.status;
      ASSERT_EQ(delivered.result, 1) << std::hex << delivered.status;
      ASSERT_EQ(values[0].type, storeType);
      // Real values are compared at float precision, so a reply such as "+23.123456789" only has
      // to agree to about seven significant digits.
      if (storeType == UDRV_TYPE_REAL) {
        EXPECT_FLOAT_EQ(static_cast<float>(values[0].value.real), static_cast<float>(c.value));
      } else {
        EXPECT_EQ(values[0].value.integer, static_cast<int32_t>(c.value));
      }
      return;
    }
    // A bad or rejected reply fails at the start call, which returns 0 with the row's status;
    // finish then reports the position unserved.
    EXPECT_EQ(start.result, 0);
    EXPECT_EQ(start.status, c.status) << std::hex << start.status;
    // No value, and the finishing call says so.
    EXPECT_EQ(delivered.status, UDRV_STATUS_VALUES_UNSERVED);
    EXPECT_EQ(values[0].type, untouchedType());
  }
};

// Names each instance from its row and its checksum flag: "NegativeCelsius" with the flag on
// becomes "NegativeCelsiusChecksumOn". Row names are unique within a suite, so the pairs are too.
std::string replyCaseName(const ::testing::TestParamInfo<std::tuple<ReplyCase, bool>>& row) {
  return std::string(std::get<0>(row.param).name) +
         (std::get<1>(row.param) ? "ChecksumOn" : "ChecksumOff");
}

class ThReplyShapeTest : public ReplyShapeTest {};

TEST_P(ThReplyShapeTest, DeliversTheNumberAtIndex2) {
  expectOutcome("TH", UDRV_TYPE_REAL);
  // Stops after a fatal assertion in expectOutcome, so a failed delivery is not reported a second
  // time as a wrong command.
  if (HasFatalFailure()) return;
  const ReplyCase& c = replyCase();
  // The text after "1A:" picks the command: "1A:0" gives "0" and "#1AC0TC", "1A:1" gives
  // "#1AC0TF", and anything else, such as "1A:2", gives "#1AC0H".
  const std::string measurement = std::string(c.address).substr(3);
  const std::string command = measurement == "0"   ? "#1AC0TC"
                              : measurement == "1" ? "#1AC0TF"
                                                   : "#1AC0H";
  // Exactly one send with the built command is expected whatever the reply was, so an unreadable
  // or rejected reply is not sent again.
  EXPECT_EQ(calls(), std::vector<std::string>{"uart_SendCmd(9, \"" + command + "\", &)"});
}

// The value is the decimal number that starts at index 2, whatever the first
// two characters are, read as far as it goes; a reply without one there has
// no value.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Th, ThReplyShapeTest, ::testing::Combine(::testing::Values(
    ReplyCase{"NegativeCelsius", "1A:0", ">C-9.9500", 0, -9.95},
    ReplyCase{"Fahrenheit", "1A:1", ">F+74.3000", 0, 74.3},
    ReplyCase{"Humidity", "1A:2", ">H+1.9900", 0, 1.99},
    ReplyCase{"UnsignedTwoDecimals", "1A:1", ">F23.50", 0, 23.5},
    ReplyCase{"NegativeTwoDecimals", "1A:0", ">C-9.95", 0, -9.95},
    ReplyCase{"NoDecimals", "1A:0", ">C23", 0, 23.0},
    ReplyCase{"PointWithoutDecimals", "1A:0", ">C+23.", 0, 23.0},
    ReplyCase{"PointFirst", "1A:0", ">C.5", 0, 0.5},
    ReplyCase{"ManyDecimals", "1A:0", ">C+23.123456789", 0, 23.123456789},
    ReplyCase{"AnyFirstTwoCharacters", "1A:0", "!x23.50", 0, 23.5},
    ReplyCase{"OtherQuantityLetter", "1A:0", ">H+45.0000", 0, 45.0},
    ReplyCase{"TextAfterTheValue", "1A:0", ">C+23.5000X", 0, 23.5},
    ReplyCase{"BlankEndsTheValue", "1A:2", ">H45.5 %", 0, 45.5},
    ReplyCase{"SecondPointEndsTheValue", "1A:0", ">C1.2.3", 0, 1.2},
    ReplyCase{"NoExponent", "1A:0", ">C+2.35E+01", 0, 2.35},
    ReplyCase{"Garbage", "1A:0", "x7#kq0-Lm2", QOR_ERR_BAD_REPLY, 0},
    ReplyCase{"NoDigitAtIndex2", "1A:0", ">CX23.5", QOR_ERR_BAD_REPLY, 0},
    ReplyCase{"BlankAtIndex2", "1A:0", ">C 23.5", QOR_ERR_BAD_REPLY, 0},
    ReplyCase{"SignOnly", "1A:0", ">C+", QOR_ERR_BAD_REPLY, 0},
    ReplyCase{"SignThenLetter", "1A:0", ">C-x", QOR_ERR_BAD_REPLY, 0},
    ReplyCase{"TwoSigns", "1A:0", ">C+-5", QOR_ERR_BAD_REPLY, 0},
    ReplyCase{"PointOnly", "1A:0", ">C.", QOR_ERR_BAD_REPLY, 0},
    ReplyCase{"Infinity", "1A:0", ">Cinf", QOR_ERR_BAD_REPLY, 0},
    ReplyCase{"PastTheRangeOfADouble", "1A:0", ">C" + std::string(310, '9'), QOR_ERR_BAD_REPLY, 0},
    ReplyCase{"LeadAndLetterOnly", "1A:0", ">C", QOR_ERR_BAD_REPLY, 0},
    ReplyCase{"Empty", "1A:0", "", QOR_ERR_BAD_REPLY, 0},
    ReplyCase{"Rejected", "1A:0", "?1A", QOR_ERR_REJECTED, 0},
    ReplyCase{"RejectedWithDigits", "1A:0", "?06", QOR_ERR_REJECTED, 0},
    ReplyCase{"RejectedWithANumber", "1A:0", "?0623.5", QOR_ERR_REJECTED, 0}),
    ::testing::Bool()), replyCaseName);
// clang-format on

class GatewayReplyShapeTest : public ReplyShapeTest {};

// Every gateway row reads the same address and so sends the same command; only the reply's shape
// decides the outcome, which is delivered as an integer.
TEST_P(GatewayReplyShapeTest, DeliversOnlyAReplyOfTheGatewaysShape) {
  expectOutcome("BRG", UDRV_TYPE_INTEGER);
  if (HasFatalFailure()) return;
  EXPECT_EQ(calls(), std::vector<std::string>{"uart_SendCmd(9, \"@01DC0A00\", &)"});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Brg, GatewayReplyShapeTest, ::testing::Combine(::testing::Values(
    ReplyCase{"RegisterByte", "01:0:5:0:0", "!013F", 0, 0x3F},
    ReplyCase{"LowerCaseHex", "01:0:5:0:0", "!01a0", 0, 0xA0},
    ReplyCase{"Garbage", "01:0:5:0:0", "Zq81;mmd0", QOR_ERR_BAD_REPLY, 0},
    ReplyCase{"CutAfterTheAddress", "01:0:5:0:0", "!01", QOR_ERR_BAD_REPLY, 0},
    ReplyCase{"CutInTheByte", "01:0:5:0:0", "!013", QOR_ERR_BAD_REPLY, 0},
    ReplyCase{"NotHex", "01:0:5:0:0", "!013G", QOR_ERR_BAD_REPLY, 0},
    ReplyCase{"TooLong", "01:0:5:0:0", "!013F3F", QOR_ERR_BAD_REPLY, 0},
    ReplyCase{"OtherModule", "01:0:5:0:0", "!023F", QOR_ERR_BAD_REPLY, 0},
    ReplyCase{"WrongLead", "01:0:5:0:0", ">013F", QOR_ERR_BAD_REPLY, 0},
    ReplyCase{"Rejected", "01:0:5:0:0", "?01", QOR_ERR_REJECTED, 0}),
    ::testing::Bool()), replyCaseName);
// clang-format on

class ReplyChecksumTest : public DriverTest {
 protected:
  // The checksum is on for every test of this fixture, the gateway write further down included.
  void SetUp() override {
    DriverTest::SetUp();
    open(OpenSettings{}.checksum('1'));
  }
};

TEST_F(ReplyChecksumTest, DigitsThatDoNotMatchGiveNoValue) {
  // Each reply is expected to fail the checksum before its shape is looked at: the first two end
  // in characters that must not match their sum, and "!" and "" are too short to carry two digits
  // at all.
  for (const char* reply : {">C+23.5000E2", ">C+23.5000", "!", ""}) {
    SCOPED_TRACE(reply);
    // Each read consumes one scripted reply, so every pass scripts its own.
    recorder().script("uart_SendCmd", text(reply));
    const CallResult call = read("TH", {"1A:0"});
    EXPECT_EQ(call.result, 0);
    EXPECT_EQ(call.status, QOR_ERR_CHECKSUM);
  }
}

TEST_F(ReplyChecksumTest, ACarriageReturnLeftByTheTransportComesOffFirst) {
  // The carriage return follows the digits; unless it is removed first, the last two characters
  // would include it and the checksum would not match.
  recorder().script("uart_SendCmd", text(withChecksum(">C+23.5000") + "\r"));
  ASSERT_EQ(read("TH", {"1A:0"}).result, 1);
  auto values = records(1);
  ASSERT_EQ(finish(values).result, 1);
  EXPECT_FLOAT_EQ(static_cast<float>(values[0].value.real), 23.5f);
}

TEST_F(ReplyChecksumTest, RawCommandRepliesAreDeliveredWhole) {
  // "SendCmd" hands the user the line as the module sent it, digits included.
  const std::string line = withChecksum("!01000000A5");
  recorder().script("uart_SendCmd", text(line));
  ASSERT_EQ(read("SendCmd", {"$01DI"}).result, 1);
  auto values = records(1);
  ASSERT_EQ(finish(values).result, 1);
  // The delivered text is narrowed back from the host's characters and must equal the whole line,
  // its two checksum digits included.
  EXPECT_EQ(narrow(values[0].value.text), line);
}

// ---- positions a group does not serve ----

class UnservedTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // Default settings, so the checksum is off for these groups.
    open();
  }

  // A first group leaves values at positions 0 to 3 of the integer and real stores.
  void fillStores() {
    // 0xF sets four bits, so each of the four DI positions gets a value; the three empty addresses
    // belong to the run that field 3 (4) of the first address opens.
    recorder().script("qor_ReadDI", words({0xF}));
    ASSERT_EQ(read("DI", {"1:-1:4:0:0", "", "", ""}).result, 1);
    // Four reals of 7 fill positions 0 to 3 of the real store the same way.
    recorder().script("qor_ReadAIAll", reals({7.f, 7.f, 7.f, 7.f}));
    ASSERT_EQ(read("AI", {"2:-1:4:0:0", "", "", ""}).result, 1);
    // The setup's reads are forgotten, so later call checks see only the group under test.
    recorder().clearCalls();
  }
};

struct UnservedCase {
  const char* name;
  const char* header;
  std::vector<std::string_view> addresses;
  // Queued on the one operation below; each reply answers one call, in this order.
  std::vector<Response> replies;  // for the header's operation, in order
  const char* operation;
  // One entry per record handed to finish; true marks a position this group is expected to fill.
  // It may be longer than the address list, as in PastTheGroup.
  std::vector<bool> served;
};

class UnservedPositionsTest : public UnservedTest,
                              public ::testing::WithParamInterface<UnservedCase> {};

TEST_P(UnservedPositionsTest, AreNotDeliveredFromEarlierGroups) {
  const UnservedCase& c = GetParam();
  fillStores();
  // A later reply answers a later call, so the timeout in AfterAFailedStart reaches the second
  // tag's read.
  for (const Response& reply : c.replies) recorder().script(c.operation, reply);
  // The gateway header gets "3" as the extra argument, which GatewayFilteredByStation relies on to
  // serve only the tag whose field 5 is 3.
  read(c.header, c.addresses, c.header == std::string_view("BRG") ? "3" : "");
  // Sized by the expected pattern, not by the addresses, so positions past the group are checked
  // too.
  auto values = records(c.served.size());
  const CallResult delivered = finish(values);
  // One unserved position is enough for finish to return 0, even when others were delivered.
  EXPECT_EQ(delivered.result, 0);
  EXPECT_EQ(delivered.status, UDRV_STATUS_VALUES_UNSERVED);
  for (std::size_t i = 0; i < c.served.size(); ++i) {
    SCOPED_TRACE(i);
    if (c.served[i]) {
      // A served position only needs some type written; its value is not checked here.
      EXPECT_NE(values[i].type, untouchedType());
    } else {
      // The stores still hold the first group's values at these positions, so an untouched record
      // shows that none of them was copied out.
      EXPECT_EQ(values[i].type, untouchedType()) << "an earlier group's value delivered";
    }
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Groups, UnservedPositionsTest, ::testing::Values(
    // The module's reply carries two channels; the run asks for four.
    UnservedCase{"AiChannelsNotInTheReply", "AI", {"2:-1:4:0:0", "", "", ""},
        {reals({1.f, 2.f})}, "qor_ReadAIAll", {true, true, false, false}},
    UnservedCase{"AiChannelPastTheArray", "AI", {"2:-1:4:0:14", ""},
        {reals(std::vector<float>(15, 1.f))}, "qor_ReadAIAll", {true, false}},
    UnservedCase{"AiFieldThreeZero", "AI", {"2:-1:0:0:0", "2:-1:4:0:1"},
        {reals({1.f, 2.f}), reals({1.f, 2.f})}, "qor_ReadAIAll", {false, true}},
    UnservedCase{"DiFieldThreeNegative", "DI", {"1:-1:-1:0:0"},
        {words({1})}, "qor_ReadDI", {false}},
    UnservedCase{"EmptyAddressNoRunCovers", "DO", {"1:-1:0:8:0", ""},
        {words({1})}, "qor_ReadDO", {true, false}},
    // Station 3 serves only the tags whose field 5 is 3.
    UnservedCase{"GatewayFilteredByStation", "BRG", {"01:0:5:0:3", "01:0:5:0:4"},
        {text("!013F")}, "uart_SendCmd", {true, false}},
    // The start fails at the second tag; the first keeps its value.
    UnservedCase{"AfterAFailedStart", "DI", {"1:-1:8:0:0", "1:-1:8:0:1", "1:-1:8:0:2"},
        {words({1}), failure(QOR_ERR_TIMEOUT)}, "qor_ReadDI", {true, false, false}},
    // More records than the group had tags.
    UnservedCase{"PastTheGroup", "Counter", {"5:-1:0:0:1"},
        {words({3})}, "qor_ReadCNT", {true, false}}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

TEST_F(UnservedTest, ReadBackHeadersStillDeliverTheStores) {
  fillStores();
  auto values = records(2);
  ASSERT_EQ(read("SMINT", {"0", "0"}).result, 1);
  const CallResult delivered = finish(values);
  // Only the CE build has a delivery rule for "SMINT"; the x86 build reports that none applies,
  // and the values are then not checked.
  if (!kCe) {
    EXPECT_EQ(delivered.status, UDRV_STATUS_NO_DELIVERY_RULE);
    return;
  }
  ASSERT_EQ(delivered.result, 1);
  // Both are 1, the set bits of 0xF that fillStores left at integer positions 0 and 1.
  EXPECT_EQ(values[0].value.integer, 1);
  EXPECT_EQ(values[1].value.integer, 1);
}

TEST_F(UnservedTest, TagsWithoutIoDeliverNothing) {
  fillStores();
  // A "QLINK" tag whose field 1 is not negative gets no I/O: no value to deliver.
  ASSERT_EQ(read("QLINK", {"1:0:0:0:0"}).result, 1);
  auto values = records(1);
  // The group started without error, yet finish still reports the position as unserved.
  EXPECT_EQ(finish(values).status, UDRV_STATUS_VALUES_UNSERVED);
  EXPECT_EQ(values[0].type, untouchedType());
}

// ---- written values ----

struct WrittenCase {
  const char* name;
  const char* header;
  const char* address;
  Value value;
  // No call is expected when the value is refused before any of the three write operations runs.
  std::vector<std::string> calls;  // empty: nothing is sent
  int32_t status;
};

// The text is copied into the record's fixed buffer with host-character conversion; Value{}
// zero-fills everything else.
Value textValue(std::string_view written) {
  Value value{};
  value.type = UDRV_TYPE_TEXT;
  copyBounded(written, value.value.text, std::size(value.value.text), toHostChar);
  return value;
}

// The type need not match the contents: a non-zero integer goes into the integer member, otherwise
// the real is stored, so untypedValue(0, 1.5, 0) carries 1.5 and untypedValue(0, 0, 1) carries 1.
Value untypedValue(int32_t type, double real, int32_t integer) {
  Value value{};
  value.type = type;
  if (integer != 0) {
    value.value.integer = integer;
  } else {
    value.value.real = real;
  }
  return value;
}

class WrittenValueTest : public DriverTest, public ::testing::WithParamInterface<WrittenCase> {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    open();
    // Gateway writes need a reply; this default answers every uart_SendCmd a BRG row makes.
    recorder().setDefault("uart_SendCmd", text("!0100"));
  }
};

TEST_P(WrittenValueTest, IsReadByTheRecordsType) {
  const WrittenCase& c = GetParam();
  const CallResult call = write(c.header, c.address, c.value);
  EXPECT_EQ(call.status, c.status) << std::hex << call.status;
  // The call succeeds exactly when the row expects status 0.
  EXPECT_EQ(call.result, c.status == 0 ? 1 : 0);
  // Only the three write operations are compared, so any other call the driver makes does not
  // affect these rows.
  EXPECT_EQ(calls({"qor_WriteAO", "qor_WriteDOBit", "uart_SendCmd"}), c.calls);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Writes, WrittenValueTest, ::testing::Values(
    WrittenCase{"AoInteger", "AO", "2:-1:0:4:1", integerValue(5), {"qor_WriteAO(9, 4098, 1, 4, 5)"}, 0},
    WrittenCase{"AoReal", "AO", "2:-1:0:4:1", realValue(2.5), {"qor_WriteAO(9, 4098, 1, 4, 2.5)"}, 0},
    WrittenCase{"AoText", "AO", "2:-1:0:4:1", textValue("-7.25"), {"qor_WriteAO(9, 4098, 1, 4, -7.25)"}, 0},
    WrittenCase{"AoTypeNotSet", "AO", "2:-1:0:4:1", untypedValue(0, 1.5, 0), {"qor_WriteAO(9, 4098, 1, 4, 1.5)"}, 0},
    WrittenCase{"AoTextNotANumber", "AO", "2:-1:0:4:1", textValue("7.2x"), {}, UDRV_STATUS_BAD_VALUE},
    WrittenCase{"AoTextEmpty", "AO", "2:-1:0:4:1", textValue(""), {}, UDRV_STATUS_BAD_VALUE},
    WrittenCase{"AoNaN", "AO", "2:-1:0:4:1", realValue(std::nan("")), {}, UDRV_STATUS_BAD_VALUE},
    WrittenCase{"AoUnknownType", "AO", "2:-1:0:4:1", untypedValue(9, 1.5, 0), {}, UDRV_STATUS_BAD_VALUE},
    WrittenCase{"DoInteger", "DO", "3:-1:0:8:2", integerValue(7), {"qor_WriteDOBit(9, 4099, 8, 2, 7)"}, 0},
    WrittenCase{"DoWholeReal", "DO", "3:-1:0:8:2", realValue(1.0), {"qor_WriteDOBit(9, 4099, 8, 2, 1)"}, 0},
    WrittenCase{"DoText", "DO", "3:-1:0:8:2", textValue("0"), {"qor_WriteDOBit(9, 4099, 8, 2, 0)"}, 0},
    WrittenCase{"DoTypeNotSet", "DO", "3:-1:0:8:2", untypedValue(0, 0, 1), {"qor_WriteDOBit(9, 4099, 8, 2, 1)"}, 0},
    WrittenCase{"DoFractionalReal", "DO", "3:-1:0:8:2", realValue(0.5), {}, UDRV_STATUS_BAD_VALUE},
    WrittenCase{"DoRealPast32Bits", "DO", "3:-1:0:8:2", realValue(4294967296.0), {}, UDRV_STATUS_BAD_VALUE},
    WrittenCase{"GatewayWholeReal", "BRG", "01:0:5:0:0", realValue(9.0), {"uart_SendCmd(9, \"@01DC0A09\", &)"}, 0},
    WrittenCase{"GatewayText", "BRG", "01:0:5:0:0", textValue("x"), {}, UDRV_STATUS_BAD_VALUE}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

TEST_F(ReplyChecksumTest, GatewayWriteRejectedByTheModuleFails) {
  // A "?01" with valid digits passes the checksum and is then read as the module's refusal, which
  // fails the write.
  recorder().script("uart_SendCmd", text(withChecksum("?01")));
  const CallResult call = write("BRG", "01:0:5:0:0", integerValue(9));
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.status, QOR_ERR_REJECTED);
}

// ---- "SendCmd" slot selection ----

class RawSlotTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // perLine picks -1 on the CE line and 0 on the x86 line.
    open(OpenSettings{}.port(perLine(-1, 0)));  // the slot-bus port's own number
  }
  // Collects the slot change and both send operations, so a command sent by either path would show
  // up.
  std::vector<std::string> sent() { return calls({"qor_ChangeSlot", "uart_SendCmd", "uart_Send"}); }
};

TEST_F(RawSlotTest, FailedSelectionSendsNothing) {
  // Scripted again before the write, because each scripted answer serves a single call.
  recorder().script("qor_ChangeSlot", failure(QOR_ERR_SLOT_RANGE));
  const CallResult readCall = read("SendCmd:9", {"$00M"});
  EXPECT_EQ(readCall.result, 0);
  EXPECT_EQ(readCall.status, QOR_ERR_SLOT_RANGE);
  recorder().script("qor_ChangeSlot", failure(QOR_ERR_SLOT_RANGE));
  const CallResult writeCall = write("SendCmd:9", "#000A", integerValue(1));
  EXPECT_EQ(writeCall.result, 0);
  EXPECT_EQ(writeCall.status, QOR_ERR_SLOT_RANGE);
  // Both attempts selected slot 9 and stopped there: no send follows a failed selection.
  EXPECT_EQ(sent(), (std::vector<std::string>{"qor_ChangeSlot(9)", "qor_ChangeSlot(9)"}));
}

TEST_F(RawSlotTest, SlotOutsideTheSelectionsRangeIsNotWrapped) {
  // Narrowed to a byte, 256 would become 0 and -1 would become 255; narrowed to 32 bits,
  // 4294967296 would become 0. Each must be refused instead.
  for (const char* header : {"SendCmd:256", "SendCmd:-1", "SendCmd:4294967296"}) {
    SCOPED_TRACE(header);
    const CallResult call = read(header, {"$00M"});
    EXPECT_EQ(call.result, 0);
    EXPECT_EQ(call.status, QOR_ERR_SLOT_RANGE);
    const CallResult writeCall = write(header, "#000A", integerValue(1));
    EXPECT_EQ(writeCall.status, QOR_ERR_SLOT_RANGE);
  }
  // The range is checked before any call, so not even qor_ChangeSlot runs.
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace varn::driver::test
