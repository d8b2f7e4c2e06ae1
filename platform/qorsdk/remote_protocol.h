// Commands and replies of the SDK's point operations on Varn protocol modules
// (docs/varn-protocol.md). Pure text functions, no I/O.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varn::qorsdk {

enum class PointCommand {
  ReadDI,
  ReadDO,
  ReadDIO,
  WriteDOBit,
  ReadAIAll,
  ReadAO,
  WriteAO,
  ReadCNT,
  ClearCNT,
  ReadDICNT,
  ClearDICNT,
  // The multi-function module's forms (K7502M).
  ReadDIO_MF,
  ReadDO_MF,
  WriteDO_MF,
  ReadDICNT_MF,
  ClearDICNT_MF,
};

// The command text for a module address, a channel and, for writes, a value
// (WriteDO_MF: the output word).
std::string formatPointCommand(PointCommand command, uint8_t address, int channel = 0,
                               double value = 0.0);

// Checks the reply's lead character ("!" plus the address after "$" commands,
// ">" after "#" commands) and hands back the text after it. QOR_OK,
// QOR_ERR_REJECTED for a "?" reply, QOR_ERR_BAD_REPLY otherwise.
int acceptedBody(PointCommand command, uint8_t address, std::string_view reply,
                 std::string_view& body);

// Field parsers: the whole text must be the field, in its exact shape
// (parseSignedReal: "%+.4f", sign and four decimals).
bool parseHexWord(std::string_view text, uint32_t& word);
bool parseCount(std::string_view text, uint32_t& count);
bool parseSignedReal(std::string_view text, float& value);

// Analog input reply body: status character, then 1 to 15 signed reals.
// values receives what the reply holds; the rest stays as it was.
// Returns QOR_OK, QOR_ERR_AI_UNDER_RANGE, QOR_ERR_AI_OVER_RANGE or QOR_ERR_BAD_REPLY.
int parseAnalogInputs(std::string_view body, float* values, int capacity);

}  // namespace varn::qorsdk
