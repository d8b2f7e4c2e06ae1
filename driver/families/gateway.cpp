// "BRG": gateway tags. The driver builds a gateway command from the address
// fields (a message kind, b index, c flag, d value, each the low 8 bits of
// fields 2 to 5) and exchanges it with the module on the remote line.
#include <cstdio>
#include <optional>
#include <string_view>

#include "families.h"
#include "reply_line.h"
#include "tag_grammar.h"

namespace varn::driver {
namespace {

struct GatewayBytes {
  uint8_t kind;  // X
  uint8_t data;  // Y
};

// Kind byte X and data byte Y; unflaggedData is Y when the flag c is not 1.
GatewayBytes gatewayBytes(const Fields& f, uint8_t unflaggedData) {
  const uint8_t a = low8(f.slot);
  const unsigned b = low8(f.inputCount);
  const uint8_t c = low8(f.outputCount);
  const uint8_t d = low8(f.channel);
  unsigned kind = 0xFE;
  if (a == 0) kind = (b * 2) & 0x7E;
  if (a == 1) kind = ((b * 2) & 0x1E) | 0x80;
  if (c == 1) return {static_cast<uint8_t>(kind | 0x01), d};
  return {static_cast<uint8_t>(kind), unflaggedData};
}

// Values d whose write is preceded by a pre-select exchange.
bool needsPreselect(uint8_t d) {
  return (d >= 0x2A && d <= 0x2F) || (d >= 0x40 && d <= 0x4F) || d == 0x80;
}

void formatExchange(SerialBuffers& buffers, uint8_t module, GatewayBytes bytes) {
  std::snprintf(buffers.command.data(), buffers.command.size(), "@%02XDC%02X%02X", module,
                bytes.kind, bytes.data);
}

constexpr char kGatewayLead = '@';
constexpr std::size_t kByteDigits = 2;

bool isHexDigit(char c) {
  return digitValue(static_cast<char32_t>(c)) >= 0;
}

// The register digits of the module's reply body: "!", the module's address
// as two upper-case hex digits, then byteDigits hex digits (2: the register
// byte; 0: pre-select) and nothing else. Nothing for any other shape.
std::optional<std::string_view> gatewayDigits(std::string_view body, uint8_t module,
                                              std::size_t byteDigits) {
  const protocol::ClassifiedReply reply = protocol::classifyReply(body, kGatewayLead, module);
  if (reply.verdict != protocol::ReplyVerdict::Accepted || reply.rest.size() != byteDigits) {
    return std::nullopt;
  }
  for (const char c : reply.rest) {
    if (!isHexDigit(c)) return std::nullopt;
  }
  return reply.rest;
}

// One exchange whose reply must have the gateway's shape; digits receives its
// register digits.
Outcome gatewayExchange(TagContext& call, uint8_t module, std::size_t byteDigits,
                        std::string_view& digits) {
  std::string_view body;
  if (const Outcome outcome = exchangeForBody(call.buffers, call.errors, call.ports.remote,
                                              call.line.checksum != 0, body);
      outcome.failed) {
    return outcome;
  }
  const std::optional<std::string_view> shaped = gatewayDigits(body, module, byteDigits);
  if (!shaped) return unacceptedReply(call.errors, body);
  digits = *shaped;
  return Outcome::success();
}

}  // namespace

Outcome readGateway(TagContext& call, const ReadTag& tag) {
  const Fields& f = call.fields;
  // A station number other than 0 serves only the tags whose d equals it.
  const uint8_t station = low8(parseNumber(tag.station, 10));
  if (station != 0 && station != low8(f.channel)) return Outcome::success();
  const uint8_t module = low8(f.moduleAddress);
  formatExchange(call.buffers, module, gatewayBytes(f, 0));
  std::string_view digits;
  if (const Outcome outcome = gatewayExchange(call, module, kByteDigits, digits); outcome.failed) {
    return outcome;
  }
  call.stores.storeInteger(tag.position, low8(parseDigits(digits, 16)));
  return Outcome::success();
}

Outcome writeGateway(TagContext& call, const WriteTag& tag) {
  const Fields& f = call.fields;
  const uint8_t module = low8(f.moduleAddress);
  int32_t value = 0;
  if (const Outcome outcome = writtenInteger(tag.value, value); outcome.failed) return outcome;
  const uint8_t written = low8(value);
  std::string_view digits;
  if (needsPreselect(low8(f.channel))) {
    std::snprintf(call.buffers.command.data(), call.buffers.command.size(), "@%02XDCA3%02X", module,
                  written);
    [[maybe_unused]] const Outcome preselected = gatewayExchange(call, module, 0, digits);
    if constexpr (!kBuild.ignoresGatewayPreselectFailure) {
      if (preselected.failed) return preselected;
    }
  }
  formatExchange(call.buffers, module, gatewayBytes(f, written));
  return gatewayExchange(call, module, kByteDigits, digits);
}

}  // namespace varn::driver
