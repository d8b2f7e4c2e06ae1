// HART pass-through: hart_Send, hart_Recv and ReadHARTslvInfo.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "hart_test_support.h"

namespace varn::hart::test {
namespace {

using PassThrough = HartTest;

// varnhart's fixed time-outs of the two hart_Send commands.
constexpr uint16_t kHeaderTimeout = 200;
constexpr uint16_t kDataTimeout = 800;

// Five preambles and a fixed five-byte address. Short-frame headers use only the first address
// byte, 9A. dataCount follows the data given.
HTSndFrame request(uint8_t delimiter, uint8_t command, std::vector<uint8_t> data = {}) {
  HTSndFrame frame{};
  frame.preambleCount = 5;
  frame.delimiter = delimiter;
  const uint8_t address[5] = {0x9A, 0x12, 0x34, 0x56, 0x78};
  std::memcpy(frame.address, address, sizeof address);
  frame.command = command;
  for (size_t i = 0; i < data.size(); ++i) frame.data[i] = data[i];
  frame.dataCount = static_cast<uint16_t>(data.size());
  return frame;
}

struct SendCase {
  const char* name;
  HTSndFrame frame;
  const char* header;
  const char* data;
};

// The header is "$01HT" + channel + preamble count + delimiter + address pairs + command. The data
// command is "#01HTS" + channel + the data pairs. Each needs its own reply: "!01" for the header,
// ">" for the data.
TEST_F(PassThrough, SendBuildsHeaderAndDataCommands) {
  const std::vector<SendCase> cases = {
      {"long address: all five bytes", request(0x82, 0), "$01HT305829A1234567800", "#01HTS3"},
      {"short address: the first byte", request(0x02, 0), "$01HT305029A00", "#01HTS3"},
      {"data bytes back to back", request(0x02, 0x22, {0x01, 0x02, 0xA0}), "$01HT305029A22",
       "#01HTS30102A0"},
  };
  for (const SendCase& c : cases) {
    SCOPED_TRACE(c.name);
    fakePlatform().reset();
    reply("!01");
    reply(">");
    EXPECT_EQ(hart_Send(kPort, 1, &c.frame, 3, 0, kTimeout), HART_OK);
    EXPECT_EQ(transportCalls(), (std::vector<std::string>{sendCall(c.header, kHeaderTimeout),
                                                          sendCall(c.data, kDataTimeout)}));
  }
  // 5 + 1 + 2 + 2 + 10 + 2 = 22 characters with the long address, 5 + 1 + 2 + 2 + 2 + 2 = 14 with
  // the short one.
  EXPECT_EQ(std::strlen("$01HT305829A1234567800"), 22u);
  EXPECT_EQ(std::strlen("$01HT305029A00"), 14u);
}

TEST_F(PassThrough, SendToASlotSelectsTheSlotBeforeTheHeaderOnly) {
  const HTSndFrame frame = request(0x02, 1);
  reply("!00");
  reply(">");
  // On controller builds only the header is preceded by the time-out and slot calls. The data
  // command goes straight out, and both use module address 00.
  EXPECT_EQ(hart_Send(kPort, kSlotCode + 2, &frame, 3, 0, kTimeout), HART_OK);
  std::vector<std::string> expected;
  if (kTest.controller) {
    expected = {timeoutCall(), slotCall(2), sendCall("$00HT305029A01"), sendCall("#00HTS3")};
  } else {  // the code is an address on a PC: 0x102
    expected = {sendCall("$102HT305029A01", kHeaderTimeout), sendCall("#102HTS3", kDataTimeout)};
  }
  EXPECT_EQ(transportCalls(), expected);
}

// Bytes run 0, 1, 2 …, so the data starts "00" right after the channel and ends with the pair FF
// before the closing quote. Two quotes plus the seven characters of "#01HTS3" make up the rest of
// the length.
TEST_F(PassThrough, SendCarriesAllOfAFullDataArea) {
  std::vector<uint8_t> data(HART_DATA_SIZE);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  const HTSndFrame frame = request(0x02, 0, data);
  reply("!01");
  reply(">");
  EXPECT_EQ(hart_Send(kPort, 1, &frame, 3, 0, kTimeout), HART_OK);
  const auto calls = fakePlatform().calls();
  ASSERT_EQ(calls.size(), 2u);
  const std::string command = calls[1].args[1];  // quoted
  EXPECT_EQ(command.size(), 2 + 7 + 2 * HART_DATA_SIZE);
  EXPECT_EQ(command.substr(1, 10), "#01HTS3000");
  EXPECT_EQ(command.substr(command.size() - 5), "FEFF\"");
}

// A count above HART_DATA_SIZE is refused before anything is sent; 0xFFFF is refused the same way.
TEST_F(PassThrough, SendRefusesMoreDataThanTheRecordHolds) {
  HTSndFrame frame = request(0x02, 0);
  frame.dataCount = HART_DATA_SIZE + 1;
  EXPECT_EQ(hart_Send(kPort, 1, &frame, 3, 0, kTimeout), HART_ERR_DATA_COUNT);
  frame.dataCount = 0xFFFF;
  EXPECT_EQ(hart_Send(kPort, 1, &frame, 3, 0, kTimeout), HART_ERR_DATA_COUNT);
  EXPECT_TRUE(fakePlatform().calls().empty());
}

struct SendFailureCase {
  const char* name;
  std::function<void()> script;
  int32_t result;
  size_t commandsSent;
};

// A transport error is returned as its low 16 bits. The header must be answered with '!' and the
// data with '>'. Any other first character, or a failed step, stops the send, as commandsSent
// shows.
TEST_F(PassThrough, SendStopsAtTheFirstFailingStep) {
  const int transportCode = QOR_ERR_TIMEOUT & 0xFFFF;
  const std::vector<SendFailureCase> cases = {
      {"header rejected", [] { reply("?01"); }, HART_ERR_FIRST_CHARACTER, 1},
      {"header answered with '>'", [] { reply(">"); }, HART_ERR_FIRST_CHARACTER, 1},
      {"header transport failure", [=] { failure(transportCode); }, transportCode, 1},
      {"data answered with '!'",
       [] {
         reply("!01");
         reply("!01");
       },
       HART_ERR_FIRST_CHARACTER, 2},
      {"data transport failure",
       [=] {
         reply("!01");
         failure(transportCode);
       },
       transportCode, 2},
  };
  const HTSndFrame frame = request(0x02, 0);
  for (const SendFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    fakePlatform().reset();
    c.script();
    EXPECT_EQ(hart_Send(kPort, 1, &frame, 3, 0, kTimeout), c.result);
    EXPECT_EQ(fakePlatform().callTexts({kTest.sendCommand}).size(), c.commandsSent);
  }
}

// ---- the reply ----

HTRcvFrame filledFrame() {
  // Every byte starts as 0xEE, so fields the read does not write can be detected.
  HTRcvFrame frame;
  std::memset(&frame, 0xEE, sizeof frame);
  return frame;
}

bool unchanged(const HTRcvFrame& frame) {
  const HTRcvFrame pattern = filledFrame();
  return std::memcmp(&frame, &pattern, sizeof frame) == 0;
}

// A "#01HTR3" read answered "R" gives HART_NOT_READY. The slot form is checked only on controller
// builds.
TEST_F(PassThrough, RecvSendsTheReadCommand) {
  reply(">01R3");
  HTRcvFrame frame = filledFrame();
  EXPECT_EQ(hart_Recv(kPort, 1, &frame, 3, 0, kTimeout), HART_NOT_READY);
  EXPECT_EQ(transportCalls(), std::vector<std::string>{sendCall("#01HTR3")});
  if (!kTest.controller) return;
  fakePlatform().reset();
  reply(">00R3");
  EXPECT_EQ(hart_Recv(kPort, kSlotCode + 4, &frame, 3, 0, kTimeout), HART_NOT_READY);
  EXPECT_EQ(transportCalls(), slotExchange(4, "#00HTR3"));
}

// The slot comes from the caller's record. A not-ready reply leaves the frame untouched.
TEST_F(PassThrough, RecordBasedReadUsesTheCallersRecord) {
  const Initk780hCP slot = slotRecord(6);
  reply(">00R1");
  HTRcvFrame frame = filledFrame();
  EXPECT_EQ(ReadHARTslvInfo(&slot, &frame, 1, kTimeout), HART_NOT_READY);
  EXPECT_EQ(transportCalls(), slotExchange(6, "#00HTR1"));
  EXPECT_TRUE(unchanged(frame));
}

// The module's answer carrying a device reply: ">", the module address, "D",
// the channel, the preamble pairs, the frame bytes and their HART checksum
// (exclusive or of the frame bytes), as hex pairs.
std::string deviceAnswer(const std::string& preambles, const std::vector<uint8_t>& frame,
                         const std::string& head = ">01D3") {
  // Frame bytes are written as upper-case pairs, followed by the exclusive or of all of them as
  // one more pair.
  std::string text = head + preambles;
  uint8_t sum = 0;
  char pair[3];
  for (const uint8_t byte : frame) {
    std::snprintf(pair, sizeof pair, "%02X", byte);
    text += pair;
    sum ^= byte;
  }
  std::snprintf(pair, sizeof pair, "%02X", sum);
  return text + pair;
}

// The same answer from a module that does not pass the device's checksum on:
// the frame ends after its data.
std::string withoutDeviceChecksum(const std::string& answer) {
  return answer.substr(0, answer.size() - 2);
}

// The line checksum digits a module appends with the checksum on.
std::string withLineChecksum(const std::string& body) {
  // Adds the character codes of the body and appends the low byte as two upper-case hex digits.
  unsigned sum = 0;
  for (const char c : body) sum += static_cast<unsigned char>(c);
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", sum & 0xFFu);
  return body + digits;
}

// Preamble count, delimiter and the address as the read stores it: a short address fills the first
// byte and zeros the other four. byteCount includes the two status bytes, and status is the
// response code in the high byte with device status in the low byte.
struct FrameCase {
  const char* name;
  std::string reply;
  uint8_t preambles, delimiter;
  std::vector<uint8_t> address;  // all five bytes
  uint8_t command;
  uint16_t byteCount, status;
  std::vector<uint8_t> data;  // expected data bytes; the rest keep 0xEE
};

TEST_F(PassThrough, ReplyFrameParse) {
  const std::vector<FrameCase> cases = {
      {"long address, preambles, status, data",
       deviceAnswer("FFFFFFFF",
                    {0x86, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x03, 0x04, 0x00, 0x40, 0x12, 0x34}),
       4,
       0x86,
       {0x1A, 0x2B, 0x3C, 0x4D, 0x5E},
       3,
       4,
       0x0040,
       {0x12, 0x34}},
      {"short address: four zero bytes follow",
       deviceAnswer("FFFFFFFFFF", {0x06, 0x80, 0x01, 0x03, 0x00, 0x00, 0x1E}),
       5,
       0x06,
       {0x80, 0, 0, 0, 0},
       1,
       3,
       0x0000,
       {0x1E}},
      {"no preambles, no data",
       deviceAnswer("", {0x06, 0x80, 0x01, 0x02, 0x00, 0x40}),
       0,
       0x06,
       {0x80, 0, 0, 0, 0},
       1,
       2,
       0x0040,
       {}},
      {"lower-case hex",
       ">01D3ff06800102abcd"
       "e3",
       1,
       0x06,
       {0x80, 0, 0, 0, 0},
       1,
       2,
       0xABCD,
       {}},
      {"no device checksum: the frame ends after its data",
       withoutDeviceChecksum(deviceAnswer(
           "FFFFFFFF", {0x86, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x03, 0x04, 0x00, 0x40, 0x12, 0x34})),
       4,
       0x86,
       {0x1A, 0x2B, 0x3C, 0x4D, 0x5E},
       3,
       4,
       0x0040,
       {0x12, 0x34}},
      {"no device checksum, no data: the frame ends after the status",
       ">01D3FF068001020040",
       1,
       0x06,
       {0x80, 0, 0, 0, 0},
       1,
       2,
       0x0040,
       {}},
      {"state letter E before a frame",
       deviceAnswer("FF", {0x06, 0x80, 0x01, 0x03, 0x00, 0x00, 0x1E}, ">01E3"),
       1,
       0x06,
       {0x80, 0, 0, 0, 0},
       1,
       3,
       0x0000,
       {0x1E}},
      {"unknown state letter before a frame, no device checksum",
       withoutDeviceChecksum(
           deviceAnswer("FF", {0x06, 0x80, 0x01, 0x03, 0x00, 0x00, 0x1E}, ">01X3")),
       1,
       0x06,
       {0x80, 0, 0, 0, 0},
       1,
       3,
       0x0000,
       {0x1E}},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    reply(c.reply);
    HTRcvFrame frame = filledFrame();
    ASSERT_EQ(hart_Recv(kPort, 1, &frame, 3, 0, kTimeout), HART_OK);
    EXPECT_EQ(frame.preambleCount, c.preambles);
    EXPECT_EQ(frame.delimiter, c.delimiter);
    EXPECT_EQ(std::vector<uint8_t>(frame.address, frame.address + 5), c.address);
    EXPECT_EQ(frame.command, c.command);
    EXPECT_EQ(frame.byteCount, c.byteCount);
    EXPECT_EQ(frame.status, c.status);
    // Only the data bytes are written, byteCount - 2 of them. Every later byte must still be 0xEE.
    for (size_t i = 0; i < HART_DATA_SIZE; ++i) {
      EXPECT_EQ(frame.data[i], i < c.data.size() ? c.data[i] : 0xEE) << "data[" << i << "]";
    }
  }
}

struct ReadResultCase {
  const char* name;
  std::string reply;
  int32_t result;
};

class RecvResult : public HartTest, public ::testing::WithParamInterface<ReadResultCase> {};

// A number after the channel becomes the result whatever the state letter, clamped to INT32_MIN
// when it is too large. "-0", trailing text or a missing number is a frame error, except after
// "R", which stays not ready. A wrong module or channel gives HART_ERR_FRAME_SOURCE. After the
// data may come nothing or exactly one checksum byte, and a wrong one gives
// HART_ERR_FRAME_CHECKSUM. None of these writes to the frame.
TEST_P(RecvResult, LeavesTheRecordAlone) {
  const ReadResultCase& c = GetParam();
  reply(c.reply);
  HTRcvFrame frame = filledFrame();
  EXPECT_EQ(hart_Recv(kPort, 1, &frame, 3, 0, kTimeout), c.result);
  EXPECT_TRUE(unchanged(frame));
}

// A device reply to command 1 (primary variable 0x3FC00000 = 1.5) of the
// device at short address 0x80.
const std::vector<uint8_t> kCommand1 = {0x06, 0x80, 0x01, 0x07, 0x00, 0x00,
                                        0x20, 0x3F, 0xC0, 0x00, 0x00};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Answers, RecvResult, ::testing::Values(
    ReadResultCase{"NotReady", ">01R3", HART_NOT_READY},
    ReadResultCase{"NotReadyFrameLikeTextAfterIt", ">01R3FF0680", HART_NOT_READY},
    ReadResultCase{"ModuleErrorNumber", ">01E3-1", -1},
    ReadResultCase{"ModuleErrorNumberMinus2", ">01E3-2", -2},
    // The number at the frame's place is read whatever the state letter.
    ReadResultCase{"ErrorNumberAfterLetterD", ">01D3-1", -1},
    ReadResultCase{"ErrorNumberAfterNotReady", ">01R3-2", -2},
    ReadResultCase{"ErrorNumberAfterAnUnknownLetter", ">01X3-7", -7},
    ReadResultCase{"ErrorNumberBeyond32Bits", ">01E3-99999999999999", INT32_MIN},
    ReadResultCase{"ErrorNumberWithText", ">01E3-1x", HART_ERR_FRAME},
    ReadResultCase{"ErrorNumberMinusZero", ">01E3-0", HART_ERR_FRAME},
    ReadResultCase{"ErrorWithoutNumber", ">01E3", HART_ERR_FRAME},
    ReadResultCase{"Rejected", "?01", HART_ERR_FIRST_CHARACTER},
    ReadResultCase{"RejectedWithANumber", "?01E3-1", HART_ERR_FIRST_CHARACTER},
    ReadResultCase{"WrongFirstCharacter", "!01D3FF0680", HART_ERR_FIRST_CHARACTER},
    ReadResultCase{"Empty", "", HART_ERR_FIRST_CHARACTER},
    ReadResultCase{"UnknownStateLetterWithNothingAfterIt", ">01X3", HART_ERR_FRAME},
    ReadResultCase{"NotReadyWithTextThatIsNoNumber", ">01R3-x", HART_NOT_READY},
    ReadResultCase{"OtherModule", deviceAnswer("", kCommand1, ">02D3"), HART_ERR_FRAME_SOURCE},
    ReadResultCase{"OtherChannel", deviceAnswer("", kCommand1, ">01D4"), HART_ERR_FRAME_SOURCE},
    ReadResultCase{"CutBeforeTheChannel", ">01D", HART_ERR_FRAME_SOURCE},
    ReadResultCase{"NothingAfterThePrefix", ">01D3", HART_ERR_FRAME},
    // The frame of kCommand1 cut inside its data: no zeros stand in for the rest.
    ReadResultCase{"CutInsideTheData", ">01D306800107000020", HART_ERR_FRAME},
    // After the data: nothing, or exactly the one checksum byte.
    ReadResultCase{"CutInsideItsChecksum", deviceAnswer("", kCommand1).substr(0, 28), HART_ERR_FRAME},
    ReadResultCase{"ChecksumByteNotHex", withoutDeviceChecksum(deviceAnswer("", kCommand1)) + "G0", HART_ERR_FRAME},
    ReadResultCase{"ByteCountBelowTheStatusBytes", deviceAnswer("", {0x06, 0x80, 0x01, 0x01, 0x00}), HART_ERR_FRAME},
    ReadResultCase{"NotHex", ">01D3068G0102000000", HART_ERR_FRAME},
    ReadResultCase{"TextAfterTheChecksum", deviceAnswer("", kCommand1) + "00", HART_ERR_FRAME},
    ReadResultCase{"WrongHartChecksum", deviceAnswer("", kCommand1).substr(0, 27) + "00", HART_ERR_FRAME_CHECKSUM}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

TEST_F(PassThrough, ChecksumComesOffBeforeTheErrorNumberIsRead) {
  // "-1" followed by its checksum digits must not read as a longer number.
  const Initk780hCP record = remoteRecord(1, 1);
  // The line checksum digits are cut before the number is read, so "-1" plus its two digits still
  // returns -1 rather than a longer number.
  reply(withLineChecksum(">01E3-1"));
  HTRcvFrame frame = filledFrame();
  EXPECT_EQ(ReadHARTslvInfo(&record, &frame, 3, kTimeout), -1);
  reply(withLineChecksum(">01R3"));
  EXPECT_EQ(ReadHARTslvInfo(&record, &frame, 3, kTimeout), HART_NOT_READY);
  reply(withLineChecksum(deviceAnswer("", kCommand1)));
  EXPECT_EQ(ReadHARTslvInfo(&record, &frame, 3, kTimeout), HART_OK);
  // Byte count 7 leaves five data bytes. data[1] is the first byte of 1.5, 0x3F.
  EXPECT_EQ(frame.byteCount, 7);
  EXPECT_EQ(frame.data[1], 0x3F);
  EXPECT_EQ(transportCalls().back(), sendCall("#01HTR3", kTimeout, 1));
}

TEST_F(PassThrough, FlatReadTakesTheChecksumArgumentOnEveryBuild) {
  // The driver passes its port's checksum setting: a flat read cuts the digits
  // too, so "no field device" stays -1 on the controller builds as well.
  reply(withLineChecksum(">01E3-1"));
  HTRcvFrame frame = filledFrame();
  // The fifth argument, 1, makes hart_Recv expect the line checksum.
  EXPECT_EQ(hart_Recv(kPort, 1, &frame, 3, 1, kTimeout), -1);
  reply(">01E3-1");  // no digits where the setting says there are
  EXPECT_EQ(hart_Recv(kPort, 1, &frame, 3, 1, kTimeout), HART_ERR_REPLY_CHECKSUM);
  // The body is kept but the digits are replaced with "00", so the sum check fails.
  reply(withLineChecksum(">01E3-1").substr(0, 7) + "00");
  EXPECT_EQ(hart_Recv(kPort, 1, &frame, 3, 1, kTimeout), HART_ERR_REPLY_CHECKSUM);
  EXPECT_TRUE(unchanged(frame));
}

TEST_F(PassThrough, ReplyEndingInACarriageReturn) {
  // The controller builds cut it; varnhart's Uart never leaves one, so there
  // it is text after the frame, which does not hold.
  reply(deviceAnswer("", kCommand1) + "\r");
  HTRcvFrame frame = filledFrame();
  EXPECT_EQ(hart_Recv(kPort, 1, &frame, 3, 0, kTimeout),
            kTest.controller ? HART_OK : HART_ERR_FRAME);
  // 0x20 is the first data byte of kCommand1. On varnhart the failed parse leaves 0xEE in place.
  EXPECT_EQ(frame.data[0], kTest.controller ? 0x20 : 0xEE);
}

TEST_F(PassThrough, TransportFailureOfTheRead) {
  failure(QOR_ERR_TIMEOUT & 0xFFFF);
  HTRcvFrame frame = filledFrame();
  // The transport code is returned as is, and the frame is left untouched.
  EXPECT_EQ(hart_Recv(kPort, 1, &frame, 3, 0, kTimeout), QOR_ERR_TIMEOUT & 0xFFFF);
  EXPECT_TRUE(unchanged(frame));
}

}  // namespace
}  // namespace varn::hart::test
