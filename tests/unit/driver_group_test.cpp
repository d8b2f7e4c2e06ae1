// The group loop: runs of continuation tags, the failure rule, the stores and
// their limits, and the delivery rules of the finishing call.
#include <cctype>
#include <cmath>
#include <sstream>

#include "driver_test_support.h"

namespace varn::driver::test {
namespace {

// What an earlier group left in a store, so that positions a group leaves
// alone show.
constexpr int32_t kKept = -77;

class GroupTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    open();
  }

  // What the group just read left in the integer store, by position (kKept
  // where it stored nothing): the finishing call delivers its values and
  // nothing elsewhere, and the CE build's read-back shows that the other
  // positions kept what the earlier group stored.
  void expectIntegers(const std::vector<int32_t>& expected) {
    Numbers delivered;
    Numbers stored;
    for (const int32_t value : expected) {
      delivered.push_back(value == kKept ? std::nullopt : std::optional<double>(value));
      stored.emplace_back(value);
    }
    EXPECT_EQ(deliveredNumbers(expected.size()), delivered);
    if constexpr (kCe) {
      EXPECT_EQ(storedIntegers(expected.size()), stored);
    }
  }
};

TEST_F(GroupTest, RunsEndAtTheNextAddressedTag) {
  recorder().script("qor_ReadDI", words({0b11100}));
  recorder().script("qor_ReadDI", words({0b10}));
  const CallResult call = read("DI", {"1:-1:8:0:2", "", "", "2:-1:8:0:0", ""});
  EXPECT_EQ(call.result, 1);
  EXPECT_EQ(call.status, 0);
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"qor_ReadDI(9, 4097, 8, &)", "qor_ReadDI(9, 4098, 8, &)"}));
  auto values = records(5);
  ASSERT_EQ(finish(values).result, 1);
  const int32_t expected[] = {1, 1, 1, 0, 1};
  for (std::size_t p = 0; p < 5; ++p) {
    EXPECT_EQ(values[p].type, UDRV_TYPE_INTEGER) << p;
    EXPECT_EQ(values[p].value.integer, expected[p]) << p;
  }
}

struct RunCase {
  const char* name;
  std::vector<std::string_view> addresses;
  std::size_t ioCalls;
  std::vector<int32_t> stored;  // per position; kKept where the group leaves the store alone
};

class RunTest : public GroupTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunTest, ServesTheTagsTheRunCovers) {
  const RunCase& c = GetParam();
  markIntegers(kKept, c.stored.size());
  recorder().setDefault("qor_ReadDI", words({0xFFFFFFFF}));
  ASSERT_EQ(read("DI", c.addresses).result, 1);
  EXPECT_EQ(calls({"qor_ReadDI"}).size(), c.ioCalls);
  expectIntegers(c.stored);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Runs, RunTest, ::testing::Values(
    // Field 3 is the longest run; tags past it get no value and cause no I/O.
    RunCase{"LongestRunIsField3", {"1:-1:2:0:0", "", "", ""}, 1, {1, 1, kKept, kKept}},
    RunCase{"Field3ZeroStoresNothing", {"1:-1:0:0:0", "", ""}, 1, {kKept, kKept, kKept}},
    RunCase{"Field3NegativeStoresNothing", {"1:-1:-3:0:0", ""}, 1, {kKept, kKept}},
    RunCase{"RunStopsAtGroupEnd", {"1:-1:8:0:0", ""}, 1, {1, 1}},
    RunCase{"EmptyFirstTagIsNotServed", {"", "1:-1:8:0:0", ""}, 1, {kKept, 1, 1}},
    RunCase{"AllEmpty", {"", "", ""}, 0, {kKept, kKept, kKept}},
    RunCase{"EveryTagAddressed", {"1:-1:8:0:0", "1:-1:8:0:1", "1:-1:8:0:2"}, 3, {1, 1, 1}}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

TEST_F(GroupTest, FamiliesWithoutRunsLeaveEmptyAddressesUnserved) {
  markIntegers(kKept, 3);
  recorder().setDefault("qor_ReadCNT", words({12}));
  ASSERT_EQ(read("Counter", {"5:-1:0:0:1", "", "5:-1:0:0:2"}).result, 1);
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"qor_ReadCNT(9, 4101, 1, &)", "qor_ReadCNT(9, 4101, 2, &)"}));
  expectIntegers({12, kKept, 12});
}

