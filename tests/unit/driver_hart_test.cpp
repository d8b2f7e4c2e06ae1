// HART tags: the request built from field 6, the port and module code of each
// branch, the poll loop, text mode and data mode, per build.
//
// The HART I/O library is replaced by a recording stand-in of hart_Send and
// hart_Recv (below): each call is recorded in the platform fake's recorder, in
// order with the os_Sleep pauses of the poll loop, and hart_Recv answers from
// the script: its result, and on 0 the reply record as raw bytes.
#include <array>
#include <bit>
#include <cstring>
#include <optional>

#include "driver_test_support.h"
#include "hart_library.h"

namespace {

using varn::fake::arg;
using varn::fake::recorder;

// Every request handed to hart_Send since the last clear, whole.
std::vector<HTSndFrame>& sentRequests() {
  // A function-local static, so the copies outlive every call and every test; HartTest::SetUp
  // clears it, and tests compare its entries byte for byte with memcmp.
  static std::vector<HTSndFrame> requests;
  return requests;
}

// The request in the notation of field 6, every field shown: preambles,
// delimiter, all five address bytes, command, data count, the counted data.
std::string requestText(const HTSndFrame& request) {
  // Zero-initialised so the text stays terminated when no data bytes follow the prefix.
  char text[16 + 2 * HART_DATA_SIZE] = {};
  // Every field is printed whatever the delimiter, the address always as five bytes, so a
  // short-address request "05_02_80_01_00" shows as "05_02_8000000000_01_00_".
  int length = std::snprintf(text, sizeof text, "%02X_%02X_%02X%02X%02X%02X%02X_%02X_%02X_",
                             request.preambleCount, request.delimiter, request.address[0],
                             request.address[1], request.address[2], request.address[3],
                             request.address[4], request.command, request.dataCount);
  // Only the counted bytes are shown, and never more than the data array holds: a data count of 02
  // over data 01 02 A0 shows "0102".
  const std::size_t count = std::min<std::size_t>(request.dataCount, HART_DATA_SIZE);
  for (std::size_t i = 0; i < count; ++i) {
    // snprintf returns the characters it wrote, so length moves past each pair and the next byte
    // is appended right after it.
    length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), "%02X",
                            request.data[i]);
  }
  return text;
}

std::string number(long long value) {
  return arg(value);
}

// The six arguments in call order; the frame text is the third, which the request tests read as
// args[2].
std::vector<std::string> linkArgs(int32_t port, int16_t code, std::string frame, uint8_t channel,
                                  uint16_t checksum, uint16_t timeout) {
  return {number(port),    number(code),     std::move(frame),
          number(channel), number(checksum), number(timeout)};
}

}  // namespace

extern "C" {

// Linked with C names in place of the library, so the driver's HART calls land here and are
// recorded next to the other platform calls.
int32_t hart_Send(int32_t port, int16_t code, const HTSndFrame* request, uint8_t channel,
                  uint16_t checksum, uint16_t timeout) {
  // The copy is kept before the script is consulted, so a request whose send is rejected still
  // shows in sentRequests.
  sentRequests().push_back(*request);
  // take hands back the next scripted response for hart_Send, or the default set by
  // openWithLibrary.
  return recorder()
      .take("hart_Send", linkArgs(port, code, requestText(*request), channel, checksum, timeout))
      .result;
}

// The reply pointer is recorded as "&", since its address means nothing to a test; only the
// scripted bytes matter.
int32_t hart_Recv(int32_t port, int16_t code, HTRcvFrame* reply, uint8_t channel, uint16_t checksum,
                  uint16_t timeout) {
  const varn::fake::Response response =
      recorder().take("hart_Recv", linkArgs(port, code, "&", channel, checksum, timeout));
  // As the library: the record is written only on success.
  if (response.result == HART_OK && response.bytes.size() == sizeof *reply) {
    std::memcpy(reply, response.bytes.data(), sizeof *reply);
  }
  return response.result;
}

}  // extern "C"

