// Port-open texts ("COM3,9600,N,8,1") and the device behind a port name.
#pragma once

#include <string>
#include <string_view>

namespace varn::serial {

enum class Parity { None, Even, Odd, Mark, Space };

struct PortSettings {
  std::string name;  // "COM3", "TTY3": letters and digits only
  int baud = 9600;
  Parity parity = Parity::None;
  int dataBits = 8;
  int stopBits = 1;
};

// Parses "NAME,baud,parity,data,stop". The parity letter is one of N E O M S
// (either case) or empty, which means none. Returns QOR_OK or QOR_ERR_PORT_TEXT.
int parsePortText(std::string_view text, PortSettings& out);

// Device path of a port name: the environment variable VARN_PORT_<NAME> wins;
// otherwise COMn (n >= 1) is /dev/ttyS<n-1>. Returns QOR_OK or
// QOR_ERR_UNKNOWN_PORT.
int deviceForPortName(std::string_view name, std::string& device);

// True when VARN_PORT_<NAME> maps the port name to a device.
bool portNameMapped(std::string_view name);

}  // namespace varn::serial