TEST_F(GroupTest, AFailingTagEndsTheGroupAndKeepsEarlierValues) {
  markReals(-1.0f, 3);
  recorder().script("qor_ReadAO", reals({1.5f}));
  recorder().script("qor_ReadAO", failure(QOR_ERR_TIMEOUT));
  const CallResult call = read("AO", {"2:-1:0:4:0", "2:-1:0:4:1", "2:-1:0:4:2"});
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.status, QOR_ERR_TIMEOUT);
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"qor_ReadAO(9, 4098, 0, 4, &)",
                                      "qor_ReadAO(9, 4098, 1, 4, &)", "qor_GetLastError()"}));
  EXPECT_EQ(deliveredNumbers(3), (Numbers{1.5, std::nullopt, std::nullopt}));
  if constexpr (kCe) {
    EXPECT_EQ(storedReals(3), (Numbers{1.5, -1.0, -1.0}));
  }
}

// A tag that cannot be served although no call failed (a field out of range
// for a read, a module that cannot serve it) gets no value, and the group goes
// on with the next tag; the finishing call reports the unserved tag.
struct UnservableFirstCase {
  const char* name;
  const char* header;
  std::vector<std::string_view> addresses;  // the unservable tag, then a good one
  const char* function;                     // the good tag's call
  Response response;
  std::string call;
  double value;         // the good tag's
  bool ceOnly = false;  // the x86 build serves the first tag
};

class UnservableFirstTest : public GroupTest,
                            public ::testing::WithParamInterface<UnservableFirstCase> {};

TEST_P(UnservableFirstTest, LeavesItWithoutAValueAndTheGroupGoesOn) {
  const UnservableFirstCase& c = GetParam();
  if (c.ceOnly && !kCe) GTEST_SKIP() << "the x86 build reads every slot's analog inputs";
  recorder().script(c.function, c.response);
  const CallResult start = read(c.header, c.addresses);
  EXPECT_EQ(start.result, 1);
  EXPECT_EQ(start.status, 0);
  EXPECT_EQ(calls(), std::vector<std::string>{c.call}) << "nothing called for the first tag";
  auto values = records(2);
  const CallResult finished = finish(values);
  EXPECT_EQ(finished.result, 0);
  EXPECT_EQ(finished.status, UDRV_STATUS_VALUES_UNSERVED);
  EXPECT_EQ(values[0].type, untouchedType());
  expectDeliveredNumber(values[1], c.value);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Tags, UnservableFirstTest, ::testing::Values(
    UnservableFirstCase{"AoReadBackOfAK630", "AO", {"-1:3:0:4:1", "0:4:0:4:2"},
        "qor_ReadAO", reals({7.25f}), "qor_ReadAO(7, 4, 2, 4, &)", 7.25},
    UnservableFirstCase{"AiOnASlotWithoutAnAnalogModule", "AI", {"-1:3:1:0:0", "0:4:1:0:1"},
        "qor_ReadAIAll", reals({0.0f, -2.5f}), "qor_ReadAIAll(7, 4, &)", -2.5, true},
    UnservableFirstCase{"K640ModeOutOfRange", "Counter", {"-1:3:7:0:0", "0:5:0:0:1"},
        "qor_ReadCNT", words({42}), "qor_ReadCNT(7, 5, 1, &)", 42},
    UnservableFirstCase{"ThMeasurementOutOfRange", "TH", {"1A:3", "1A:0"},
        "uart_SendCmd", text(">C+21.5000"), "uart_SendCmd(9, \"#1AC0TC\", &)", 21.5}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

TEST_F(GroupTest, OnlyTheLowByteOfAnSdkResultCounts) {
  recorder().script("qor_ReadCNT", failure(QOR_ERR_BAD_REPLY));
  const CallResult call = read("Counter", {"5:-1:0:0:1"});
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.status, QOR_ERR_BAD_REPLY);
}

TEST_F(GroupTest, AFailureWithLastErrorZeroStillFails) {
  recorder().script("qor_ReadCNT", failure(0));
  const CallResult call = read("Counter", {"5:-1:0:0:1", "5:-1:0:0:2"});
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.status, 0);
  EXPECT_EQ(calls({"qor_ReadCNT"}).size(), 1u);
}

