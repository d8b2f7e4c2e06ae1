/*
 * Provides the base every simulated module shares, plus the protocol helpers the modules use.
 * parse accepts a command only when it starts with one of five lead characters and the next two
 * uppercase hex digits equal this module's address, leaving the rest as the body. accept and
 * reject build the reply prefixes. The helpers parse hex bytes, channel numbers and signed
 * decimals, and format reals, 32-bit words, counts and bytes at fixed widths.
 */
#include "varn/sim/line/module.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace varn::sim {

Module::Module(uint8_t address) : address_(address) {}
Module::~Module() = default;

// Modules whose state does not follow the plant clock keep this empty default.
void Module::settle(PlantTime) {}

std::optional<Module::Command> Module::parse(std::string_view command) const {
  if (command.size() < 3) return std::nullopt;
  const char lead = command[0];
  if (lead != '$' && lead != '#' && lead != '@' && lead != '~' && lead != '%') return std::nullopt;
  uint8_t address = 0;
  // A command for another address yields nullopt, which the line treats as silence rather than a
  // reject.
  if (!protocol::parseHexByte(command.substr(1, 2), address) || address != address_) {
    return std::nullopt;
  }
  return Command{lead, command.substr(3)};
}

namespace {
// A reply's lead and the module's address in two hex digits, formed in one
// buffer: "?" + formatByte(...) trips a false -Wrestrict in GCC 12's
// std::string at -O3.
std::string leadAndAddress(char lead, uint8_t address) {
  char buffer[4];
  std::snprintf(buffer, sizeof buffer, "%c%02X", lead, static_cast<unsigned>(address));
  return buffer;
}
}  // namespace

std::string Module::reject() const {
  return leadAndAddress('?', address_);
}

std::string Module::accept(char lead) const {
  // A '#' command is acknowledged with a bare '>', and any other lead with '!' and the address.
  if (lead == '#') return ">";
  return leadAndAddress('!', address_);
}

namespace protocol {
namespace {
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Only uppercase digits count, so "0a" fails to parse.
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool parseHexByte(std::string_view text, uint8_t& value) {
  if (text.size() != 2) return false;
  const int high = hexDigit(text[0]);
  const int low = hexDigit(text[1]);
  if (high < 0 || low < 0) return false;
  value = static_cast<uint8_t>(high * 16 + low);
  return true;
}

bool parseChannel(std::string_view text, int channels, int& channel) {
  uint8_t value = 0;
  // The channel must be below channels. For example, "0A" with 8 channels fails.
  if (!parseHexByte(text, value) || value >= channels) return false;
  channel = value;
  return true;
}

bool parseReal(std::string_view text, float& value) {
  // A sign is required. For example, "+12.50" parses, while "12.5" and "+." do not. The loop
  // allows digits and at most one point.
  if (text.size() < 2 || (text[0] != '+' && text[0] != '-')) return false;
  const std::string_view number = text.substr(1);
  bool point = false;
  bool digit = false;
  for (char c : number) {
    if (c == '.') {
      if (point) return false;
      point = true;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      return false;
    }
  }
  if (!digit) return false;
  double magnitude = 0.0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), magnitude,
                                      std::chars_format::fixed);
  // from_chars must still consume every character, or the text is refused and value stays
  // untouched.
  if (result.ec != std::errc() || result.ptr != number.data() + number.size()) return false;
  value = static_cast<float>(text[0] == '-' ? -magnitude : magnitude);
  return true;
}

std::string formatReal(double value) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, "%+.4f", value);
  if (n < 0) return "+0.0000";
  // Most values fit in 64 characters; a longer result is formatted again into a string sized by
  // the first count.
  if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%+.4f", value);
  text.resize(static_cast<size_t>(n));
  return text;
}

std::string formatWord(uint32_t word) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%08X", static_cast<unsigned>(word));
  return buffer;
}

std::string formatCount(uint32_t count) {
  char buffer[16];
  // Ten digits cover any 32-bit value. For example, 42 becomes "0000000042".
  std::snprintf(buffer, sizeof buffer, "%010u", static_cast<unsigned>(count));
  return buffer;
}

std::string formatByte(uint8_t byte) {
  char buffer[4];
  std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned>(byte));
  return buffer;
}
}  // namespace protocol

}  // namespace varn::sim
