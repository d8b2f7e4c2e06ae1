// HART pass-through: a request goes to the module in two commands (header,
// then data); the field device's reply is fetched with a third, polled until
// the module has it.
#include <climits>

#include "commands.h"
#include "exchange.h"

namespace varn::hart {
namespace {

constexpr uint8_t kLongAddress = 0x80;  // delimiter bit: five address bytes
constexpr size_t kFrameStart = 5;       // the reply's frame (or error number) starts here
constexpr size_t kStateIndex = 3;       // 'R': the reply is not ready yet
constexpr size_t kLongAddressBytes = 5;

size_t addressBytes(uint8_t delimiter) {
  return (delimiter & kLongAddress) ? kLongAddressBytes : 1;
}

// Reads a reply frame as hex pairs from a position; pairs past the end read 0.
class FrameReader {
 public:
  FrameReader(std::string_view text, size_t position) : text_(text), position_(position) {}
  bool atEnd() const { return position_ >= text_.size(); }
  uint8_t peekByte() const { return static_cast<uint8_t>(hexDigitsAt(text_, position_, 2)); }
  uint8_t byte() {
    const uint8_t value = peekByte();
    position_ += 2;
    return value;
  }
  uint16_t word() {
    const auto value = static_cast<uint16_t>(hexDigitsAt(text_, position_, 4));
    position_ += 4;
    return value;
  }

 private:
  std::string_view text_;
  size_t position_;
};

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
  cutCarriageReturn(answer);
  // The checksum comes off before the error number is read: its two digits
  // would otherwise extend the number.
  cutChecksum(record, answer);
  if (const long number = decimalAt(answer, kFrameStart); number < 0) {
    return number < INT32_MIN ? INT32_MIN : static_cast<int32_t>(number);
  }
  if (!leadMatches(answer, line)) return HART_ERR_FIRST_CHARACTER;
  if (answer.at(kStateIndex) == 'R') return HART_NOT_READY;

  // Parsed into locals first: the caller's record changes only on success.
  FrameReader frame(answer.view(), kFrameStart);
  uint8_t preambles = 0;
  while (!frame.atEnd() && frame.peekByte() == 0xFF) {
    frame.byte();
    ++preambles;  // 8 bits, as the record holds it
  }
  const uint8_t delimiter = frame.byte();
  uint8_t address[kLongAddressBytes] = {};
  for (size_t i = 0; i < addressBytes(delimiter); ++i) address[i] = frame.byte();
  const uint8_t command = frame.byte();
  const uint8_t byteCount = frame.byte();
  const uint16_t status = frame.word();
  // byteCount counts the two status bytes; at most 253 data bytes follow.
  const size_t dataCount = byteCount > 2 ? byteCount - 2u : 0;
  uint8_t data[HART_DATA_SIZE];
  for (size_t i = 0; i < dataCount; ++i) data[i] = frame.byte();

  reply->preambleCount = preambles;
  reply->delimiter = delimiter;
  for (size_t i = 0; i < kLongAddressBytes; ++i) reply->address[i] = address[i];
  reply->command = command;
  for (size_t i = 0; i < dataCount; ++i) reply->data[i] = data[i];
  reply->byteCount = byteCount;
  reply->status = status;
  return HART_OK;
}

}  // namespace varn::hart
