// HART pass-through: hart_Send, hart_Recv and ReadHARTslvInfo.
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
  EXPECT_EQ(std::strlen("$01HT305829A1234567800"), 22u);
  EXPECT_EQ(std::strlen("$01HT305029A00"), 14u);
}

TEST_F(PassThrough, SendToASlotSelectsTheSlotBeforeTheHeaderOnly) {
  const HTSndFrame frame = request(0x02, 1);
  reply("!00");
  reply(">");
  EXPECT_EQ(hart_Send(kPort, kSlotCode + 2, &frame, 3, 0, kTimeout), HART_OK);
  std::vector<std::string> expected;
  if (kTest.controller) {
    expected = {timeoutCall(), slotCall(2), sendCall("$00HT305029A01"), sendCall("#00HTS3")};
  } else {  // the code is an address on a PC: 0x102
    expected = {sendCall("$102HT305029A01", kHeaderTimeout), sendCall("#102HTS3", kDataTimeout)};
  }
  EXPECT_EQ(transportCalls(), expected);
}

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
  HTRcvFrame frame;
  std::memset(&frame, 0xEE, sizeof frame);
  return frame;
}

bool unchanged(const HTRcvFrame& frame) {
  const HTRcvFrame pattern = filledFrame();
  return std::memcmp(&frame, &pattern, sizeof frame) == 0;
}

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

TEST_F(PassThrough, RecordBasedReadUsesTheCallersRecord) {
  const Initk780hCP slot = slotRecord(6);
  reply(">00R1");
  HTRcvFrame frame = filledFrame();
  EXPECT_EQ(ReadHARTslvInfo(&slot, &frame, 1, kTimeout), HART_NOT_READY);
  EXPECT_EQ(transportCalls(), slotExchange(6, "#00HTR1"));
  EXPECT_TRUE(unchanged(frame));
}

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
       ">01D3FFFFFFFF861A2B3C4D5E03040040"
       "1234",
       4,
       0x86,
       {0x1A, 0x2B, 0x3C, 0x4D, 0x5E},
       3,
       4,
       0x0040,
       {0x12, 0x34}},
      {"short address: four zero bytes follow",
       ">01D3FFFFFFFFFF0680010300001E",
       5,
       0x06,
       {0x80, 0, 0, 0, 0},
       1,
       3,
       0x0000,
       {0x1E}},
      {"no preambles", ">01D30680010200400", 0, 0x06, {0x80, 0, 0, 0, 0}, 1, 2, 0x0040, {}},
      {"lower-case hex", ">01D3ff06800102abcd", 1, 0x06, {0x80, 0, 0, 0, 0}, 1, 2, 0xABCD, {}},
      {"ends before the byte count says: missing bytes read 0",
       ">01D306800105000012",
       0,
       0x06,
       {0x80, 0, 0, 0, 0},
       1,
       5,
       0x0000,
       {0x12, 0x00, 0x00}},
      {"byte count below 2: no data",
       ">01D3068001010000AA",
       0,
       0x06,
       {0x80, 0, 0, 0, 0},
       1,
       1,
       0,
       {}},
      {"a non-hex character ends its pair",
       ">01D3068G0102000",
       0,
       0x06,
       {0x08, 0, 0, 0, 0},
       1,
       2,
       0,
       {}},
      {"device checksum after the data is ignored",
       ">01D3FF06800103000011"
       "97",
       1,
       0x06,
       {0x80, 0, 0, 0, 0},
       1,
       3,
       0,
       {0x11}},
      {"nothing after the prefix", ">01D3", 0, 0, {0, 0, 0, 0, 0}, 0, 0, 0, {}},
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

TEST_F(PassThrough, ReadResultsThatLeaveTheRecordAlone) {
  const std::vector<ReadResultCase> cases = {
      {"not ready", ">01R3", HART_NOT_READY},
      {"not ready, frame-like text after it", ">01R3FF0680", HART_NOT_READY},
      {"negative number at index 5", ">01E3-3", -3},
      {"negative number wins over a wrong first character", "?01E3-1", -1},
      {"negative number beyond 32 bits", ">01E3-99999999999999", INT32_MIN},
      {"wrong first character", "!01D3FF0680", HART_ERR_FIRST_CHARACTER},
      {"empty", "", HART_ERR_FIRST_CHARACTER},
  };
  for (const ReadResultCase& c : cases) {
    SCOPED_TRACE(c.name);
    reply(c.reply);
    HTRcvFrame frame = filledFrame();
    EXPECT_EQ(hart_Recv(kPort, 1, &frame, 3, 0, kTimeout), c.result);
    EXPECT_TRUE(unchanged(frame));
  }
}

TEST_F(PassThrough, ChecksumComesOffBeforeTheErrorNumberIsRead) {
  // With "-1" followed by checksum digits such as "43", reading first would give -143.
  const Initk780hCP record = remoteRecord(1, 1);
  reply(">01E3-143");
  HTRcvFrame frame = filledFrame();
  EXPECT_EQ(ReadHARTslvInfo(&record, &frame, 3, kTimeout), -1);
  reply(">01R3C4");
  EXPECT_EQ(ReadHARTslvInfo(&record, &frame, 3, kTimeout), HART_NOT_READY);
  reply(
      ">01D30680010300001E"
      "9B"
      "C4");
  EXPECT_EQ(ReadHARTslvInfo(&record, &frame, 3, kTimeout), HART_OK);
  EXPECT_EQ(frame.byteCount, 3);
  EXPECT_EQ(frame.data[0], 0x1E);
  EXPECT_EQ(transportCalls().back(), sendCall("#01HTR3", kTimeout, 1));
}

TEST_F(PassThrough, ReplyEndingInACarriageReturn) {
  // The controller builds cut it; on varnhart (whose Uart never leaves one)
  // it stays behind the data, where nothing reads it.
  reply(">01D3068001030000AB\r");
  HTRcvFrame frame = filledFrame();
  EXPECT_EQ(hart_Recv(kPort, 1, &frame, 3, 0, kTimeout), HART_OK);
  EXPECT_EQ(frame.data[0], 0xAB);
  EXPECT_EQ(frame.data[1], 0xEE);
}

TEST_F(PassThrough, TransportFailureOfTheRead) {
  failure(QOR_ERR_TIMEOUT & 0xFFFF);
  HTRcvFrame frame = filledFrame();
  EXPECT_EQ(hart_Recv(kPort, 1, &frame, 3, 0, kTimeout), QOR_ERR_TIMEOUT & 0xFFFF);
  EXPECT_TRUE(unchanged(frame));
}

}  // namespace
}  // namespace varn::hart::test