TEST_F(GroupTest, CountZeroOrNegativeDoesNothing) {
  for (const int32_t count : {0, -5}) {
    const HostString header = host("DI");
    int32_t status = -1;
    EXPECT_EQ(UDrvReadGroupStart(nullptr, header.c_str(), nullptr, count, &status), 1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(UDrvReadGroupFinish(nullptr, count, &status), 1);
    EXPECT_EQ(status, 0);
  }
  EXPECT_TRUE(calls().empty());
}

TEST_F(GroupTest, NullPointersAreRefused) {
  const HostString header = host("DI");
  int32_t status = -1;
  EXPECT_EQ(UDrvReadGroupStart(nullptr, header.c_str(), nullptr, 2, &status), 0);
  EXPECT_EQ(status, UDRV_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(UDrvReadGroupFinish(nullptr, 2, &status), 0);
  EXPECT_EQ(status, UDRV_STATUS_BAD_ARGUMENT);
  const HostString address = host("3:-1:0:8:2");
  EXPECT_EQ(UDrvWriteItemStart(nullptr, host("DO").c_str(), address.c_str(), nullptr, &status), 0);
  EXPECT_EQ(status, UDRV_STATUS_BAD_ARGUMENT);
  // No status pointer: the call still runs.
  EXPECT_EQ(UDrvReadGroupStart(nullptr, header.c_str(), nullptr, 0, nullptr), 1);
  EXPECT_EQ(UDrvWriteItemFinish(nullptr), 1);
  EXPECT_TRUE(calls().empty());
}

TEST_F(GroupTest, NullAddressEntriesAreEmptyAddresses) {
  markIntegers(kKept, 2);
  recorder().setDefault("qor_ReadDI", words({0b11}));
  const HostString first = host("1:-1:8:0:0");
  const HostChar* addresses[] = {first.c_str(), nullptr};
  int32_t status = -1;
  ASSERT_EQ(UDrvReadGroupStart(nullptr, host("DI").c_str(), addresses, 2, &status), 1);
  expectIntegers({1, 1});
}

TEST_F(GroupTest, AnOverlongAddressFailsItsTagAndEndsTheGroup) {
  markIntegers(kKept, 3);
  recorder().setDefault("qor_ReadCNT", words({3}));
  const std::string overlong = "5:-1:0:0:" + std::string(41, '1');
  ASSERT_EQ(overlong.size(), 50u);
  const CallResult call = read("Counter", {"5:-1:0:0:1", overlong, "5:-1:0:0:2"});
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.status, UDRV_STATUS_ADDRESS_TOO_LONG);
  EXPECT_EQ(calls(), std::vector<std::string>{"qor_ReadCNT(9, 4101, 1, &)"});
  expectIntegers({3, kKept, kKept});

  const CallResult writeCall = write("DO", overlong, integerValue(1));
  EXPECT_EQ(writeCall.result, 0);
  EXPECT_EQ(writeCall.status, UDRV_STATUS_ADDRESS_TOO_LONG);
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(GroupTest, TagsPastTheStoresAreNotServedAndReportedMissing) {
  // 102 tags: a run from position 98 would reach 101; the stores end at 99.
  std::vector<std::string_view> addresses(102, "");
  addresses[0] = "1:-1:8:0:0";
  addresses[98] = "1:-1:8:0:0";
  addresses[101] = "2:-1:8:0:0";
  recorder().setDefault("qor_ReadDI", words({0xFF}));
  const CallResult call = read("DI", addresses);
  EXPECT_EQ(call.result, 1);
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"qor_ReadDI(9, 4097, 8, &)", "qor_ReadDI(9, 4097, 8, &)"}));
  auto values = records(102);
  const CallResult done = finish(values);
  EXPECT_EQ(done.result, 0);
  EXPECT_EQ(done.status, UDRV_STATUS_VALUES_MISSING);
  EXPECT_EQ(values[98].value.integer, 1);
  EXPECT_EQ(values[99].type, UDRV_TYPE_INTEGER);
  EXPECT_EQ(values[99].value.integer, 1);
  EXPECT_EQ(values[100].type, untouchedType());
  EXPECT_EQ(values[101].type, untouchedType());
}

