// "BRG": gateway tags. The driver builds a gateway command from the address
// fields (a message kind, b index, c flag, d value, each the low 8 bits of
// fields 2 to 5) and exchanges it with the module on the remote line.
#include <cstdio>
#include <string_view>

#include "families.h"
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

void formatExchange(uint8_t module, GatewayBytes bytes) {
  DriverState& st = state();
  std::snprintf(st.command.data(), st.command.size(), "@%02XDC%02X%02X", module, bytes.kind,
                bytes.data);
}

// The reply byte: the two characters at index 3 and 4 as hexadecimal.
int32_t replyByte(std::string_view reply) {
  constexpr std::size_t kFirst = 3;
  constexpr std::size_t kDigits = 2;
  if (reply.size() <= kFirst) return 0;
  return low8(parseDigits(reply.substr(kFirst, kDigits), 16));
}

}  // namespace

Outcome readGateway(const ReadTag& tag) {
  DriverState& st = state();
  const Fields& f = st.fields;
  // A station number other than 0 serves only the tags whose d equals it.
  const uint8_t station = low8(parseNumber(tag.station, 10));
  if (station != 0 && station != low8(f.channel)) return Outcome::success();
  formatExchange(low8(f.moduleAddress), gatewayBytes(f, 0));
  if (const Outcome outcome = sdkOutcome(sendCommand(st.remoteHandle)); outcome.failed) {
    return outcome;
  }
  st.integers[tag.position] = replyByte(st.reply.data());
  return Outcome::success();
}

Outcome writeGateway(const WriteTag& tag) {
  DriverState& st = state();
  const Fields& f = st.fields;
  const uint8_t module = low8(f.moduleAddress);
  const uint8_t written = low8(tag.value.value.integer);
  if (needsPreselect(low8(f.channel))) {
    std::snprintf(st.command.data(), st.command.size(), "@%02XDCA3%02X", module, written);
    const int result = sendCommand(st.remoteHandle);
    if constexpr (!kBuild.ignoresGatewayPreselectFailure) {
      if (const Outcome outcome = sdkOutcome(result); outcome.failed) return outcome;
    }
  }
  formatExchange(module, gatewayBytes(f, written));
  return sdkOutcome(sendCommand(st.remoteHandle));
}

}  // namespace varn::driver
