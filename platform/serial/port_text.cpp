/*
 * Parses port-open texts into PortSettings and resolves port names to device paths. parsePortText
 * splits the text on commas and needs exactly five fields. It checks the name, parity, data bits
 * and stop bits before the baud rate, and writes out only when all of them pass. deviceForPortName
 * tries VARN_PORT_<NAME> first, then COMn.
 */
#include "port_text.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <vector>

#include "os_failure.h"
#include "qor_errors.h"

namespace varn::serial {
namespace {

constexpr size_t kMaxNameLength = 16;

bool parseInt(std::string_view text, int& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole field must be digits, with at most a leading minus: "9x" fails because parsing stops
  // before the end, and "+8" or " 8" fail outright.
  return ec == std::errc() && end == text.data() + text.size();
}

// A baud field is a whole decimal number, optionally negative; one outside
// 1 to kMaxBaudRate (even past what an int holds) is a bad rate rather than a
// malformed text.
int parseBaudRate(std::string_view text, int& baud) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view digits = negative ? text.substr(1) : text;
  // Examples: "+9600" and an empty field fail this digit check, and "96a" stops short of its end;
  // both are malformed. "-5", "0" and a 25-digit number are whole numbers out of range, so they
  // give QOR_ERR_BAUD_RATE.
  if (digits.empty() || !std::isdigit(static_cast<unsigned char>(digits[0]))) {
    return QOR_ERR_PORT_TEXT;
  }
  unsigned long long value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (end != digits.data() + digits.size()) return QOR_ERR_PORT_TEXT;
  if (ec != std::errc() && ec != std::errc::result_out_of_range) return QOR_ERR_PORT_TEXT;
  if (ec == std::errc::result_out_of_range || negative || value < 1 ||
      value > static_cast<unsigned long long>(kMaxBaudRate)) {
    return QOR_ERR_BAUD_RATE;
  }
  baud = static_cast<int>(value);
  return QOR_OK;
}

bool validName(std::string_view name) {
  // Between 1 and 16 characters, starting with a letter, with letters and digits only: "COM3"
  // passes, while "3COM" and "COM_3" fail.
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
  // An empty field, as in "COM3,9600,,8,1", means no parity.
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
    // With no comma left, substr takes the rest of the text. A trailing comma therefore adds an
    // empty sixth field, and "COM3,9600,N,8,1," fails the count below.
    fields.push_back(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (fields.size() != 5) return QOR_ERR_PORT_TEXT;

  PortSettings settings;
  if (!validName(fields[0])) return QOR_ERR_PORT_TEXT;
  settings.name = std::string(fields[0]);
  // Stored upper-case, so "com3,..." and "COM3,..." give the same settings.
  for (char& c : settings.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!parseParity(fields[2], settings.parity)) return QOR_ERR_PORT_TEXT;
  // The character-size table has rows for 5 to 8 data bits only.
  if (!parseInt(fields[3], settings.dataBits) || settings.dataBits < 5 || settings.dataBits > 8) {
    return QOR_ERR_PORT_TEXT;
  }
  if (!parseInt(fields[4], settings.stopBits) ||
      (settings.stopBits != 1 && settings.stopBits != 2)) {
    return QOR_ERR_PORT_TEXT;
  }
  // Last, so that a malformed text is reported as such whatever its rate.
  if (int rc = parseBaudRate(fields[1], settings.baud); rc != QOR_OK) return rc;
  // Built in a local, so out is left untouched on every failure.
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
  // A variable that is set but empty counts as unset.
  return mapped != nullptr && *mapped != '\0' ? mapped : nullptr;
}
}  // namespace

// validName runs first, so an invalid name never reaches the environment lookup.
bool portNameMapped(std::string_view name) {
  std::string upper;
  return validName(name) && mappedDevice(name, upper) != nullptr;
}

int deviceForPortName(std::string_view name, std::string& device) {
  if (!validName(name)) {
    recordOsFailure(QOR_ERR_UNKNOWN_PORT,
                    "port name \"" + std::string(name) + "\" is not a letter and letters or digits",
                    0);
    return QOR_ERR_UNKNOWN_PORT;
  }
  std::string upper;
  if (const char* mapped = mappedDevice(name, upper)) {
    device = mapped;
    return QOR_OK;
  }
  // "COM" alone is skipped. "com10" becomes "COM10", which maps to /dev/ttyS9; "COM0" and "COM257"
  // fail the range check.
  if (upper.size() > 3 && upper.compare(0, 3, "COM") == 0) {
    int number = 0;
    if (parseInt(std::string_view(upper).substr(3), number) && number >= 1 && number <= 256) {
      device = "/dev/ttyS" + std::to_string(number - 1);
      return QOR_OK;
    }
  }
  // Reached, for example, by "TTY3" when VARN_PORT_TTY3 is unset.
  recordOsFailure(QOR_ERR_UNKNOWN_PORT,
                  "port " + upper + " has no device: VARN_PORT_" + upper + " is not set", 0);
  return QOR_ERR_UNKNOWN_PORT;
}

}  // namespace varn::serial
