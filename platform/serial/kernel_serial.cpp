/*
 * Thin wrappers over Linux serial ioctls: termios2 to set and read a line's exact baud rate, and
 * the serial_struct flags for low latency. Each reads the device's current structure first and
 * changes only the fields it needs.
 */
#include "kernel_serial.h"

#include <asm/termbits.h>
#include <linux/serial.h>
#include <sys/ioctl.h>

namespace varn::serial {

bool setArbitraryBaudRate(int fd, int baud) {
  termios2 tio{};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return false;
  // Clears the rate code for output and, shifted by IBSHIFT, for input, so that BOTHER makes the
  // kernel take c_ispeed and c_ospeed as plain numbers.
  tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = static_cast<speed_t>(baud);
  tio.c_ospeed = static_cast<speed_t>(baud);
  return ::ioctl(fd, TCSETS2, &tio) == 0;
}

int reportedBaudRate(int fd) {
  termios2 tio{};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return -1;
  return static_cast<int>(tio.c_ospeed);
}

void requestLowLatency(int fd) {
  serial_struct info{};
  if (::ioctl(fd, TIOCGSERIAL, &info) != 0) return;
  if ((info.flags & ASYNC_LOW_LATENCY) != 0) return;
  info.flags |= ASYNC_LOW_LATENCY;
  ::ioctl(fd, TIOCSSERIAL, &info);  // a driver that refuses keeps its batching
}

}  // namespace varn::serial