TEST_F(GroupTest, AGroupDeliversOnlyWhatItServed) {
  recorder().setDefault("qor_ReadDI", words({0b101}));
  ASSERT_EQ(read("DI", {"1:-1:8:0:0", "", ""}).result, 1);
  // A later group serves position 1 only; the stores still hold the earlier
  // values at 0 and 2, but they are not this group's and are not delivered.
  recorder().setDefault("qor_ReadDI", words({0}));
  ASSERT_EQ(read("DI", {"", "1:-1:1:0:0", ""}).result, 1);
  auto values = records(3);
  const CallResult delivered = finish(values);
  EXPECT_EQ(delivered.result, 0);
  EXPECT_EQ(delivered.status, UDRV_STATUS_VALUES_UNSERVED);
  EXPECT_EQ(values[0].type, untouchedType());
  EXPECT_EQ(values[1].value.integer, 0);
  EXPECT_EQ(values[2].type, untouchedType());
  // The CE build reads the stores back (the x86 build has no read-back).
  if constexpr (kCe) {
    EXPECT_EQ(storedIntegers(3), (Numbers{1, 0, 1}));
  }
}

TEST_F(GroupTest, StoreReadBackDeliversThePreviousGroup) {
  recorder().setDefault("qor_ReadDI", words({0b110}));
  ASSERT_EQ(read("DI", {"1:-1:8:0:0", "", ""}).result, 1);
  recorder().setDefault("qor_ReadAIAll", reals({0.5f, 1.5f, 2.5f, 3.5f}));
  ASSERT_EQ(read("AI", {"0A:-1:4:0:0", "", "", ""}).result, 1);
  recorder().clearCalls();

  // The start calls do nothing for them, whatever the addresses say.
  ASSERT_EQ(read("SMINT", {"1:-1:8:0:0", "", ""}).result, 1);
  EXPECT_TRUE(calls().empty());
  auto integers = records(3);
  const CallResult intDone = finish(integers);
  ASSERT_EQ(read("SMFLOAT", {"0A:-1:4:0:0", "", "", ""}).result, 1);
  EXPECT_TRUE(calls().empty());
  auto reals = records(4);
  const CallResult realDone = finish(reals);

  if constexpr (kCe) {
    ASSERT_EQ(intDone.result, 1);
    ASSERT_EQ(realDone.result, 1);
    const int32_t bits[] = {0, 1, 1};
    for (std::size_t p = 0; p < 3; ++p) {
      EXPECT_EQ(integers[p].type, UDRV_TYPE_INTEGER);
      EXPECT_EQ(integers[p].value.integer, bits[p]);
    }
    for (std::size_t p = 0; p < 4; ++p) {
      EXPECT_EQ(reals[p].type, UDRV_TYPE_REAL);
      EXPECT_EQ(reals[p].value.real, 0.5 + static_cast<double>(p));
    }
  } else {
    EXPECT_EQ(intDone.result, 0);
    EXPECT_EQ(intDone.status, UDRV_STATUS_NO_DELIVERY_RULE);
    EXPECT_EQ(realDone.status, UDRV_STATUS_NO_DELIVERY_RULE);
    EXPECT_EQ(integers[0].type, untouchedType());
  }
  EXPECT_EQ(write("SMINT", "1:-1", integerValue(3)).result, 1);
  EXPECT_EQ(write("SMFLOAT", "1:-1", realValue(3)).result, 1);
  EXPECT_TRUE(calls().empty());
}

