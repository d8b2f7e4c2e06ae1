// One open serial line: a file descriptor (a tty device, a pty, or a stream
// socket handed in by a simulated backend) and the exchange on it.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "port_text.h"

namespace varn::serial {

using Clock = std::chrono::steady_clock;

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens a tty device in raw mode with the given line settings.
  int open(const std::string& device, const PortSettings& settings);
  // Takes ownership of an already connected descriptor (no line settings).
  void adopt(int fd);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Drops whatever arrived since the last exchange (a late reply, noise).
  void discardInput();
  // Writes every byte before the deadline.
  int writeAll(std::string_view bytes, Clock::time_point deadline);
  // Reads one line up to its carriage return into reply (capacity bytes,
  // terminator included), returning as soon as the carriage return arrives.
  // Non-printable bytes before the line's first printable character, carriage
  // returns among them, are line noise and are dropped. Never writes past
  // capacity: a longer line fails with QOR_ERR_REPLY_TOO_LONG and leaves its
  // first capacity - 1 characters.
  int readLine(char* reply, size_t capacity, Clock::time_point deadline);

 private:
  int fd_ = -1;
};

// One command/reply exchange with the line framing: sends command (checksum
// appended when on), reads the reply line, verifies its checksum when on. The
// reply keeps its checksum digits and loses its carriage return.
int exchangeLine(SerialPort& port, std::string_view command, bool checksum, int timeoutMs,
                 char* reply, size_t capacity);
// Sends one framed command and reads nothing.
int sendLine(SerialPort& port, std::string_view command, bool checksum, int timeoutMs);

}  // namespace varn::serial
