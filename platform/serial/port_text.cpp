#include "port_text.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <vector>

#include "qor_errors.h"

namespace varn::serial {
namespace {

constexpr size_t kMaxNameLength = 16;

bool parseInt(std::string_view text, int& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool validName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  if (!std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

struct ParityLetter {
  char letter;
  Parity parity;
};
constexpr std::array<ParityLetter, 5> kParityLetters{{
    {'N', Parity::None},
    {'E', Parity::Even},
    {'O', Parity::Odd},
    {'M', Parity::Mark},
    {'S', Parity::Space},
}};

bool parseParity(std::string_view text, Parity& parity) {
  if (text.empty()) {
    parity = Parity::None;
    return true;
  }
  if (text.size() != 1) return false;
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  for (const auto& entry : kParityLetters) {
    if (entry.letter == upper) {
      parity = entry.parity;
      return true;
    }
  }
  return false;
}

}  // namespace

int parsePortText(std::string_view text, PortSettings& out) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    fields.push_back(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (fields.size() != 5) return QOR_ERR_PORT_TEXT;

  PortSettings settings;
  if (!validName(fields[0])) return QOR_ERR_PORT_TEXT;
  settings.name = std::string(fields[0]);
  for (char& c : settings.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!parseInt(fields[1], settings.baud) || settings.baud <= 0) return QOR_ERR_PORT_TEXT;
  if (!parseParity(fields[2], settings.parity)) return QOR_ERR_PORT_TEXT;
  if (!parseInt(fields[3], settings.dataBits) || settings.dataBits < 5 || settings.dataBits > 8) {
    return QOR_ERR_PORT_TEXT;
  }
  if (!parseInt(fields[4], settings.stopBits) || (settings.stopBits != 1 && settings.stopBits != 2)) {
    return QOR_ERR_PORT_TEXT;
  }
  out = std::move(settings);
  return QOR_OK;
}

namespace {
// The device VARN_PORT_<NAME> maps a valid port name to, or null.
const char* mappedDevice(std::string_view name, std::string& upper) {
  upper.assign(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string variable = "VARN_PORT_" + upper;
  const char* mapped = std::getenv(variable.c_str());
  return mapped != nullptr && *mapped != '\0' ? mapped : nullptr;
}
}  // namespace

bool portNameMapped(std::string_view name) {
  std::string upper;
  return validName(name) && mappedDevice(name, upper) != nullptr;
}

int deviceForPortName(std::string_view name, std::string& device) {
  if (!validName(name)) return QOR_ERR_UNKNOWN_PORT;
  std::string upper;
  if (const char* mapped = mappedDevice(name, upper)) {
    device = mapped;
    return QOR_OK;
  }
  if (upper.size() > 3 && upper.compare(0, 3, "COM") == 0) {
    int number = 0;
    if (parseInt(std::string_view(upper).substr(3), number) && number >= 1 && number <= 256) {
      device = "/dev/ttyS" + std::to_string(number - 1);
      return QOR_OK;
    }
  }
  return QOR_ERR_UNKNOWN_PORT;
}

}  // namespace varn::serial
