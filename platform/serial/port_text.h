// Port-open texts ("COM3,9600,N,8,1") and the device behind a port name.
#pragma once

#include <string>
#include <string_view>

namespace varn::serial {

enum class Parity { None, Even, Odd, Mark, Space };

// Highest baud rate a port accepts; every rate from 1 up to it may be asked
// for (the standard ones through termios, others through the kernel's
// arbitrary-rate interface), and the device may still refuse it.
constexpr int kMaxBaudRate = 4'000'000;
constexpr bool baudRateInRange(int baud) {
  return baud >= 1 && baud <= kMaxBaudRate;
}

struct PortSettings {
  std::string name;  // "COM3", "TTY3": letters and digits only
  int baud = 9600;
  Parity parity = Parity::None;
  int dataBits = 8;
  int stopBits = 1;
};

// Parses "NAME,baud,parity,data,stop". The parity letter is one of N E O M S
// (either case) or empty, which means none; data bits 5 to 8; stop bits 1 or 2.
// Returns QOR_OK, QOR_ERR_PORT_TEXT, or QOR_ERR_BAUD_RATE for a baud field that
// is a whole number outside 1 to kMaxBaudRate.
int parsePortText(std::string_view text, PortSettings& out);

// Device path of a port name: the environment variable VARN_PORT_<NAME> wins;
// otherwise COMn (n >= 1) is /dev/ttyS<n-1>. Returns QOR_OK or
// QOR_ERR_UNKNOWN_PORT, recording why (os_failure.h).
int deviceForPortName(std::string_view name, std::string& device);

// True when VARN_PORT_<NAME> maps the port name to a device.
bool portNameMapped(std::string_view name);

}  // namespace varn::serial