namespace varn::driver::test {
namespace {

// ---- replies ----

void appendReal(std::vector<uint8_t>& bytes, float value) {
  // std::bit_cast yields the float's IEEE bits, pushed most significant byte first, so 21.5f
  // becomes 41 AC 00 00.
  const auto bits = std::bit_cast<uint32_t>(value);
  for (const int shift : {24, 16, 8, 0}) bytes.push_back(static_cast<uint8_t>(bits >> shift));
}

// A short-frame reply (delimiter 06, address 80) of the command with the data.
HTRcvFrame shortReply(uint8_t command, const std::vector<uint8_t>& data, uint16_t status = 0) {
  // Value-initialised so every field not set below, address bytes 1 to 4 included, is zero.
  HTRcvFrame frame{};
  frame.preambleCount = 5;
  frame.delimiter = 0x06;
  frame.address[0] = 0x80;
  frame.command = command;
  std::copy(data.begin(), data.end(), frame.data);
  // The count covers the two status bytes as well: command1Data's five bytes give 07, as in
  // "05_06_80_01_07_0000_2041AC0000".
  frame.byteCount = static_cast<uint16_t>(data.size() + 2);
  frame.status = status;
  return frame;
}

// Wraps the whole record as raw bytes with HART_OK, the one case in which hart_Recv copies it into
// the driver's record.
Response received(const HTRcvFrame& frame) {
  Response response;
  response.result = HART_OK;
  response.bytes.resize(sizeof frame);
  std::memcpy(response.bytes.data(), &frame, sizeof frame);
  return response;
}

// The field device's variables, as the universal commands carry them.
constexpr float kLoopCurrent = 8.5f;
constexpr float kPercent = 50.0f;
// Command 3 carries them in this order, each after a unit byte, so start index 1 reads PV and
// index 4 reads QV.
constexpr std::array<float, 4> kVariables = {21.5f, 3.25f, -7.0f, 42.0f};  // PV, SV, TV, QV

// One unit byte then PV: five data bytes.
std::vector<uint8_t> command1Data() {
  std::vector<uint8_t> data{0x20};  // unit code
  appendReal(data, kVariables[0]);
  return data;
}
// Loop current then percent of range: eight data bytes, read as indices 0 and 1.
std::vector<uint8_t> command2Data() {
  std::vector<uint8_t> data;
  appendReal(data, kLoopCurrent);
  appendReal(data, kPercent);
  return data;
}
// Loop current at offset 0, then four unit-and-value pairs at offsets 4, 9, 14 and 19, so each
// value sits at offset 5k for index k from 1 to 4: 24 bytes in all.
std::vector<uint8_t> command3Data() {
  std::vector<uint8_t> data;
  appendReal(data, kLoopCurrent);
  for (const float variable : kVariables) {
    data.push_back(0x20);
    appendReal(data, variable);
  }
  return data;
}

// Preambles 05, delimiter 02, short address 80, command 01, data count 00.
constexpr const char* kRequest = "05_02_80_01_00";  // command 1, short address 80

// Field 6 follows fields 1 to 5 after one more colon.
std::string hartAddress(std::string_view fields15, std::string_view request = kRequest) {
  return std::string(fields15) + ":" + std::string(request);
}

class HartTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // The sent requests live in a static, so each test starts from an empty list.
    sentRequests().clear();
  }

  // Opens the driver and makes the library accept every request and answer
  // it with the primary variable (command 1).
  void openWithLibrary(OpenSettings wanted = {}, bool slots = true) {
    open(wanted, slots);
    recorder().setDefault("hart_Send", answer(HART_OK));
    recorder().setDefault("hart_Recv", received(shortReply(1, command1Data())));
  }

  // The text the finishing call delivers for a one-tag text group.
  std::optional<std::string> deliveredText() { return deliveredTexts(1)[0]; }

  // What the text store holds at position 0. The store keeps 99 characters,
  // more than a record takes: only here do the last ones show.
  static std::string storedText() { return narrow(state().stores.texts[0].text.data()); }
};

// ---- the request ----

struct RequestCase {
  const char* name;
  const char* field6;
  const char* request;  // as hart_Send got it, see requestText
};

class HartRequestTest : public HartTest, public ::testing::WithParamInterface<RequestCase> {};

