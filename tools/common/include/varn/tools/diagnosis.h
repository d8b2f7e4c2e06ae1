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

// Who may open a device, from its owner, group and mode and from the
// process's user and groups: what "Permission denied" is about.
struct DeviceAccess {
  std::string owner;           // user name (or number) of the device's owner
  std::string group;           // group name (or number)
  unsigned mode = 0;           // the permission bits, 0 to 0777
  bool yours = false;          // the process's user owns it
  bool inGroup = false;        // the process has the device's group
  bool groupListsYou = false;  // the group database lists the user (a login may not have it yet)
};
// The device's access as stat sees it; false when it cannot be read.
bool deviceAccess(const std::string& device, DeviceAccess& access);
// The hint for a device that refused to open for lack of permission: the
// one step that lets this user in, as its owner, group and mode call for.
std::string permissionHint(const std::string& device, const DeviceAccess& access);

// The lines after "cannot open ...": "port", "device", "reason" and "hint"
// rows. route: the port as the host named it; a tool that was given the
// device itself passes a route with only the device. detail is used when it
// belongs to code.
std::vector<std::string> explainOpenFailure(const PortRoute& route, int code,
                                            std::string_view codeMessage, const OsDetail& detail);

}  // namespace varn::tools