// ---- delivery rules ----

enum class Delivered { Integer, Qlink, Real, Th, Text, Nothing, Fails33 };

// CE: a group of the header that serves positions 0 to 2 (its family's
// answer as the default of function), and what the finishing call then
// delivers there. Without one the group serves nothing.
struct CeGroup {
  std::vector<std::string_view> addresses;
  const char* function = nullptr;
  Response response;
  std::vector<std::string> delivered;
};

struct DeliveryCase {
  const char* header;
  Delivered ce;
  Delivered x86;
  CeGroup ceGroup;
};

// A record as text: its number or text, "-" when untouched.
std::string shown(const Value& record) {
  switch (record.type) {
    case UDRV_TYPE_INTEGER:
      return std::to_string(record.value.integer);
    case UDRV_TYPE_REAL: {
      std::ostringstream text;
      text << record.value.real;
      return text.str();
    }
    case UDRV_TYPE_TEXT:
      return narrow(record.value.text);
    default:
      return record.type == untouchedType() ? "-" : "type " + std::to_string(record.type);
  }
}

// What a store holds at positions 0 to 2 once the fixture's groups have run.
std::vector<std::string> filled(Delivered store) {
  switch (store) {
    case Delivered::Integer:
      return {"100", "101", "102"};
    case Delivered::Qlink:
      return {"200", "201", "202"};
    case Delivered::Real:
      return {"1.5", "2.5", "3.5"};
    case Delivered::Th:
      return {"20.25", "21.25", "22.25"};
    case Delivered::Text:
      return {"T0", "T1", "T2"};
    case Delivered::Nothing:
    case Delivered::Fails33:
      break;
  }
  return {"-", "-", "-"};
}

// Each store holds its own values at positions 0 to 2, left by groups of its
// families; the last group (counters) serves those positions.
class DeliveryTest : public GroupTest, public ::testing::WithParamInterface<DeliveryCase> {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    openWithModules({{3, "K670"}});
    fill("QLINK", {"-1:3:1:2:0", "", ""}, "qor_k670_ReadDIBit",
         {answer(200), answer(201), answer(202)});
    fill("AO", {"2:-1:0:4:0", "2:-1:0:4:1", "2:-1:0:4:2"}, "qor_ReadAO",
         {reals({1.5f}), reals({2.5f}), reals({3.5f})});
    fill("TH", {"1A:0", "1A:0", "1A:0"}, "uart_SendCmd",
         {text(">C+20.2500"), text(">C+21.2500"), text(">C+22.2500")});
    fill("SendCmd", {"$01M", "$01M", "$01M"}, "uart_SendCmd", {text("T0"), text("T1"), text("T2")});
    fill("Counter", {"5:-1:0:0:1", "5:-1:0:0:1", "5:-1:0:0:1"}, "qor_ReadCNT",
         {words({100}), words({101}), words({102})});
  }

  void fill(std::string_view header, const std::vector<std::string_view>& addresses,
            const std::string& function, const std::vector<Response>& answers) {
    for (const Response& response : answers) recorder().script(function, response);
    ASSERT_EQ(read(header, addresses).result, 1) << header;
    auto values = records(3);
    ASSERT_EQ(finish(values).status, 0) << header << " serves positions 0 to 2";
    recorder().clearCalls();
  }
};

