// Point operations of the SDK. A slot argument with the remote bit names a
// module on the serial line of the handle; the exchange uses the commands of
// remote_protocol. Slot numbers without the bit name a module in a slot of
// the controller, reached with the same commands (slot_points).
#include <array>
#include <string>

#include "qorsdk.h"
#include "remote_protocol.h"
#include "sdk_state.h"
#include "slot_points.h"

namespace varn::qorsdk {
namespace {

constexpr int kMaxChannel = 0xFF;  // a channel travels as two hex digits

// The remote module address of a slot argument with the remote bit.
int remoteAddress(int slot, uint8_t& address) {
  // Only the remote bit is stripped, and the rest must fit one byte. QOR_REMOTE | 0x12 gives
  // address 0x12, while a remainder above 0xFF or a negative one gives QOR_ERR_ADDRESS_RANGE.
  const int value = slot & ~QOR_REMOTE;
  if (value < 0 || value > 0xFF) return QOR_ERR_ADDRESS_RANGE;
  address = static_cast<uint8_t>(value);
  return QOR_OK;
}

// A channel must fit the protocol and, when the caller gives a positive
// channel count, lie below it.
int checkChannel(int channel, int count) {
  if (channel < 0 || channel > kMaxChannel) return QOR_ERR_CHANNEL_RANGE;
  // A count of 0 or less sets no bound beyond the protocol's. Channel 8 fails with count 8 but
  // passes with count 0.
  if (count > 0 && channel >= count) return QOR_ERR_CHANNEL_RANGE;
  return QOR_OK;
}

// Keeps the low count bits: count 8 turns 0x1FF into 0xFF. A count of 0, a negative count, or one
// of 32 or more leaves the word whole, which also keeps the shift below 32.
uint32_t maskToCount(uint32_t word, int count) {
  if (count > 0 && count < 32) return word & ((uint32_t{1} << count) - 1u);
  return word;
}

// Sends the command for a remote module and hands back the accepted body.
int remoteExchange(int handle, int slot, PointCommand command, int channel, double value,
                   std::string& body) {
  uint8_t address = 0;
  if (int rc = remoteAddress(slot, address); rc != QOR_OK) return rc;
  const std::string text = formatPointCommand(command, address, channel, value);
  std::string reply;
  if (int rc = exchangeText(handle, text, reply); rc != QOR_OK) return rc;
  // acceptedBody checks the reply against this command and address and gives back its body, or an
  // error code.
  std::string_view accepted;
  if (int rc = acceptedBody(command, address, reply, accepted); rc != QOR_OK) return rc;
  // The body is copied because accepted views into the local reply, which ends at return.
  body.assign(accepted);
  return QOR_OK;
}

// Runs one operation: exchanges with the module the slot argument names,
// then parses the accepted body.
template <typename Parse>
int pointOperation(int handle, int slot, PointCommand command, int channel, double value,
                   Parse parse) {
  // guarded turns any exception into QOR_ERR_DEVICE with result 0.
  return guarded(
      [&] {
        std::string body;
        // The remote bit alone chooses the serial line of handle over a controller slot; both
        // paths fill body the same way.
        const int rc = (slot & QOR_REMOTE) != 0
                           ? remoteExchange(handle, slot, command, channel, value, body)
                           : slotExchange(handle, slot, command, channel, value, body);
        // An exchange failure is recorded as is, while the parser's code goes through result to
        // give 1 or 0.
        if (rc != QOR_OK) return fail(rc);
        return result(parse(std::string_view(body)));
      },
      0);
}

// Write and clear commands succeed only on an empty body, so any text in the reply is a bad reply.
int expectEmpty(std::string_view body) {
  return body.empty() ? QOR_OK : QOR_ERR_BAD_REPLY;
}

// Sends channel 0 and value 0. The output word is written only when the whole body parses, and is
// then masked to count bits.
int readWord(int handle, int slot, PointCommand command, int count, uint32_t* word) {
  if (word == nullptr) return fail(QOR_ERR_ARGUMENT);
  return pointOperation(handle, slot, command, 0, 0.0, [&](std::string_view body) {
    uint32_t parsed = 0;
    if (!parseHexWord(body, parsed)) return int{QOR_ERR_BAD_REPLY};
    *word = maskToCount(parsed, count);
    return int{QOR_OK};
  });
}

int readWords(int handle, int slot, PointCommand command, int diCount, int doCount,
              uint32_t* diWord, uint32_t* doWord) {
  if (diWord == nullptr || doWord == nullptr) return fail(QOR_ERR_ARGUMENT);
  return pointOperation(handle, slot, command, 0, 0.0, [&](std::string_view body) {
    uint32_t inputs = 0;
    uint32_t outputs = 0;
    // The body must be exactly 16 characters: the first 8 carry the inputs and the last 8 the
    // outputs. With diCount 4, an inputs word of 0xFF is handed back as 0x0F.
    if (body.size() != 16 || !parseHexWord(body.substr(0, 8), inputs) ||
        !parseHexWord(body.substr(8), outputs)) {
      return int{QOR_ERR_BAD_REPLY};
    }
    *diWord = maskToCount(inputs, diCount);
    *doWord = maskToCount(outputs, doCount);
    return int{QOR_OK};
  });
}

// The channel is checked against diCount before any exchange; a diCount of 0 leaves only the 0 to
// 255 bound.
int readCount(int handle, int slot, PointCommand command, int channel, int diCount,
              uint32_t* count) {
  if (count == nullptr) return fail(QOR_ERR_ARGUMENT);
  if (int rc = checkChannel(channel, diCount); rc != QOR_OK) return fail(rc);
  return pointOperation(handle, slot, command, channel, 0.0, [&](std::string_view body) {
    return parseCount(body, *count) ? int{QOR_OK} : int{QOR_ERR_BAD_REPLY};
  });
}

int clearCount(int handle, int slot, PointCommand command, int channel, int diCount) {
  if (int rc = checkChannel(channel, diCount); rc != QOR_OK) return fail(rc);
  return pointOperation(handle, slot, command, channel, 0.0, expectEmpty);
}

}  // namespace
}  // namespace varn::qorsdk

