// What a tool says when a serial line will not open, and how it shows a
// status code: the code and its message, where the port leads (its device,
// and the VARN_PORT_<NAME> variable that would change that), the operating
// system's reason, and a hint for the usual causes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varn::tools {

// A status code as every tool prints it: "0x14001" for the SDK's and the
// driver's own codes, decimal for small ones ("0", "33", "-1").
std::string codeText(int32_t code);

// Where a port name leads, as the SDK resolves it.
struct PortRoute {
  std::string name;           // "COM3", "TTY3"
  std::string variable;       // "VARN_PORT_COM3"
  std::string device;         // empty when the name leads to no device
  bool fromVariable = false;  // the variable chose the device (else COMn's default)
};
PortRoute routePort(std::string_view name);

// The SDK's account of a failure (qor_GetLastErrorDetail).
struct OsDetail {
  int code = 0;  // the failure it belongs to; 0: none
  int osError = 0;
  std::string text;
};

// The lines after "cannot open ...": "port", "device", "reason" and "hint"
// rows. route: the port as the host named it; a tool that was given the
// device itself passes a route with only the device. detail is used when it
// belongs to code.
std::vector<std::string> explainOpenFailure(const PortRoute& route, int code,
                                            std::string_view codeMessage, const OsDetail& detail);

}  // namespace varn::tools
