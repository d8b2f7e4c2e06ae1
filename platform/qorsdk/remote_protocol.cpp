/*
 * Builds the text commands of point operations and checks and parses their replies, with no I/O.
 * formatPointCommand looks up a printf form in kCommandForms and fills in the address, channel and
 * value. acceptedBody checks a reply against the lead character of that same form. The field
 * parsers then read the accepted body, each requiring its field's exact width and shape.
 */
#include "remote_protocol.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "qor_errors.h"
#include "reply_line.h"

namespace varn::qorsdk {
namespace {

// Pairs an operation with its printf form; the form's first character ('$' or '#') also decides
// which reply lead acceptedBody expects.
struct CommandForm {
  PointCommand command;
  const char* format;  // address, then channel, then value where the form has them
};

// One row per operation, as in docs/varn-protocol.md.
constexpr std::array<CommandForm, 16> kCommandForms{{
    {PointCommand::ReadDI, "$%02XDI"},
    {PointCommand::ReadDO, "$%02XDO"},
    {PointCommand::ReadDIO, "$%02XDIO"},
    {PointCommand::WriteDOBit, "#%02XDO%02X%d"},
    {PointCommand::ReadAIAll, "#%02XAI"},
    {PointCommand::ReadAO, "$%02XAO%02X"},
    {PointCommand::WriteAO, "#%02XAO%02X%+.4f"},
    {PointCommand::ReadCNT, "#%02XCN%02X"},
    {PointCommand::ClearCNT, "$%02XCL%02X"},
    {PointCommand::ReadDICNT, "#%02XDC%02X"},
    {PointCommand::ClearDICNT, "$%02XDL%02X"},
    {PointCommand::ReadDIO_MF, "$%02XMIO"},
    {PointCommand::ReadDO_MF, "$%02XMO"},
    {PointCommand::WriteDO_MF, "#%02XMO%08X"},
    {PointCommand::ReadDICNT_MF, "#%02XMC%02X"},
    {PointCommand::ClearDICNT_MF, "$%02XML%02X"},
}};

const char* formatOf(PointCommand command) {
  for (const auto& form : kCommandForms) {
    if (form.command == command) return form.format;
  }
  return "";
}

bool isHexDigit(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
}

}  // namespace

// Each case passes the arguments its form consumes: address only, address and output word,
// address, channel and bit, or address, channel and real. For example, WriteAO with address 2,
// channel 1 and value 2.5 gives "#02AO01+2.5000", and ReadDI with address 0x1A gives "$1ADI".
std::string formatPointCommand(PointCommand command, uint8_t address, int channel, double value) {
  std::array<char, 64> text{};
  const char* format = formatOf(command);
  int length = 0;
  switch (command) {
    case PointCommand::ReadDI:
    case PointCommand::ReadDO:
    case PointCommand::ReadDIO:
    case PointCommand::ReadAIAll:
    case PointCommand::ReadDIO_MF:
    case PointCommand::ReadDO_MF:
      length = std::snprintf(text.data(), text.size(), format, address);
      break;
    // A value of 5.0 gives the word 00000005; a negative value or one above the 32-bit range sends
    // word 0.
    case PointCommand::WriteDO_MF:
      // The word travels in the double exactly; anything else is no word.
      length = std::snprintf(text.data(), text.size(), format, address,
                             value >= 0.0 && value <= 4294967295.0
                                 ? static_cast<unsigned>(static_cast<uint32_t>(value))
                                 : 0u);
      break;
    case PointCommand::WriteDOBit:
      // Any non-zero value sends bit 1, so 0.5 turns the output on.
      length =
          std::snprintf(text.data(), text.size(), format, address, channel, value != 0.0 ? 1 : 0);
      break;
    case PointCommand::WriteAO:
      length = std::snprintf(text.data(), text.size(), format, address, channel, value);
      break;
    default:
      length = std::snprintf(text.data(), text.size(), format, address, channel);
      break;
  }
  // snprintf reports the untruncated length, so the copy is capped at the 63 characters the buffer
  // holds; an encoding error gives an empty command.
  if (length < 0) return {};
  return std::string(text.data(), std::min(static_cast<size_t>(length), text.size() - 1));
}

// body is set only on acceptance, and then points into reply, so it is valid only while reply is.
// A Bad verdict, or any verdict not listed, yields QOR_ERR_BAD_REPLY.
int acceptedBody(PointCommand command, uint8_t address, std::string_view reply,
                 std::string_view& body) {
  const protocol::ClassifiedReply classified =
      protocol::classifyReply(reply, formatOf(command)[0], address);
  switch (classified.verdict) {
    case protocol::ReplyVerdict::Accepted:
      body = classified.rest;
      return QOR_OK;
    case protocol::ReplyVerdict::Rejected:
      return QOR_ERR_REJECTED;
    case protocol::ReplyVerdict::Bad:
      break;
  }
  return QOR_ERR_BAD_REPLY;
}

// Exactly eight hex digits, in either case, fill 32 bits with no overflow: "0000001F" gives 31.
// word is untouched on failure.
bool parseHexWord(std::string_view text, uint32_t& word) {
  if (text.size() != 8) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (!isHexDigit(c)) return false;
    value = (value << 4) | static_cast<uint32_t>(hexValue(c));
  }
  word = value;
  return true;
}

