#include "serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "line_framing.h"
#include "qor_errors.h"

namespace varn::serial {
namespace {

struct BaudEntry {
  int baud;
  speed_t speed;
};
constexpr std::array<BaudEntry, 22> kBaudRates{{
    {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},
    {38400, B38400},     {57600, B57600},     {115200, B115200},   {230400, B230400},
    {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    {3000000, B3000000}, {4000000, B4000000},
}};

constexpr std::array<tcflag_t, 4> kCharacterSizes{CS5, CS6, CS7, CS8};

bool speedFor(int baud, speed_t& speed) {
  for (const auto& entry : kBaudRates) {
    if (entry.baud == baud) {
      speed = entry.speed;
      return true;
    }
  }
  return false;
}

int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  // Round up so that poll never returns just before the deadline.
  return static_cast<int>(left.count()) + 1;
}

bool isPrintable(unsigned char c) { return c >= 0x20 && c < 0x7F; }

}  // namespace

SerialPort::~SerialPort() { close(); }

int SerialPort::open(const std::string& device, const PortSettings& settings) {
  close();
  speed_t speed{};
  if (!speedFor(settings.baud, speed)) return QOR_ERR_PORT_TEXT;

  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return QOR_ERR_DEVICE;

  termios tio{};
  if (tcgetattr(fd, &tio) != 0) {
    ::close(fd);
    return QOR_ERR_DEVICE;
  }
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  tio.c_cflag |= kCharacterSizes[static_cast<size_t>(settings.dataBits - 5)];
  switch (settings.parity) {
    case Parity::None: break;
    case Parity::Even: tio.c_cflag |= PARENB; break;
    case Parity::Odd: tio.c_cflag |= PARENB | PARODD; break;
    case Parity::Mark: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case Parity::Space: tio.c_cflag |= PARENB | CMSPAR; break;
  }
  if (settings.stopBits == 2) tio.c_cflag |= CSTOPB;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    ::close(fd);
    return QOR_ERR_DEVICE;
  }
  fd_ = fd;
  return QOR_OK;
}

void SerialPort::adopt(int fd) {
  close();
  fd_ = fd;
  const int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

void SerialPort::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void SerialPort::discardInput() {
  if (fd_ < 0) return;
  // tcflush does not apply to sockets, so drain by reading.
  std::array<char, 256> scratch{};
  while (::read(fd_, scratch.data(), scratch.size()) > 0) {
  }
}

int SerialPort::writeAll(std::string_view bytes, Clock::time_point deadline) {
  if (fd_ < 0) return QOR_ERR_PORT_NOT_OPEN;
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return QOR_ERR_DEVICE;
    pollfd pfd{fd_, POLLOUT, 0};
    const int ready = ::poll(&pfd, 1, millisecondsUntil(deadline));
    if (ready == 0) return QOR_ERR_TIMEOUT;
    if (ready < 0 && errno != EINTR) return QOR_ERR_DEVICE;
  }
  return QOR_OK;
}

int SerialPort::readLine(char* reply, size_t capacity, Clock::time_point deadline) {
  if (fd_ < 0) return QOR_ERR_PORT_NOT_OPEN;
  if (reply == nullptr || capacity == 0) return QOR_ERR_ARGUMENT;
  size_t length = 0;
  bool started = false;
  reply[0] = '\0';
  std::array<unsigned char, 256> chunk{};
  while (true) {
    pollfd pfd{fd_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, millisecondsUntil(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return QOR_ERR_DEVICE;
    }
    if (ready == 0) return QOR_ERR_TIMEOUT;
    const ssize_t n = ::read(fd_, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      // A pty whose other side has closed reports EIO: nothing will answer.
      if (errno == EIO) {
        if (Clock::now() >= deadline) return QOR_ERR_TIMEOUT;
        pollfd idle{-1, 0, 0};
        ::poll(&idle, 0, std::min(millisecondsUntil(deadline), 10));
        continue;
      }
      return QOR_ERR_DEVICE;
    }
    if (n == 0) {
      // End of stream (socket peer gone): wait out the time-out like a dead wire.
      if (Clock::now() >= deadline) return QOR_ERR_TIMEOUT;
      pollfd idle{-1, 0, 0};
      ::poll(&idle, 0, std::min(millisecondsUntil(deadline), 10));
      continue;
    }
    for (ssize_t i = 0; i < n; ++i) {
      const unsigned char c = chunk[static_cast<size_t>(i)];
      // Before the first printable character every byte is line noise, a
      // carriage return too: it ends no line that has not begun.
      if (!started) {
        if (!isPrintable(c)) continue;
        started = true;
      }
      if (c == static_cast<unsigned char>(kLineEnd)) {
        reply[length] = '\0';
        return QOR_OK;
      }
      if (length + 1 >= capacity) {
        reply[length] = '\0';
        return QOR_ERR_REPLY_TOO_LONG;
      }
      reply[length++] = static_cast<char>(c);
    }
  }
}

int exchangeLine(SerialPort& port, std::string_view command, bool checksum, int timeoutMs,
                 char* reply, size_t capacity) {
  if (reply == nullptr || capacity == 0) return QOR_ERR_ARGUMENT;
  reply[0] = '\0';
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  port.discardInput();
  if (int rc = port.writeAll(frameLine(command, checksum), deadline); rc != QOR_OK) return rc;
  if (int rc = port.readLine(reply, capacity, deadline); rc != QOR_OK) return rc;
  if (checksum && !checksumMatches(reply)) return QOR_ERR_CHECKSUM;
  return QOR_OK;
}

int sendLine(SerialPort& port, std::string_view command, bool checksum, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  port.discardInput();
  return port.writeAll(frameLine(command, checksum), deadline);
}

}  // namespace varn::serial