TEST_P(DeliveryTest, DeliversTheStoreOfTheHeader) {
  const DeliveryCase& c = GetParam();
  const Delivered rule = perLine(c.ce, c.x86);
  std::vector<std::string> expected = filled(rule);
  if constexpr (kCe) {
    // The finishing call takes the header of the last start call.
    const CeGroup& group = c.ceGroup;
    if (group.function != nullptr) recorder().setDefault(group.function, group.response);
    ASSERT_EQ(read(c.header, group.addresses).result, 1);
    // The read-back headers deliver the stores as the fixture left them.
    const bool readBack =
        std::string_view(c.header) == "SMINT" || std::string_view(c.header) == "SMFLOAT";
    if (!group.delivered.empty()) {
      expected = group.delivered;
    } else if (!readBack) {
      expected = filled(Delivered::Nothing);
    }
  } else {
    // The x86 build keeps one header copy for reads and writes: a write sets
    // the header the finishing call delivers by, for the counter group's
    // positions.
    write(c.header, "", integerValue(0));
  }
  auto values = records(3);
  const CallResult done = finish(values);
  std::vector<std::string> delivered;
  for (const Value& record : values) delivered.push_back(shown(record));
  EXPECT_EQ(delivered, expected);
  if (rule == Delivered::Fails33) {
    EXPECT_EQ(done.result, 0);
    EXPECT_EQ(done.status, UDRV_STATUS_NO_DELIVERY_RULE);
  } else if (rule != Delivered::Nothing && expected[0] == "-") {
    // A store, but the group served none of its positions.
    EXPECT_EQ(done.result, 0);
    EXPECT_EQ(done.status, UDRV_STATUS_VALUES_UNSERVED);
  } else {
    EXPECT_EQ(done.result, 1);
    EXPECT_EQ(done.status, 0);
  }
}

using D = Delivered;
const CeGroup kDiGroup{{"1:-1:8:0:0", "", ""}, "qor_ReadDI", words({0b101}), {"1", "0", "1"}};
const CeGroup kDoGroup{
    {"3:-1:0:8:0", "3:-1:0:8:1", "3:-1:0:8:2"}, "qor_ReadDO", words({0b101}), {"1", "0", "1"}};
const CeGroup kCounterGroup{
    {"5:-1:0:0:1", "5:-1:0:0:2", "5:-1:0:0:3"}, "qor_ReadCNT", words({7}), {"7", "7", "7"}};
const CeGroup kDiCounterGroup{
    {"5:-1:8:0:1", "5:-1:8:0:2", "5:-1:8:0:3"}, "qor_ReadDICNT", words({8}), {"8", "8", "8"}};
const CeGroup kBrgGroup{
    {"01:0:5:0:0", "01:0:5:0:0", "01:0:5:0:0"}, "uart_SendCmd", text("!013F"), {"63", "63", "63"}};
const CeGroup kAiGroup{
    {"0A:-1:3:0:0", "", ""}, "qor_ReadAIAll", reals({0.5f, 4.5f, 5.5f}), {"0.5", "4.5", "5.5"}};
const CeGroup kAoGroup{
    {"2:-1:0:4:0", "2:-1:0:4:1", "2:-1:0:4:2"}, "qor_ReadAO", reals({6.5f}), {"6.5", "6.5", "6.5"}};
const CeGroup kThGroup{
    {"1A:0", "1A:0", "1A:0"}, "uart_SendCmd", text(">C+30.5000"), {"30.5", "30.5", "30.5"}};
const CeGroup kSendCmdGroup{
    {"$01M", "$01M", "$01M"}, "uart_SendCmd", text("!01OK"), {"!01OK", "!01OK", "!01OK"}};