// Ten decimal digits are accumulated in 64 bits because 9999999999 exceeds 32 bits; "4294967295"
// passes and "4294967296" is refused.
bool parseCount(std::string_view text, uint32_t& count) {
  if (text.size() != 10) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) return false;
  count = static_cast<uint32_t>(value);
  return true;
}

bool parseSignedReal(std::string_view text, float& value) {
  // The modules write "%+.4f": sign, digits, point, exactly four decimals. A
  // value of any other shape is a cut or garbled reply ("+2" of "+2.5000").
  constexpr size_t kDecimals = 4;
  if (text.size() < 1 + 1 + 1 + kDecimals || (text[0] != '+' && text[0] != '-')) return false;
  // For "+12.3456" (size 8) the point must sit at index 3; every other character after the sign
  // must be a digit.
  const size_t point = text.size() - kDecimals - 1;
  if (text[point] != '.') return false;
  for (size_t i = 1; i < text.size(); ++i) {
    if (i != point && !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  // from_chars takes no leading '+'.
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  const char* last = text.data() + text.size();
  float parsed = 0.0f;
  auto [end, ec] = std::from_chars(first, last, parsed);
  if (ec != std::errc() || end != last) return false;
  value = parsed;
  return true;
}

// Values are split at each '+' or '-' after the status character: "N+1.0000-2.5000" gives 1.0 and
// -2.5. Under- and over-range statuses still store the values and return their range code.
int parseAnalogInputs(std::string_view body, float* values, int capacity) {
  if (body.empty()) return QOR_ERR_BAD_REPLY;
  const char status = body[0];
  int code = QOR_OK;
  if (status == 'U') {
    code = QOR_ERR_AI_UNDER_RANGE;
  } else if (status == 'O') {
    code = QOR_ERR_AI_OVER_RANGE;
  } else if (status != 'N') {
    return QOR_ERR_BAD_REPLY;
  }
  // Parse every token before storing any, so a malformed reply changes nothing.
  std::array<float, 32> parsed{};
  int count = 0;
  size_t start = 1;
  while (start < body.size()) {
    size_t next = start + 1;
    while (next < body.size() && body[next] != '+' && body[next] != '-') ++next;
    // A reply carrying more values than the caller's capacity is refused outright rather than cut,
    // so a capacity of 0 refuses every reply.
    if (count == capacity || count == static_cast<int>(parsed.size())) return QOR_ERR_BAD_REPLY;
    if (!parseSignedReal(body.substr(start, next - start), parsed[static_cast<size_t>(count)])) {
      return QOR_ERR_BAD_REPLY;
    }
    ++count;
    start = next;
  }
  if (count == 0) return QOR_ERR_BAD_REPLY;
  for (int i = 0; i < count; ++i) values[i] = parsed[static_cast<size_t>(i)];
  return code;
}

}  // namespace varn::qorsdk
