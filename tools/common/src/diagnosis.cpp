#include "varn/tools/diagnosis.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "port_text.h"
#include "qor_errors.h"

namespace varn::tools {
namespace {

struct Hint {
  int osError;            // 0: keyed by code alone
  int code;               // 0: any code
  std::string_view text;  // "{device}" and "{variable}" are filled in
};

// The usual reasons a line does not open, and what to do about each.
constexpr Hint kHints[] = {
    {ENOENT, 0, "no such device: is the adapter plugged in (ls /dev/ttyUSB* /dev/ttyACM*)?"},
    {EACCES, 0,
     "not permitted: add your user to the dialout group (sudo usermod -aG dialout $USER), "
     "then log in again"},
    {EPERM, 0, "not permitted: add your user to the dialout group, then log in again"},
    {ENOTTY, 0, "{device} is not a serial device (a tty or a pty)"},
    {EISDIR, 0, "{device} is a directory, not a serial device"},
    {ENXIO, 0, "no hardware answers behind {device}"},
    {ENODEV, 0, "no hardware answers behind {device}"},
    {EBUSY, 0, "{device} is busy"},
    {0, QOR_ERR_PORT_IN_USE, "another process holds {device}: see which with fuser {device}"},
    {0, QOR_ERR_BAUD_RATE, "the device refuses this baud rate: use a standard one"},
    {0, QOR_ERR_UNKNOWN_PORT, "set {variable} to the line's device"},
};

std::string filled(std::string_view text, const PortRoute& route) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 8) == "{device}") {
      out += route.device;
      i += 7;
    } else if (text.substr(i, 10) == "{variable}") {
      out += route.variable;
      i += 9;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string codeText(int32_t code) {
  // Negative HART results (-1: no reply, -n: module n) are small codes too.
  if (code > -0x10000 && code < 0x10000) return std::to_string(code);
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(code));
  return text;
}

PortRoute routePort(std::string_view name) {
  PortRoute route;
  route.name = std::string(name);
  for (char& c : route.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  route.variable = "VARN_PORT_" + route.name;
  std::string device;
  if (serial::deviceForPortName(route.name, device) == QOR_OK) route.device = device;
  route.fromVariable = serial::portNameMapped(route.name);
  return route;
}

std::vector<std::string> explainOpenFailure(const PortRoute& route, int code,
                                            std::string_view codeMessage, const OsDetail& detail) {
  std::vector<std::string> lines;
  lines.push_back("status:  " + codeText(code) + " " + std::string(codeMessage));
  if (!route.name.empty()) lines.push_back("port:    " + route.name);
  if (route.name.empty()) {
    lines.push_back("device:  " + route.device);
  } else if (route.device.empty()) {
    lines.push_back("device:  none: " + route.name + " has no default device and " +
                    route.variable + " is not set");
  } else if (route.fromVariable) {
    lines.push_back("device:  " + route.device + " (from " + route.variable + ")");
  } else {
    lines.push_back("device:  " + route.device + " (" + route.name + "'s default; " +
                    route.variable + " is not set)");
  }
  const bool detailFits = detail.code == code && !detail.text.empty();
  // A name with no device has said all there is on the device line.
  if (detailFits && code != QOR_ERR_UNKNOWN_PORT) lines.push_back("reason:  " + detail.text);
  for (const Hint& hint : kHints) {
    const bool byError = hint.osError != 0 && detailFits && hint.osError == detail.osError;
    const bool byCode = hint.osError == 0 && hint.code == code;
    if (byError || byCode) {
      lines.push_back("hint:    " + filled(hint.text, route));
      break;
    }
  }
  if (!route.variable.empty()) {
    lines.push_back("change:  " + route.variable + "=/dev/ttyUSB0 leads port " + route.name +
                    " to another device");
  }
  return lines;
}

}  // namespace varn::tools