const CeGroup kQlinkGroup{{"-1:3:1:2:0", "", ""}, "qor_k670_ReadDIBit", answer(5), {"5", "5", "5"}};
const CeGroup kBuzzerGroup{
    {"11", "12", "11"}, "qor_GetBuzzerFreqDuty", words({2500, 40}), {"2500", "40", "2500"}};
const CeGroup kBoardDiGroup{
    {"0:0:4:0:0", "0:0:4:0:1", "0:0:4:0:2"}, "ZBB_ReadDI", words({0b101}), {"1", "0", "1"}};
// CE groups that serve although their header delivers nothing.
const CeGroup kServedSendCmdGroup{{"$01M", "$01M", "$01M"}, "uart_SendCmd", text("!01OK"), {}};
const CeGroup kServedThGroup{{"1A:0", "1A:0", "1A:0"}, "uart_SendCmd", text(">C+30.5000"), {}};

// "PWM", "QLINK"'s runs, the HART, panel and board tags deliver what their
// groups serve in the tests of their families.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Headers, DeliveryTest, ::testing::Values(
    DeliveryCase{"DI", D::Integer, D::Integer, kDiGroup},
    DeliveryCase{"DO", D::Integer, D::Integer, kDoGroup},
    DeliveryCase{"Counter", D::Integer, D::Integer, kCounterGroup},
    DeliveryCase{"DICounter", D::Integer, D::Integer, kDiCounterGroup},
    DeliveryCase{"BRG", D::Integer, D::Integer, kBrgGroup},
    DeliveryCase{"PWM", D::Integer, D::Integer, {}},
    DeliveryCase{"AI", D::Real, D::Real, kAiGroup},
    DeliveryCase{"AO:4", D::Real, D::Real, kAoGroup},
    DeliveryCase{"HTCmdData", D::Real, D::Real, {}},
    DeliveryCase{"TH", D::Th, D::Th, kThGroup},
    DeliveryCase{"SendCmd", D::Text, D::Text, kSendCmdGroup},
    DeliveryCase{"SendCmd:3", D::Text, D::Text, kSendCmdGroup},
    DeliveryCase{"HTCmdStr", D::Text, D::Text, {}},
    DeliveryCase{"QLINK", D::Qlink, D::Qlink, kQlinkGroup},
    DeliveryCase{"SMINT", D::Integer, D::Fails33, {}},
    DeliveryCase{"SMFLOAT", D::Real, D::Fails33, {}},
    DeliveryCase{"Encoder", D::Integer, D::Fails33, {}},
    DeliveryCase{"KPBUZZER", D::Integer, D::Fails33, kBuzzerGroup},
    DeliveryCase{"KPBACKLIGHT", D::Nothing, D::Fails33, {}},
    DeliveryCase{"KPLED", D::Nothing, D::Fails33, {}},
    DeliveryCase{"ZB", D::Nothing, D::Fails33, {}},
    DeliveryCase{"ZB-DO", D::Nothing, D::Fails33, {}},
    DeliveryCase{"ZB301DI", D::Integer, D::Fails33, kBoardDiGroup},
    DeliveryCase{"ZB302DO", D::Nothing, D::Fails33, {}},
    DeliveryCase{"ZB302KAI", D::Real, D::Fails33, {}},
    DeliveryCase{"ZB301AO", D::Nothing, D::Fails33, {}},
    DeliveryCase{"XYZ", D::Nothing, D::Fails33, {}},
    // x86 finds "SendCmd", "HTCmdStr" and "TH" anywhere; CE compares exactly.
    DeliveryCase{"xSendCmd", D::Nothing, D::Text, kServedSendCmdGroup},
    DeliveryCase{"HTCmdStrX", D::Nothing, D::Text, {}},
    DeliveryCase{"THERMO", D::Nothing, D::Th, kServedThGroup},
    DeliveryCase{"HTCmdDataX", D::Nothing, D::Fails33, {}}),
    [](const auto& param) {
      std::string name;
      for (const char c : std::string_view(param.param.header)) name += std::isalnum(c) ? c : '_';
      return name;
    });