// Only the third argument is compared; a short address takes just the low byte of its token, so
// "1A2B" sends 2B, and the link arguments are checked elsewhere.
TEST_P(HartRequestTest, IsBuiltFromField6) {
  const RequestCase& c = GetParam();
  openWithLibrary();
  ASSERT_EQ(read("HTCmdStr", {hartAddress("01:-1:0:0:0", c.field6)}).result, 1);
  ASSERT_EQ(calls({"hart_Send"}).size(), 1u);
  EXPECT_EQ(recorder().calls().front().args[2], c.request);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Field6, HartRequestTest, ::testing::Values(
    RequestCase{"LongAddress", "05_82_1A2B3C4D5E_03_00", "05_82_1A2B3C4D5E_03_00_"},
    RequestCase{"ShortAddress", "05_02_80_01_00", "05_02_8000000000_01_00_"},
    RequestCase{"ShortAddressIsOneNumber", "05_02_1A2B_01", "05_02_2B00000000_01_00_"},
    RequestCase{"DataBytesBackToBack", "05_02_80_82_03_0102A0", "05_02_8000000000_82_03_0102A0"},
    RequestCase{"DataPastTheCountIsIgnored", "05_02_80_82_02_0102A0", "05_02_8000000000_82_02_0102"},
    RequestCase{"MissingDataBytesAreZero", "05_02_80_82_04_01", "05_02_8000000000_82_04_01000000"},
    RequestCase{"DataCountKeepsItsLowByte", "5_2_0_0_103_AB", "05_02_0000000000_00_03_AB0000"},
    RequestCase{"TokensAfterTheSixthAreIgnored", "05_02_80_01_01_AA_BB_CC", "05_02_8000000000_01_01_AA"},
    RequestCase{"MissingTokensStayZero", "07_82", "07_82_0000000000_00_00_"},
    RequestCase{"NumbersKeepTheirLowByte", "105_1FF_80", "05_FF_8000000000_00_00_"},
    RequestCase{"LongAddressFewerDigits", "05_82_1A2B_03", "05_82_1A2B000000_03_00_"},
    RequestCase{"LongAddressMoreDigits", "05_82_1A2B3C4D5E6F_03", "05_82_1A2B3C4D5E_03_00_"},
    RequestCase{"LowerCaseHex", "0a_82_1a2b3c4d5e_0b", "0A_82_1A2B3C4D5E_0B_00_"},
    RequestCase{"PairStopsAtANonHexDigit", "05_82_1G2B3C4D5E_00", "05_82_012B3C4D5E_00_00_"},
    RequestCase{"EmptyTokensAreSkipped", "05__02__80_01", "05_02_8000000000_01_00_"},
    RequestCase{"NoField6", "", "00_00_0000000000_00_00_"}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

TEST_F(HartTest, RequestStartsZeroedForEveryTag) {
  // The first tag fills the long address, data count 3 and three data bytes; the second gives only
  // three tokens, and the whole-record compare shows none of the first tag's request survives into
  // the second.
  openWithLibrary();
  ASSERT_EQ(read("HTCmdStr", {"01:-1:0:0:0:05_82_1A2B3C4D5E_03_03_FFFFFF", "01:-1:0:0:0:05_02_80"})
                .result,
            1);
  ASSERT_EQ(sentRequests().size(), 2u);
  HTSndFrame expected{};
  expected.preambleCount = 5;
  expected.delimiter = 0x02;
  expected.address[0] = 0x80;
  // The expected frame is value-initialised too, so every byte not set must be zero in the sent
  // request.
  EXPECT_EQ(std::memcmp(&sentRequests()[1], &expected, sizeof expected), 0)
      << requestText(sentRequests()[1]);
}

// Address fields do carry over, unlike the request: the second tag gives only field 1 (09), yet
// its send has channel 2 and the same frame as the first tag.
TEST_F(HartTest, FieldsOfTheTagBeforeCarryOver) {
  openWithLibrary();
  ASSERT_EQ(read("HTCmdStr", {"08:-1:0:0:2:05_02_80_01_00", "09"}).result, 1);
  // Port 9 is the remote branch; the module code is field 1 read as hex, so 08 and 09 give 8 and
  // 9.
  EXPECT_EQ(calls({"hart_Send"}),
            (std::vector<std::string>{"hart_Send(9, 8, 05_02_8000000000_01_00_, 2, 0, 250)",
                                      "hart_Send(9, 9, 05_02_8000000000_01_00_, 2, 0, 250)"}));
}

// ---- port, module code, channel, checksum, time-out ----

struct LinkCase {
  const char* name;
  const char* fields;  // fields 1 to 5
  bool slots;
  // Handed to the open settings; '1' makes the fifth argument 1.
  char checksum;
  int32_t timeout;
  const char* link;  // port, code (arguments 1, 2) and channel, checksum, time-out (4 to 6)
};

class HartLinkTest : public HartTest, public ::testing::WithParamInterface<LinkCase> {};

// Worked cases: remote "1A:-1" gives port 9 and code 26; with slots, slot s gives port 7 and code
// 256 + s narrowed to 16 bits, so slot 32767 gives 33023, which wraps to -32513; channel 259 keeps
// its low byte 3; time-out 70000 keeps its low 16 bits, 4464, and -1 becomes 65535.
TEST_P(HartLinkTest, SendAndRecvGetTheTagsPortAndModule) {
  const LinkCase& c = GetParam();
  openWithLibrary(OpenSettings{}.checksum(c.checksum).timeout(c.timeout), c.slots);
  ASSERT_EQ(read("HTCmdStr", {hartAddress(c.fields)}).result, 1);
  std::vector<std::string> links;
  // The frame text, argument 2, is dropped so only the link arguments are compared.
  for (const auto& call : recorder().calls()) {
    if (call.name != "hart_Send" && call.name != "hart_Recv") continue;
    links.push_back(call.name + " " + call.args[0] + ", " + call.args[1] + ", " + call.args[3] +
                    ", " + call.args[4] + ", " + call.args[5]);
  }
  const std::string link = c.link;
  // Exactly one send and one poll, both with the same link arguments.
  EXPECT_EQ(links, (std::vector<std::string>{"hart_Send " + link, "hart_Recv " + link}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Branches, HartLinkTest, ::testing::Values(
    LinkCase{"RemoteModule", "1A:-1:0:0:3", true, '0', 250, "9, 26, 3, 0, 250"},
    LinkCase{"SlotModule", "1A:2:0:0:3", true, '0', 250, "7, 258, 3, 0, 250"},
    LinkCase{"SlotWithoutSlotsIsRemote", "1A:2:0:0:3", false, '0', 250, "9, 26, 3, 0, 250"},
    LinkCase{"SlotZero", "1A:0:0:0:0", true, '0', 250, "7, 256, 0, 0, 250"},
    LinkCase{"SlotPastTheLibrarysCodes", "1A:32767:0:0:0", true, '0', 250, "7, -32513, 0, 0, 250"},
    LinkCase{"ModuleAddressFF", "FF:-1:0:0:0", true, '0', 250, "9, 255, 0, 0, 250"},
    LinkCase{"ChannelLowByte", "01:-1:0:0:259", true, '0', 250, "9, 1, 3, 0, 250"},
    LinkCase{"ChecksumOn", "01:-1:0:0:0", true, '1', 250, "9, 1, 0, 1, 250"},
    LinkCase{"TimeoutLow16Bits", "01:-1:0:0:0", true, '0', 70000, "9, 1, 0, 0, 4464"},
    LinkCase{"NegativeTimeout", "01:-1:0:0:0", true, '0', -1, "9, 1, 0, 0, 65535"}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

// ---- the poll loop ----

constexpr int kNotReady = HART_NOT_READY;

// times not-ready results, then the final result if one is given; notReady(10, HART_OK) is ten
// not-ready polls and a reply.
std::vector<int> notReady(std::size_t times, std::optional<int> then = std::nullopt) {
  std::vector<int> results(times, kNotReady);
  if (then) results.push_back(*then);
  return results;
}

struct PollCase {
  const char* name;
  int sendResult;
  std::vector<int> recvResults;  // in order
  int32_t result;
  int32_t status;
};

class HartPollTest : public HartTest, public ::testing::WithParamInterface<PollCase> {};

// The expected list is built from the script: one send, then one poll per scripted result, with a
// 100 ms pause after each not-ready.
TEST_P(HartPollTest, PollsWithPausesUntilTheReplyOrTheEleventhNotReady) {
  const PollCase& c = GetParam();
  openWithLibrary();
  recorder().script("hart_Send", answer(c.sendResult));
  std::vector<std::string> expected{"hart_Send(9, 1, 05_02_8000000000_01_00_, 0, 0, 250)"};
  uint32_t pauses = 0;
  for (const int result : c.recvResults) {
    HTRcvFrame frame = shortReply(1, command1Data());
    // Only a success carries the reply record; every other result comes back without bytes.
    Response response = result == HART_OK ? received(frame) : answer(result);
    recorder().script("hart_Recv", response);
    expected.push_back("hart_Recv(9, 1, &, 0, 0, 250)");
    // A pause follows every not-ready, the eleventh too: EleventhNotReadyFails expects eleven
    // polls, eleven pauses and UDRV_STATUS_HART_NO_REPLY, while a send that fails is followed by
    // no poll at all.
    if (result == kNotReady) {
      expected.push_back("os_Sleep(100)");
      ++pauses;
    }
  }
  // Unscripted polls would be answered with a reply; the expected calls show
  // that there are none.
  const CallResult call = read("HTCmdStr", {hartAddress("01:-1:0:0:0")});
  EXPECT_EQ(call.result, c.result);
  EXPECT_EQ(call.status, c.status);
  EXPECT_EQ(calls(), expected);
  // Eleven pauses give 1100 ms, ten give 1000.
  EXPECT_EQ(recorder().sleptMs(), 100 * pauses);
  if (c.result == 1) {
    // Preambles 05, delimiter 06, address 80, command 01, byte count 07, status 0000, then unit 20
    // and PV 41AC0000.
    EXPECT_EQ(deliveredText(), "05_06_80_01_07_0000_2041AC0000");
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Results, HartPollTest, ::testing::Values(
    PollCase{"ReplyAtOnce", HART_OK, {HART_OK}, 1, 0},
    PollCase{"ReplyAfterTenNotReady", HART_OK, notReady(10, HART_OK), 1, 0},
    PollCase{"EleventhNotReadyFails", HART_OK, notReady(11), 0, UDRV_STATUS_HART_NO_REPLY},
    PollCase{"RecvErrorAfterNotReady", HART_OK, notReady(2, HART_ERR_FIRST_CHARACTER), 0, HART_ERR_FIRST_CHARACTER},
    PollCase{"ModuleErrorNumber", HART_OK, {-2}, 0, -2},
    PollCase{"RecvTransportCode", HART_OK, {QOR_ERR_TIMEOUT}, 0, QOR_ERR_TIMEOUT},
    PollCase{"SendRejected", HART_ERR_FIRST_CHARACTER, {}, 0, HART_ERR_FIRST_CHARACTER},
    PollCase{"SendModuleCodeRefused", HART_ERR_MODULE_CODE, {}, 0, HART_ERR_MODULE_CODE},
    PollCase{"SendTransportCode", QOR_ERR_TIMEOUT, {}, 0, QOR_ERR_TIMEOUT}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

TEST_F(HartTest, EveryTagHasItsOwnElevenPolls) {
  // The poll count starts over for each tag: ten not-ready polls and a reply per tag give 22 polls
  // and 20 pauses of 100 ms, 2000 ms in all.
  openWithLibrary();
  for (int tag = 0; tag < 2; ++tag) {
    for (const int result : notReady(10)) recorder().script("hart_Recv", answer(result));
    recorder().script("hart_Recv", received(shortReply(1, command1Data())));
  }
  const CallResult call =
      read("HTCmdStr", {hartAddress("01:-1:0:0:0"), hartAddress("01:-1:0:0:1")});
  EXPECT_EQ(call.result, 1);
  EXPECT_EQ(call.status, 0);
  EXPECT_EQ(calls({"hart_Recv"}).size(), 22u);
  EXPECT_EQ(recorder().sleptMs(), 2000u);
}

// The first tag gets its reply, the second sees eleven not-ready polls and fails, and the third is
// never sent; only the first tag's PV is delivered.
TEST_F(HartTest, FailureEndsTheGroupAndKeepsEarlierValues) {
  openWithLibrary();
  recorder().script("hart_Recv", received(shortReply(1, command1Data())));
  for (const int result : notReady(11)) recorder().script("hart_Recv", answer(result));
  const CallResult call = read("HTCmdData", {hartAddress("01:-1:0:0:0"), hartAddress("01:-1:0:0:1"),
                                             hartAddress("01:-1:0:0:2")});
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.status, UDRV_STATUS_HART_NO_REPLY);
  EXPECT_EQ(calls({"hart_Send"}).size(), 2u) << "the third tag is not served";
  EXPECT_EQ(deliveredNumbers(3), (Numbers{kVariables[0], std::nullopt, std::nullopt}));
}

// ---- text mode ----

HTRcvFrame longReply(uint16_t byteCount, uint16_t status, uint8_t fill) {
  // Delimiter 86 has bit 7 set, so all five address bytes are shown; with fill zero each data byte
  // holds its own index, matching countingBytes.
  HTRcvFrame frame{};
  frame.preambleCount = 5;
  frame.delimiter = 0x86;
  const uint8_t address[] = {0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  std::copy(std::begin(address), std::end(address), frame.address);
  frame.command = 3;
  frame.byteCount = byteCount;
  frame.status = status;
  for (std::size_t i = 0; i < HART_DATA_SIZE; ++i) {
    frame.data[i] = fill != 0 ? fill : static_cast<uint8_t>(i);
  }
  return frame;
}

HTRcvFrame withByteCount(HTRcvFrame frame, uint16_t byteCount) {
  frame.byteCount = byteCount;
  return frame;
}

HTRcvFrame withDelimiter(HTRcvFrame frame, uint8_t delimiter) {
  frame.delimiter = delimiter;
  return frame;
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Two hex digits per byte, counting up from 00, as longReply fills its data when fill is zero.
std::string countingBytes(std::size_t count) {
  std::string text;
  char pair[3];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(i));
    text += pair;
  }
  return text;
}

struct TextCase {
  const char* name;
  HTRcvFrame reply;
  std::string text;
};

class HartTextTest : public HartTest, public ::testing::WithParamInterface<TextCase> {};

// A record takes 83 characters on CE and 87 on x86; a longer text is delivered cut with
// UDRV_STATUS_TEXT_CUT, and the store still holds it whole.
TEST_P(HartTextTest, ShowsTheReplyAsHexText) {
  const TextCase& c = GetParam();
  openWithLibrary();
  recorder().script("hart_Recv", received(c.reply));
  ASSERT_EQ(read("HTCmdStr", {hartAddress("01:-1:0:0:0")}).result, 1);
  // The text stops at whole bytes within the 99-character store: after a 22-character prefix with
  // byte count FFFF, 77 characters leave room for 38 bytes.
  EXPECT_LE(c.text.size(), 99u);
  auto values = records(1);
  const CallResult done = finish(values);
  const std::size_t recordChars = perLine<std::size_t>(83, 87);
  ASSERT_EQ(values[0].type, UDRV_TYPE_TEXT);
  EXPECT_EQ(narrow(values[0].value.text), c.text.substr(0, recordChars));
  EXPECT_EQ(done.status, c.text.size() > recordChars ? UDRV_STATUS_TEXT_CUT : 0);
  if (c.text.size() > recordChars) {
    EXPECT_EQ(storedText(), c.text);
  }
}

// Delimiter 06 has bit 7 clear, so only address byte 0 is shown and the bytes set here must not
// appear.
HTRcvFrame shortAddressWithJunk() {
  HTRcvFrame frame = shortReply(1, command1Data());
  frame.address[1] = 0x11;  // not part of a short address
  frame.address[4] = 0x44;
  return frame;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Replies, HartTextTest, ::testing::Values(
    TextCase{"LongAddressWith24DataBytes", longReply(0x1A, 0x0040, 0),
             "05_86_1A2B3C4D5E_03_1A_0040_" + countingBytes(24)},
    TextCase{"ShortAddressShowsOneByte", shortAddressWithJunk(), "05_06_80_01_07_0000_2041AC0000"},
    TextCase{"AnyDelimiterWithBit7IsLong", withDelimiter(longReply(2, 0, 0), 0x82),
             "05_82_1A2B3C4D5E_03_02_0000_"},
    TextCase{"StatusOnlyNoData", longReply(2, 0, 0), "05_86_1A2B3C4D5E_03_02_0000_"},
    TextCase{"ByteCountBelowTwo", longReply(1, 0, 0), "05_86_1A2B3C4D5E_03_01_0000_"},
    TextCase{"ByteCountZero", longReply(0, 0, 0), "05_86_1A2B3C4D5E_03_00_0000_"},
    TextCase{"StatusIsShownNotJudged", shortReply(0x21, {0xAB}, 0x4000), "05_06_80_21_03_4000_AB"},
    // 28 characters before the data leave room for 35 whole bytes in 99.
    TextCase{"DataCutAtWholeBytes", longReply(0xFF, 0, 0xAB),
             "05_86_1A2B3C4D5E_03_FF_0000_" + repeated("AB", 35)},
    // A three-digit byte count leaves exactly 99 characters for 39 bytes.
    TextCase{"ExactlyNinetyNine", withByteCount(shortReply(1, {}), 0x100),
             "05_06_80_01_100_0000_" + repeated("00", 39)},
    TextCase{"LargestByteCountStaysInTheText", withByteCount(shortReply(1, {}), 0xFFFF),
             "05_06_80_01_FFFF_0000_" + repeated("00", 38)}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

TEST_F(HartTest, ReplyRecordStartsZeroed) {
  // The record starts zeroed: delimiter 00 counts as short, so one address byte shows, and byte
  // count 00 leaves no data.
  openWithLibrary();
  recorder().script("hart_Recv", answer(HART_OK));  // success without writing the record
  ASSERT_EQ(read("HTCmdStr", {hartAddress("01:-1:0:0:0")}).result, 1);
  EXPECT_EQ(deliveredText(), "00_00_00_00_00_0000_");
}

// The record holds host characters, so it is compared as a HostString rather than narrowed first.
TEST_F(HartTest, TextIsDeliveredInTheHostsCharacters) {
  openWithLibrary();
  ASSERT_EQ(read("HTCmdStr", {hartAddress("01:-1:0:0:0")}).result, 1);
  auto values = records(1);
  const CallResult done = finish(values);
  EXPECT_EQ(done.result, 1);
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(values[0].type, UDRV_TYPE_TEXT);
  EXPECT_EQ(HostString(values[0].value.text), host("05_06_80_01_07_0000_2041AC0000"));
}

// HART tags start no run, so the empty address in between gets no value and no send.
TEST_F(HartTest, EmptyAddressAfterATextTagIsNotServed) {
  openWithLibrary();
  ASSERT_EQ(read("HTCmdStr", {hartAddress("01:-1:0:0:0"), "", hartAddress("01:-1:0:0:1")}).result,
            1);
  EXPECT_EQ(calls({"hart_Send"}).size(), 2u);
  auto values = records(3);
  EXPECT_EQ(finish(values).status, UDRV_STATUS_VALUES_UNSERVED);
  EXPECT_EQ(values[1].type, untouchedType());
  ASSERT_EQ(values[2].type, UDRV_TYPE_TEXT);
  EXPECT_EQ(narrow(values[2].value.text), "05_06_80_01_07_0000_2041AC0000");
}

// Eleven tags send eleven requests whichever build runs; only delivery of the eleventh text
// differs.
TEST_F(HartTest, TextTagsPastTheTextStore) {
  openWithLibrary();
  const std::vector<std::string> addresses(11, hartAddress("01:-1:0:0:0"));
  ASSERT_EQ(read("HTCmdStr", {addresses.begin(), addresses.end()}).result, 1);
  EXPECT_EQ(calls({"hart_Send"}).size(), 11u) << "every tag still sends its request";
  auto values = records(11);
  const CallResult done = finish(values);
  EXPECT_EQ(values[9].type, UDRV_TYPE_TEXT);
  if constexpr (kCe) {
    // CE keeps texts for the first ten positions only.
    EXPECT_EQ(done.status, UDRV_STATUS_VALUES_MISSING);
    EXPECT_EQ(values[10].type, untouchedType());
  } else {
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(values[10].type, UDRV_TYPE_TEXT);
  }
}

// ---- data mode ----

constexpr float kKept = -999.0f;  // what the real store held before the group

// Byte count FF leaves 253 data bytes after the two status bytes: command 2's index 62 sits at 248
// and ends at 252, inside; index 63 would end at 256, outside.
HTRcvFrame valueAt(uint8_t command, std::size_t offset, float value) {
  HTRcvFrame frame = shortReply(command, {});
  std::vector<uint8_t> bytes;
  appendReal(bytes, value);
  std::copy(bytes.begin(), bytes.end(), frame.data + offset);
  frame.byteCount = 0xFF;
  return frame;
}

struct DataCase {
  const char* name;
  HTRcvFrame reply;  // the answer to every tag that exchanges
  std::vector<std::string> addresses;
  std::vector<float> reals;  // the real store afterwards, kKept where nothing was stored
};

class HartDataTest : public HartTest, public ::testing::WithParamInterface<DataCase> {};

// The same reply answers every tag, so each position shows which value its tag's start index, or
// its place in the run, selects.
TEST_P(HartDataTest, ReadsBigEndianRealsFromTheReplyData) {
  const DataCase& c = GetParam();
  openWithLibrary();
  // Marked first, so positions the group does not store keep kKept in the CE read-back.
  markReals(kKept, c.reals.size());
  recorder().setDefault("hart_Recv", received(c.reply));
  ASSERT_EQ(read("HTCmdData", {c.addresses.begin(), c.addresses.end()}).result, 1);
  // The finishing call delivers what the group stored; the CE build's
  // read-back shows that the other positions kept their value.
  Numbers delivered;
  Numbers stored;
  for (const float real : c.reals) {
    delivered.push_back(real == kKept ? std::nullopt : std::optional<double>(real));
    stored.emplace_back(real);
  }
  EXPECT_EQ(deliveredNumbers(c.reals.size()), delivered);
  if constexpr (kCe) {
    EXPECT_EQ(storedReals(c.reals.size()), stored);
  }
}

// Field 6 asks for command 3; field 7 is the start index, of which only the low byte counts, so
// 257 reads as index 1.
std::string dataAddress(int start) {
  return "01:-1:0:0:0:05_02_80_03_00:" + std::to_string(start);
}

const HTRcvFrame kCommand1 = shortReply(1, command1Data());
const HTRcvFrame kCommand2 = shortReply(2, command2Data());
const HTRcvFrame kCommand3 = shortReply(3, command3Data());
constexpr float kPv = kVariables[0];
constexpr float kSv = kVariables[1];
constexpr float kTv = kVariables[2];
constexpr float kQv = kVariables[3];

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, HartDataTest, ::testing::Values(
    DataCase{"Command1TagItselfOnly", kCommand1, {dataAddress(0), ""}, {kPv, kKept}},
    DataCase{"Command1IgnoresTheStartIndex", kCommand1, {dataAddress(3)}, {kPv}},
    DataCase{"Command2RunOfTwo", kCommand2, {dataAddress(0), "", ""}, {kLoopCurrent, kPercent, kKept}},
    DataCase{"Command2AtTheLastPosition", kCommand2, {dataAddress(0)}, {kLoopCurrent, kKept}},
    DataCase{"Command3FromIndex1", kCommand3, {dataAddress(1), "", ""}, {kPv, kSv, kTv}},
    DataCase{"Command3RunOfFive", kCommand3, {dataAddress(0), "", "", "", "", ""},
             {kLoopCurrent, kPv, kSv, kTv, kQv, kKept}},
    DataCase{"Command3RunEndsAtTheNextAddress", kCommand3, {dataAddress(3), "", dataAddress(0)},
             {kTv, kQv, kLoopCurrent}},
    DataCase{"StartIndexIsField7sLowByte", kCommand3, {dataAddress(257)}, {kPv}},
    DataCase{"StatusIsNotJudged", shortReply(3, command3Data(), 0x4000), {dataAddress(4)}, {kQv}},
    DataCase{"Command0StoresNothing", shortReply(0, command3Data()), {dataAddress(0), ""}, {kKept, kKept}},
    DataCase{"OtherCommandStoresNothing", shortReply(48, command3Data()), {dataAddress(0)}, {kKept}},
    // Values whose four bytes end within the data the device sent (byte count
    // less the two status bytes, here 253) are read, others not.
    DataCase{"Command2LastWholeValue", valueAt(2, 248, 1.75f), {dataAddress(62), ""}, {1.75f, kKept}},
    DataCase{"Command3PastTheData", valueAt(3, 245, 1.75f), {dataAddress(49), ""}, {1.75f, kKept}},
    DataCase{"ValuesPastTheByteCountAreNotRead", shortReply(3, command2Data()), {dataAddress(0), ""},
             {kLoopCurrent, kKept}},
    DataCase{"IndexWrapsModulo256", kCommand2, {dataAddress(255), ""}, {kKept, kLoopCurrent}}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

TEST_F(HartTest, DataIsDeliveredAsReals) {
  // 8.5 and 50.0 are exact as floats, so delivery as doubles compares equal.
  openWithLibrary();
  recorder().setDefault("hart_Recv", received(kCommand2));
  ASSERT_EQ(read("HTCmdData", {dataAddress(0), ""}).result, 1);
  auto values = records(2);
  ASSERT_EQ(finish(values).result, 1);
  EXPECT_EQ(values[0].type, UDRV_TYPE_REAL);
  EXPECT_EQ(values[0].value.real, 8.5);
  EXPECT_EQ(values[1].value.real, 50.0);
}

// ---- headers and writes ----

enum class Mode { Text, Data, None };

struct HeaderCase {
  const char* name;
  const char* header;
  Mode ce;
  Mode x86;
  bool delivered;  // the finishing call delivers the mode's value (an exact keyword)
};

class HartHeaderTest : public HartTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HartHeaderTest, HeaderChoosesTheMode) {
  const HeaderCase& c = GetParam();
  openWithLibrary();
  // Marked so that only a data-mode read changes the real store.
  markReals(kKept, 1);
  ASSERT_EQ(read(c.header, {hartAddress("01:-1:0:0:0")}).result, 1);
  const Mode mode = perLine(c.ce, c.x86);
  auto values = records(1);
  finish(values);
  // A mode not matched exactly by the finishing call, or no mode at all, leaves the record
  // untouched.
  if (mode == Mode::None || !c.delivered) {
    EXPECT_EQ(values[0].type, untouchedType());
  } else if (mode == Mode::Text) {
    ASSERT_EQ(values[0].type, UDRV_TYPE_TEXT);
    EXPECT_EQ(narrow(values[0].value.text), "05_06_80_01_07_0000_2041AC0000");
  } else {
    ASSERT_EQ(values[0].type, UDRV_TYPE_REAL);
    EXPECT_EQ(values[0].value.real, kPv);
  }
  // With no mode the tag is not exchanged at all.
  if (mode == Mode::None) {
    EXPECT_TRUE(calls({"hart_Send", "hart_Recv"}).empty());
  }
  // Only data mode stores a real, which the CE build reads back.
  if constexpr (kCe) {
    EXPECT_EQ(storedReals(1), Numbers{mode == Mode::Data ? kPv : kKept});
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Headers, HartHeaderTest, ::testing::Values(
    HeaderCase{"Text", "HTCmdStr", Mode::Text, Mode::Text, true},
    HeaderCase{"Data", "HTCmdData", Mode::Data, Mode::Data, true},
    HeaderCase{"TextWithSuffix", "HTCmdStr:2", Mode::Text, Mode::Text, true},
    HeaderCase{"DataWithSuffix", "HTCmdData:7", Mode::Data, Mode::Data, true},
    // CE finds the keywords anywhere in the header, x86 compares exactly;
    // the CE finishing call compares exactly.
    HeaderCase{"TextInside", "MyHTCmdStr", Mode::Text, Mode::None, false},
    HeaderCase{"DataInside", "HTCmdDataX", Mode::Data, Mode::None, false},
    HeaderCase{"BothTextFirst", "HTCmdDataHTCmdStr", Mode::Text, Mode::None, false},
    HeaderCase{"CaseMatters", "htcmdstr", Mode::None, Mode::None, false}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

struct WriteCase {
  const char* header;
  const char* address;
};

class HartWriteTest : public HartTest, public ::testing::WithParamInterface<WriteCase> {};

// Whether the tag names a slot or a remote module, a write returns 1 with status 0 and makes no
// call.
TEST_P(HartWriteTest, WritesDoNothing) {
  openWithLibrary();
  const CallResult call = write(GetParam().header, GetParam().address, realValue(1.0));
  EXPECT_EQ(call.result, 1);
  EXPECT_EQ(call.status, 0);
  EXPECT_TRUE(calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Headers, HartWriteTest,
                         ::testing::Values(WriteCase{"HTCmdStr", "01:-1:0:0:0"},
                                           WriteCase{"HTCmdStr", "01:2:0:0:0"},
                                           WriteCase{"HTCmdData", "01:-1:0:0:0"},
                                           WriteCase{"HTCmdData", "01:2:0:0:0"}));

}  // namespace
}  // namespace varn::driver::test
