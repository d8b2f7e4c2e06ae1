// Fuzzes port-open texts and port names: the text a tool or a host file
// hands to the SDK, and the name that picks the device. What the parser
// accepts must be a port the line can take.
//
// Input: the text, parsed whole as a port-open text and looked up whole and
// by its first field as a port name.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "port_text.h"
#include "qor_errors.h"

namespace {

bool isNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

void lookUp(std::string_view name) {
  std::string device;
  const int rc = varn::serial::deviceForPortName(name, device);
  if (rc != QOR_OK && rc != QOR_ERR_UNKNOWN_PORT) std::abort();
  if (rc == QOR_OK && device.empty()) std::abort();
  // A mapped name always has its device.
  if (varn::serial::portNameMapped(name) && rc != QOR_OK) std::abort();
  // A device path never comes out of the name's own text but for its number.
  if (rc == QOR_OK && !varn::serial::portNameMapped(name) && device.rfind("/dev/ttyS", 0) != 0) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("VARN_PORT_FUZZ1", "/dev/null", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  varn::serial::PortSettings settings;
  const int rc = varn::serial::parsePortText(text, settings);
  if (rc == QOR_OK) {
    // What the parser accepts is a port the line can be set to.
    if (settings.name.empty()) std::abort();
    for (const char c : settings.name) {
      if (!isNameCharacter(c)) std::abort();
    }
    if (!varn::serial::baudRateInRange(settings.baud)) std::abort();
    if (settings.dataBits < 5 || settings.dataBits > 8) std::abort();
    if (settings.stopBits != 1 && settings.stopBits != 2) std::abort();
  } else if (rc != QOR_ERR_PORT_TEXT && rc != QOR_ERR_BAUD_RATE) {
    std::abort();
  }
  lookUp(text);
  lookUp(text.substr(0, text.find(',')));
  return 0;
}