// clang-format on

TEST_F(GroupTest, DeliveryTouchesOnlyTypeAndValue) {
  recorder().script("qor_ReadCNT", words({0x01020304}));
  ASSERT_EQ(read("Counter", {"5:-1:0:0:1"}).result, 1);
  auto values = records(1);
  ASSERT_EQ(finish(values).result, 1);
  const auto* bytes = reinterpret_cast<const unsigned char*>(values.data());
  for (std::size_t i = 4; i < 8; ++i) EXPECT_EQ(bytes[i], kUntouched) << i;
  for (std::size_t i = 12; i < sizeof(Value); ++i) EXPECT_EQ(bytes[i], kUntouched) << i;
}

// ---- text limits ----

class TextLimitTest : public GroupTest {
 protected:
  // Reads count "SendCmd" tags, each answered with reply.
  void readTexts(std::size_t count, const std::string& reply) {
    recorder().setDefault("uart_SendCmd", text(reply));
    std::vector<std::string_view> addresses(count, "$01M");
    ASSERT_EQ(read("SendCmd", addresses).result, 1);
  }
};

TEST_F(TextLimitTest, CeTextTagsPastTheTenthAreReportedMissing) {
  readTexts(12, "!01OK");
  EXPECT_EQ(calls({"uart_SendCmd"}).size(), 12u);  // every command still goes out
  auto values = records(12);
  const CallResult done = finish(values);
  const std::size_t delivered = perLine<std::size_t>(10, 12);
  for (std::size_t p = 0; p < delivered; ++p) EXPECT_EQ(narrow(values[p].value.text), "!01OK");
  for (std::size_t p = delivered; p < 12; ++p) EXPECT_EQ(values[p].type, untouchedType());
  EXPECT_EQ(done.result, perLine(0, 1));
  EXPECT_EQ(done.status, perLine<int32_t>(UDRV_STATUS_VALUES_MISSING, 0));
}

struct ReplyLengthCase {
  std::size_t length;
  std::size_t ceDelivered;  // characters in the record
  std::size_t x86Delivered;
  bool ceCut;
  bool x86Cut;
};

class ReplyLengthTest : public TextLimitTest,
                        public ::testing::WithParamInterface<ReplyLengthCase> {};

TEST_P(ReplyLengthTest, TextsAreCutToTheStoreAndTheRecord) {
  const ReplyLengthCase& c = GetParam();
  std::string reply;
  for (std::size_t i = 0; i < c.length; ++i) reply.push_back(static_cast<char>('A' + i % 26));
  readTexts(1, reply);
  // The store keeps 99 characters, more than any record takes, so only the
  // store shows its own cut.
  EXPECT_EQ(state().stores.texts[0].cut, c.length > 99);
  auto values = records(1);
  const CallResult done = finish(values);
  const bool cut = perLine(c.ceCut, c.x86Cut);
  EXPECT_EQ(done.result, cut ? 0 : 1);
  EXPECT_EQ(done.status, cut ? UDRV_STATUS_TEXT_CUT : 0);
  EXPECT_EQ(values[0].type, UDRV_TYPE_TEXT);
  EXPECT_EQ(narrow(values[0].value.text), reply.substr(0, perLine(c.ceDelivered, c.x86Delivered)));
}

INSTANTIATE_TEST_SUITE_P(Lengths, ReplyLengthTest,
                         ::testing::Values(ReplyLengthCase{0, 0, 0, false, false},
                                           ReplyLengthCase{83, 83, 83, false, false},
                                           ReplyLengthCase{84, 83, 84, true, false},
                                           ReplyLengthCase{87, 83, 87, true, false},
                                           ReplyLengthCase{88, 83, 87, true, true},
                                           ReplyLengthCase{99, 83, 87, true, true},
                                           ReplyLengthCase{1023, 83, 87, true, true}));

}  // namespace
}  // namespace varn::driver::test
