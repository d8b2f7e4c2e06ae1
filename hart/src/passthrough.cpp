// HART pass-through: a request goes to the module in two commands (header,
// then data); the field device's reply is fetched with a third, polled until
// the module has it.
#include <climits>
#include <string_view>

#include "commands.h"
#include "exchange.h"

namespace varn::hart {
namespace {

constexpr uint8_t kLongAddress = 0x80;  // delimiter bit: five address bytes
constexpr size_t kLongAddressBytes = 5;
constexpr size_t kStatusBytes = 2;  // counted in the byte count, ahead of the data
constexpr std::string_view kReplyCommand = "HTR";

// The state letter after the module address of an answer: "not ready yet".
// The module also writes D (a frame follows) or E (an error number follows),
// but what follows the channel tells them apart on its own.
constexpr char kNotReady = 'R';

size_t addressBytes(uint8_t delimiter) {
  return (delimiter & kLongAddress) ? kLongAddressBytes : 1;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads a HART frame as hex pairs. Every pair must be two hex digits and lie
// inside the text; a pair that does not marks the reader failed, so a cut
// or garbled frame is never read as zeros.
class FrameReader {
 public:
  explicit FrameReader(std::string_view text) : text_(text) {}
  bool failed() const { return failed_; }
  bool atEnd() const { return position_ >= text_.size(); }
  bool nextIs(uint8_t value) const { return !atEnd() && peek() == value; }
  uint8_t byte() {
    const int value = peek();
    if (value < 0) {
      failed_ = true;
      return 0;
    }
    position_ += 2;
    sum_ ^= static_cast<uint8_t>(value);
    return static_cast<uint8_t>(value);
  }
  // The exclusive or of the bytes read since the last restart.
  uint8_t sum() const { return sum_; }
  void restartSum() { sum_ = 0; }

 private:
  int peek() const {
    if (position_ + 2 > text_.size()) return -1;
    const int high = hexDigit(text_[position_]);
    const int low = hexDigit(text_[position_ + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
  }
  std::string_view text_;
  size_t position_ = 0;
  uint8_t sum_ = 0;
  bool failed_ = false;
};

// The module's error number: "-" and decimal digits, nothing else.
bool parseErrorNumber(std::string_view text, int32_t& number) {
  if (text.size() < 2 || text[0] != '-') return false;
  long long value = 0;
  for (const char c : text.substr(1)) {
    if (c < '0' || c > '9') return false;
    // Past 32 bits the number only saturates.
    if (value <= -static_cast<long long>(INT32_MIN)) value = value * 10 + (c - '0');
  }
  if (value == 0) return false;  // "-0" is no error number, and 0 would read as success
  number = value > -static_cast<long long>(INT32_MIN) ? INT32_MIN : static_cast<int32_t>(-value);
  return true;
}

// The device's reply frame: preambles, delimiter, address, command, byte
// count, status, data and, when the module passes it on, the HART checksum
// byte (exclusive or of delimiter to the last data byte); nothing else after
// the data. Written to reply only when all holds.
int32_t parseFrame(std::string_view text, HTRcvFrame& reply) {
  FrameReader frame(text);
  uint8_t preambles = 0;
  while (frame.nextIs(0xFF)) {
    frame.byte();
    ++preambles;  // 8 bits, as the record holds it
  }
  frame.restartSum();
  const uint8_t delimiter = frame.byte();
  uint8_t address[kLongAddressBytes] = {};
  for (size_t i = 0; i < addressBytes(delimiter); ++i) address[i] = frame.byte();
  const uint8_t command = frame.byte();
  const uint8_t byteCount = frame.byte();
  const uint8_t responseCode = frame.byte();
  const uint8_t deviceStatus = frame.byte();
  if (frame.failed() || byteCount < kStatusBytes) return HART_ERR_FRAME;
  const size_t dataCount = byteCount - kStatusBytes;  // at most 253
  uint8_t data[HART_DATA_SIZE];
  for (size_t i = 0; i < dataCount; ++i) data[i] = frame.byte();
  if (frame.failed()) return HART_ERR_FRAME;
  if (!frame.atEnd()) {
    const uint8_t expectedSum = frame.sum();
    const uint8_t checksum = frame.byte();
    if (frame.failed() || !frame.atEnd()) return HART_ERR_FRAME;
    if (checksum != expectedSum) return HART_ERR_FRAME_CHECKSUM;
  }

  reply.preambleCount = preambles;
  reply.delimiter = delimiter;
  for (size_t i = 0; i < kLongAddressBytes; ++i) reply.address[i] = address[i];
  reply.command = command;
  for (size_t i = 0; i < dataCount; ++i) reply.data[i] = data[i];
  reply.byteCount = byteCount;
  reply.status = static_cast<uint16_t>(responseCode << 8 | deviceStatus);
  return HART_OK;
}

}  // namespace

int32_t sendHartRequest(const Initk780hCP& record, const HTSndFrame* request, uint8_t channel,
                        uint16_t timeout) {
  // More data than the record holds would be read past its end.
  if (request->dataCount > HART_DATA_SIZE) return HART_ERR_DATA_COUNT;

  CommandText header = CommandText::format(Command::HartRequest, record, channel);
  header.appendHexByte(request->preambleCount);
  header.appendHexByte(request->delimiter);
  for (size_t i = 0; i < addressBytes(request->delimiter); ++i) {
    header.appendHexByte(request->address[i]);
  }
  header.appendHexByte(request->command);
  Reply reply;
  if (const int32_t result = exchange(record, Command::HartRequest, header, reply, timeout);
      result != HART_OK) {
    return result;
  }

  CommandText data = CommandText::format(Command::HartData, record, channel);
  for (size_t i = 0; i < request->dataCount; ++i) data.appendHexByte(request->data[i]);
  // The slot chosen for the header still holds.
  return exchange(record, Command::HartData, data, reply, timeout, SlotSteps::None);
}

int32_t readHartReply(const Initk780hCP& record, HTRcvFrame* reply, uint8_t channel,
                      uint16_t timeout) {
  const CommandText line = CommandText::format(Command::HartReply, record, channel);
  Reply answer;
  if (const int32_t result = transact(record, Command::HartReply, line, answer, timeout);
      result != HART_OK) {
    return result;
  }
  if (!leadMatches(answer, line)) return HART_ERR_FIRST_CHARACTER;
  // The answer repeats the module address and the channel of the command
  // around its state letter: ">" address, letter, channel, then the frame or
  // the error number. An answer for another module or channel is not this
  // channel's reply.
  const std::string_view command = line.view();
  const size_t replyCommand = command.find(kReplyCommand);
  const std::string_view address = command.substr(1, replyCommand - 1);
  const std::string_view channelText = command.substr(replyCommand + kReplyCommand.size());
  const std::string_view text = answer.view();
  const size_t letterAt = 1 + address.size();
  const size_t restAt = letterAt + 1 + channelText.size();
  if (text.size() < restAt || text.substr(1, address.size()) != address ||
      text.substr(letterAt + 1, channelText.size()) != channelText) {
    return HART_ERR_FRAME_SOURCE;
  }
  // A frame never starts with "-": an error number stands there whatever the
  // letter says.
  const std::string_view rest = text.substr(restAt);
  if (int32_t number = 0; parseErrorNumber(rest, number)) return number;
  if (text[letterAt] == kNotReady) return HART_NOT_READY;
  return parseFrame(rest, *reply);
}

}  // namespace varn::hart
