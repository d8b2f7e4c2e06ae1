// The termios of a serial line: raw bytes, the framing of the port text and
// its baud rate, whatever an earlier user of the device left behind.
#pragma once

#include <termios.h>

#include <string>
#include <vector>

#include "port_text.h"

namespace varn::serial {

// True for the rates termios names, 50 to 4,000,000 baud.
bool isStandardBaudRate(int baud);
// Those rates, ascending.
std::vector<int> standardBaudRates();

// The termios for settings, from what the device had before: raw bytes, no
// flow control of either kind (hardware or XON/XOFF), the character size,
// parity and stop bits asked for, input parity checking when parity is on (a
// byte with a parity or framing error reads as NUL, which the line reader
// refuses inside a reply), reads that never wait, and the rate when it is a
// standard one (other rates keep what was there until configureLine sets them).
termios lineTermios(const termios& before, const PortSettings& settings);

// Puts an open tty into the settings and asks its driver for low latency.
// QOR_OK; QOR_ERR_BAUD_RATE when the device refuses the rate or runs at
// another one afterwards; QOR_ERR_DEVICE for any other failure (a file that
// is not a tty among them). A failure records its OS detail, naming device.
int configureLine(int fd, const PortSettings& settings, const std::string& device);

}  // namespace varn::serial
