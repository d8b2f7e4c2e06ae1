// One open serial line: a tty device, a pty, or a stream socket handed in by
// a simulated backend, and the command/reply exchange on it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "port_text.h"
#include "held_devices.h"

namespace varn::serial {

// Longest a port listens for a late reply before its next command, whatever
// its time-out (docs/varn-protocol.md, "Late replies").
constexpr int kMaxLateReplyGuardMs = 1000;

// How long the exchange after one that timed out listens for its late reply.
constexpr int lateReplyGuardMs(int timeoutMs) {
  return timeoutMs < kMaxLateReplyGuardMs ? timeoutMs : kMaxLateReplyGuardMs;
}

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens a tty device in raw mode with the given line settings. The device
  // is held exclusively by this process: QOR_ERR_PORT_IN_USE when another
  // process holds it. A second open in this process shares the first one's
  // descriptor, and the latest settings apply to both. QOR_ERR_BAUD_RATE for a
  // rate the device refuses, QOR_ERR_PORT_TEXT for data bits outside 5 to 8 or
  // stop bits other than 1 or 2, QOR_ERR_DEVICE when it cannot be opened or
  // set up.
  int open(const std::string& device, const PortSettings& settings);
  // Takes ownership of an already connected descriptor (no line settings).
  // It is never reopened: once its peer is gone every exchange fails with
  // QOR_ERR_DEVICE_LOST.
  void adopt(int fd);
  void close();
  // Open, or lost and waiting to be reopened.
  bool isOpen() const { return wire_ != nullptr || !device_.empty(); }
  // The descriptor, or -1 while lost or closed.
  int fd() const;

  // Writes every byte before the deadline. QOR_ERR_DEVICE_LOST when the device
  // or the peer went away.
  int writeAll(std::string_view bytes, Clock::time_point deadline);
  // Reads one line up to its carriage return into reply (capacity bytes,
  // terminator included), returning as soon as the carriage return arrives.
  // Every non-printable byte before the line's first printable character
  // (carriage returns included) is noise and is dropped. A control character
  // inside the line fails with QOR_ERR_CONTROL_CHARACTER once its carriage
  // return is in, leaving reply empty. Never writes past capacity: a longer
  // line fails with QOR_ERR_REPLY_TOO_LONG and leaves its first capacity - 1
  // characters. QOR_ERR_DEVICE_LOST at once when the device or the peer is gone.
  int readLine(char* reply, size_t capacity, Clock::time_point deadline);

  // One command/reply exchange (see exchangeLine). Each call, failed ones
  // included, goes to the trace sink when one is set (exchange_trace.h).
  int exchange(std::string_view command, bool checksum, int timeoutMs, char* reply,
               size_t capacity);
  // Sends one framed command and reads nothing (see sendLine); traced the same way.
  int send(std::string_view command, bool checksum, int timeoutMs);

 private:
  int exchangeUntraced(std::string_view command, bool checksum, int timeoutMs, char* reply,
                       size_t capacity);
  int sendUntraced(std::string_view command, bool checksum, int timeoutMs);
  void traceCall(std::string_view command, bool checksum, std::string_view reply,
                 bool replyExpected, int code, Clock::duration elapsed) const;
  // Reopens a lost device at its path with its settings. QOR_OK when the port
  // has a live wire, QOR_ERR_DEVICE_LOST while the device is still away.
  int reconnect();
  // Lets go of a wire that hung up, so that its lock goes with it.
  void releaseIfLost();

  std::shared_ptr<Wire> wire_;
  std::string device_;  // empty for adopted descriptors: nothing to reopen
  PortSettings settings_;
};

// One command/reply exchange with the line framing: sends command (checksum
// appended when on), reads the reply line, verifies its checksum when on. The
// reply keeps its checksum digits and loses its carriage return.
//
// Before the command goes out: a lost device is reopened (QOR_ERR_DEVICE_LOST
// while it is away); after an exchange on the wire that ended without its
// whole reply, the port listens for up to lateReplyGuardMs of that exchange's
// time-out and drops what arrives, stopping as soon as a complete line has
// been dropped; then whatever else arrived is discarded. The time-out counts
// from then, so an exchange lasts at most its time-out plus that guard.
int exchangeLine(SerialPort& port, std::string_view command, bool checksum, int timeoutMs,
                 char* reply, size_t capacity);
// Sends one framed command and reads nothing, with the same preparation.
int sendLine(SerialPort& port, std::string_view command, bool checksum, int timeoutMs);

}  // namespace varn::serial
