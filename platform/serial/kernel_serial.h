// Linux serial interfaces that <termios.h> does not reach: arbitrary baud
// rates (termios2) and the low-latency flag of a serial driver. Their kernel
// header clashes with <termios.h>, so they live in a unit of their own.
#pragma once

namespace varn::serial {

// Sets both directions of the line to baud through termios2 (BOTHER), the
// rest of the settings untouched. False when the device refuses the call.
bool setArbitraryBaudRate(int fd, int baud);

// The output rate the device reports now, in baud; -1 when it cannot say.
int reportedBaudRate(int fd);

// Asks the serial driver to hand received bytes over at once (USB adapters
// otherwise batch them for milliseconds). Devices without the request, ptys
// among them, are left as they are.
void requestLowLatency(int fd);

}  // namespace varn::serial