using namespace varn::qorsdk;

extern "C" {

int qor_ReadDI(int handle, int slot, int diCount, uint32_t* diWord) {
  return readWord(handle, slot, PointCommand::ReadDI, diCount, diWord);
}

int qor_ReadDO(int handle, int slot, int doCount, uint32_t* doWord) {
  return readWord(handle, slot, PointCommand::ReadDO, doCount, doWord);
}

int qor_ReadDIO(int handle, int slot, int diCount, int doCount, uint32_t* diWord,
                uint32_t* doWord) {
  return readWords(handle, slot, PointCommand::ReadDIO, diCount, doCount, diWord, doWord);
}

// values must have room for QOR_AI_CHANNELS floats, and the parser's own code becomes the result.
int qor_ReadAIAll(int handle, int slot, float* values) {
  if (values == nullptr) return fail(QOR_ERR_ARGUMENT);
  return pointOperation(handle, slot, PointCommand::ReadAIAll, 0, 0.0, [&](std::string_view body) {
    return parseAnalogInputs(body, values, QOR_AI_CHANNELS);
  });
}

// The channel is bounded by aoCount when that count is positive, and the value is written only
// when the body parses.
int qor_ReadAO(int handle, int slot, int channel, int aoCount, float* value) {
  if (value == nullptr) return fail(QOR_ERR_ARGUMENT);
  if (int rc = checkChannel(channel, aoCount); rc != QOR_OK) return fail(rc);
  return pointOperation(
      handle, slot, PointCommand::ReadAO, channel, 0.0, [&](std::string_view body) {
        return parseSignedReal(body, *value) ? int{QOR_OK} : int{QOR_ERR_BAD_REPLY};
      });
}

int qor_ReadCNT(int handle, int slot, int channel, uint32_t* count) {
  // No channel count is given, so any channel from 0 to 255 is sent.
  return readCount(handle, slot, PointCommand::ReadCNT, channel, 0, count);
}

int qor_ReadDICNT(int handle, int slot, int channel, int diCount, uint32_t* count) {
  return readCount(handle, slot, PointCommand::ReadDICNT, channel, diCount, count);
}

int qor_WriteDOBit(int handle, int slot, int doCount, int channel, int value) {
  if (int rc = checkChannel(channel, doCount); rc != QOR_OK) return fail(rc);
  // Any non-zero value is sent as 1.0 and zero as 0.0.
  return pointOperation(handle, slot, PointCommand::WriteDOBit, channel, value != 0 ? 1.0 : 0.0,
                        expectEmpty);
}

int qor_WriteAO(int handle, int slot, int channel, int aoCount, float value) {
  if (int rc = checkChannel(channel, aoCount); rc != QOR_OK) return fail(rc);
  // Widening float to double is exact, so the value sent is the caller's.
  return pointOperation(handle, slot, PointCommand::WriteAO, channel, static_cast<double>(value),
                        expectEmpty);
}

int qor_ClearCNT(int handle, int slot, int channel) {
  return clearCount(handle, slot, PointCommand::ClearCNT, channel, 0);
}

int qor_ClearDICNT(int handle, int slot, int channel, int diCount) {
  return clearCount(handle, slot, PointCommand::ClearDICNT, channel, diCount);
}

// ---- K7502M multi-function module ----

int qor_ReadDIO_MF(int handle, int slot, int diCount, int doCount, uint32_t* diWord,
                   uint32_t* doWord) {
  return readWords(handle, slot, PointCommand::ReadDIO_MF, diCount, doCount, diWord, doWord);
}

int qor_WriteDO_MF(int handle, int slot, int doCount, uint32_t doWord) {
  // The whole output word is masked to doCount bits and carried as the command's value. It travels
  // as a double, which holds every 32-bit word exactly.
  return pointOperation(handle, slot, PointCommand::WriteDO_MF, 0,
                        static_cast<double>(maskToCount(doWord, doCount)), expectEmpty);
}

int qor_ReadDO_MF(int handle, int slot, int doCount, uint32_t* doWord) {
  return readWord(handle, slot, PointCommand::ReadDO_MF, doCount, doWord);
}

int qor_ReadDICNT_MF(int handle, int slot, int channel, int diCount, uint32_t* count) {
  // Same checks as qor_ReadDICNT, only with the K7502M command.
  return readCount(handle, slot, PointCommand::ReadDICNT_MF, channel, diCount, count);
}

int qor_ClearDICNT_MF(int handle, int slot, int channel, int diCount) {
  // Same checks as qor_ClearDICNT, only with the K7502M command.
  return clearCount(handle, slot, PointCommand::ClearDICNT_MF, channel, diCount);
}

}  // extern "C"
