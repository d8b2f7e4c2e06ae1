#include "serial_port.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "exchange_trace.h"
#include "line_framing.h"
#include "line_settings.h"
#include "os_failure.h"
#include "qor_errors.h"

namespace varn::serial {
namespace {

using protocol::frameLine;
using protocol::isControlCharacter;
using protocol::isPrintable;
using protocol::kLineEnd;

using Chunk = std::array<unsigned char, 256>;

int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  // Round up so that poll never returns just before the deadline.
  return static_cast<int>(left.count()) + 1;
}

// Errors of a device that went away (a pty whose other side closed, an
// unplugged adapter) or of a socket whose peer closed.
bool meansGone(int error) {
  return error == EIO || error == ENXIO || error == ENODEV || error == EPIPE || error == ECONNRESET;
}

// The wire's name in a message.
std::string wireName(const Wire& wire) {
  return wire.path.empty() ? std::string("the slot-bus connection") : wire.path;
}

int markLost(Wire& wire, const std::string& what, int error) {
  wire.lost = true;
  recordOsFailure(QOR_ERR_DEVICE_LOST, what, error);
  return QOR_ERR_DEVICE_LOST;
}

int deviceFailure(const std::string& what, int error) {
  recordOsFailure(QOR_ERR_DEVICE, what, error);
  return QOR_ERR_DEVICE;
}

// Waits up to timeoutMs for input and reads what is there. QOR_OK with count 0
// when nothing came; QOR_ERR_DEVICE_LOST on a hang-up. A raw tty reads 0 both
// when it is empty and when it hung up, so poll's hang-up flag tells them apart.
int receive(Wire& wire, Chunk& chunk, int timeoutMs, size_t& count) {
  count = 0;
  pollfd pfd{wire.fd, POLLIN, 0};
  const int ready = ::poll(&pfd, 1, timeoutMs);
  if (ready < 0) {
    const int error = errno;
    return error == EINTR ? QOR_OK : deviceFailure("poll " + wireName(wire), error);
  }
  if (ready == 0) return QOR_OK;
  if ((pfd.revents & POLLNVAL) != 0) return deviceFailure("poll " + wireName(wire), EBADF);
  const bool hungUp = (pfd.revents & (POLLHUP | POLLERR)) != 0;
  const ssize_t n = ::read(wire.fd, chunk.data(), chunk.size());
  if (n > 0) {
    count = static_cast<size_t>(n);
    return QOR_OK;
  }
  const int error = n < 0 ? errno : 0;
  if (error == EINTR) return QOR_OK;
  if (hungUp || meansGone(error) || (n == 0 && wire.socket)) {
    return markLost(wire, error != 0 ? "read " + wireName(wire) : wireName(wire) + " hung up",
                    error);
  }
  return error == 0 || error == EAGAIN ? QOR_OK : deviceFailure("read " + wireName(wire), error);
}

// Drops whatever arrived since the last exchange (noise, a reply nobody
// read); a line that keeps babbling is left at the deadline.
int discardInput(Wire& wire, Clock::time_point deadline) {
  Chunk chunk{};
  size_t count = 0;
  do {
    if (int rc = receive(wire, chunk, 0, count); rc != QOR_OK) return rc;
  } while (count > 0 && Clock::now() < deadline);
  return QOR_OK;
}

int writeOn(Wire& wire, std::string_view bytes, Clock::time_point deadline) {
  size_t written = 0;
  while (written < bytes.size()) {
    const char* data = bytes.data() + written;
    const size_t left = bytes.size() - written;
    // A socket whose peer closed would raise SIGPIPE on write.
    const ssize_t n =
        wire.socket ? ::send(wire.fd, data, left, MSG_NOSIGNAL) : ::write(wire.fd, data, left);
    if (n > 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    const int error = n < 0 ? errno : 0;
    if (error == EINTR) continue;
    if (meansGone(error)) return markLost(wire, "write " + wireName(wire), error);
    if (n < 0 && error != EAGAIN) return deviceFailure("write " + wireName(wire), error);
    pollfd pfd{wire.fd, POLLOUT, 0};
    const int ready = ::poll(&pfd, 1, millisecondsUntil(deadline));
    if (ready == 0) return QOR_ERR_TIMEOUT;
    if (ready < 0) {
      const int pollError = errno;
      if (pollError != EINTR) return deviceFailure("poll " + wireName(wire), pollError);
    }
  }
  return QOR_OK;
}

// Builds a reply line from received bytes: noise skipped up to the first
// printable byte, then the text up to the carriage return.
class ReplyAssembler {
 public:
  enum class Step { More, Complete, TooLong, ControlCharacter };

  ReplyAssembler(char* reply, size_t capacity) : reply_(reply), capacity_(capacity) {
    reply_[0] = '\0';
  }

  Step add(unsigned char c) {
    if (!started_) {
      if (!isPrintable(c)) return Step::More;
      started_ = true;
    }
    if (c == static_cast<unsigned char>(kLineEnd)) {
      return sawControl_ ? Step::ControlCharacter : Step::Complete;
    }
    if (sawControl_) return Step::More;  // the rest of a line that is refused anyway
    if (isControlCharacter(c)) {
      sawControl_ = true;
      reply_[0] = '\0';
      return Step::More;
    }
    if (length_ + 1 >= capacity_) return Step::TooLong;
    reply_[length_++] = static_cast<char>(c);
    reply_[length_] = '\0';
    return Step::More;
  }

  bool sawControl() const { return sawControl_; }
  void clear() { reply_[0] = '\0'; }

 private:
  char* reply_;
  size_t capacity_;
  size_t length_ = 0;
  bool started_ = false;
  bool sawControl_ = false;
};

struct LineRead {
  int rc = QOR_OK;
  bool ended = false;  // the line's carriage return was taken off the wire
};

LineRead readLineOn(Wire& wire, char* reply, size_t capacity, Clock::time_point deadline) {
  ReplyAssembler line(reply, capacity);
  Chunk chunk{};
  while (true) {
    size_t count = 0;
    if (int rc = receive(wire, chunk, millisecondsUntil(deadline), count); rc != QOR_OK) {
      line.clear();
      return {rc, false};
    }
    for (size_t i = 0; i < count; ++i) {
      switch (line.add(chunk[i])) {
        case ReplyAssembler::Step::More:
          break;
        case ReplyAssembler::Step::Complete:
          return {QOR_OK, true};
        case ReplyAssembler::Step::TooLong:
          return {QOR_ERR_REPLY_TOO_LONG, false};
        case ReplyAssembler::Step::ControlCharacter:
          return {QOR_ERR_CONTROL_CHARACTER, true};
      }
    }
    // Checked after every read, not only after an empty one: a line that
    // keeps sending noise must not hold the exchange past its deadline.
    if (Clock::now() >= deadline) {
      line.clear();
      return {line.sawControl() ? QOR_ERR_CONTROL_CHARACTER : QOR_ERR_TIMEOUT, false};
    }
  }
}

// A reply may still come: the next exchange listens for it first.
void markUnsettled(Wire& wire, int timeoutMs) {
  wire.unsettled = true;
  wire.unsettledSince = Clock::now();
  wire.guard = std::chrono::milliseconds(lateReplyGuardMs(timeoutMs));
}

// Before a command on an unsettled wire: drops what arrives until a complete
// line (the late reply) has gone by, or until the line has been quiet for the
// guard since the exchange that left it unsettled or since its last byte,
// whichever is later. Never longer than the guard from now.
int settle(Wire& wire) {
  if (!wire.unsettled) return QOR_OK;
  wire.unsettled = false;
  const auto cap = Clock::now() + wire.guard;
  auto quietSince = wire.unsettledSince;
  bool inLine = false;
  Chunk chunk{};
  while (true) {
    const auto quietEnd = std::min(quietSince + wire.guard, cap);
    if (Clock::now() >= quietEnd) return QOR_OK;
    size_t count = 0;
    if (int rc = receive(wire, chunk, millisecondsUntil(quietEnd), count); rc != QOR_OK) return rc;
    if (count == 0) continue;
    quietSince = Clock::now();
    for (size_t i = 0; i < count; ++i) {
      const unsigned char c = chunk[i];
      if (isPrintable(c)) {
        inLine = true;
      } else if (c == static_cast<unsigned char>(kLineEnd) && inLine) {
        return QOR_OK;
      }
    }
  }
}

// Everything before a command goes out on a wire whose exchange lock is held,
// then the command. The time-out counts from the end of the settling.
int sendOn(Wire& wire, std::string_view command, bool checksum, Clock::time_point& deadline,
           int timeoutMs) {
  if (int rc = settle(wire); rc != QOR_OK) return rc;
  deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  if (int rc = discardInput(wire, deadline); rc != QOR_OK) return rc;
  const int rc = writeOn(wire, frameLine(command, checksum), deadline);
  if (rc == QOR_ERR_TIMEOUT) markUnsettled(wire, timeoutMs);  // part of it may still go out
  return rc;
}

int exchangeOn(Wire& wire, std::string_view command, bool checksum, int timeoutMs, char* reply,
               size_t capacity) {
  Clock::time_point deadline;
  if (int rc = sendOn(wire, command, checksum, deadline, timeoutMs); rc != QOR_OK) return rc;
  const LineRead read = readLineOn(wire, reply, capacity, deadline);
  if (!read.ended && (read.rc == QOR_ERR_TIMEOUT || read.rc == QOR_ERR_REPLY_TOO_LONG ||
                      read.rc == QOR_ERR_CONTROL_CHARACTER)) {
    markUnsettled(wire, timeoutMs);
  }
  if (read.rc != QOR_OK) return read.rc;
  if (checksum && !protocol::checksumMatches(reply)) return QOR_ERR_CHECKSUM;
  return QOR_OK;
}

// Opens (or shares) the device and puts the line into settings. A shared line
// that cannot take the new settings is put back as its other holders had it.
int openWire(const std::string& device, const PortSettings& settings, std::shared_ptr<Wire>& out) {
  std::shared_ptr<Wire> wire;
  bool shared = false;
  if (int rc = holdDevice(device, wire, shared); rc != QOR_OK) return rc;
  int rc = QOR_OK;
  {
    std::lock_guard guard(wire->exchangeLock);
    rc = configureLine(wire->fd, settings, device);
    if (rc == QOR_OK) {
      wire->settings = settings;
    } else if (shared) {
      // The detail is of the settings asked for, not of putting the old ones back.
      OsFailure failure = takeOsFailure();
      configureLine(wire->fd, wire->settings, device);
      restoreOsFailure(std::move(failure));
    }
  }
  if (rc != QOR_OK) {
    releaseWire(wire);
    return rc;
  }
  out = std::move(wire);
  return QOR_OK;
}

}  // namespace

SerialPort::~SerialPort() {
  close();
}

int SerialPort::open(const std::string& device, const PortSettings& settings) {
  clearOsFailure();
  close();
  // Settings that did not come through the port-text parser get its checks.
  if (settings.dataBits < 5 || settings.dataBits > 8 ||
      (settings.stopBits != 1 && settings.stopBits != 2)) {
    return QOR_ERR_PORT_TEXT;
  }
  if (!baudRateInRange(settings.baud)) return QOR_ERR_BAUD_RATE;
  if (int rc = openWire(device, settings, wire_); rc != QOR_OK) return rc;
  device_ = device;
  settings_ = settings;
  return QOR_OK;
}

void SerialPort::adopt(int fd) {
  close();
  wire_ = adoptDescriptor(fd);
}

void SerialPort::close() {
  releaseWire(wire_);
  device_.clear();
}

int SerialPort::fd() const {
  return wire_ ? wire_->fd : -1;
}

int SerialPort::reconnect() {
  if (wire_ && !wire_->lost) return QOR_OK;
  if (device_.empty()) return wire_ ? QOR_ERR_DEVICE_LOST : QOR_ERR_PORT_NOT_OPEN;
  releaseWire(wire_);
  // Whatever stops the reopen (no device yet, another process got it first),
  // the device is still lost to this port.
  if (openWire(device_, settings_, wire_) != QOR_OK) {
    OsFailure failure = takeOsFailure();
    failure.code = QOR_ERR_DEVICE_LOST;
    failure.text = failure.text.empty() ? device_ + " is still away"
                                        : "reopening " + device_ + ": " + failure.text;
    restoreOsFailure(std::move(failure));
    return QOR_ERR_DEVICE_LOST;
  }
  return QOR_OK;
}

void SerialPort::releaseIfLost() {
  if (wire_ && wire_->lost && !device_.empty()) releaseWire(wire_);
}

int SerialPort::writeAll(std::string_view bytes, Clock::time_point deadline) {
  if (!wire_) return device_.empty() ? QOR_ERR_PORT_NOT_OPEN : QOR_ERR_DEVICE_LOST;
  std::lock_guard guard(wire_->exchangeLock);
  return writeOn(*wire_, bytes, deadline);
}

int SerialPort::readLine(char* reply, size_t capacity, Clock::time_point deadline) {
  if (reply == nullptr || capacity == 0) return QOR_ERR_ARGUMENT;
  reply[0] = '\0';
  if (!wire_) return device_.empty() ? QOR_ERR_PORT_NOT_OPEN : QOR_ERR_DEVICE_LOST;
  std::lock_guard guard(wire_->exchangeLock);
  return readLineOn(*wire_, reply, capacity, deadline).rc;
}

int SerialPort::exchange(std::string_view command, bool checksum, int timeoutMs, char* reply,
                         size_t capacity) {
  if (reply == nullptr || capacity == 0) return QOR_ERR_ARGUMENT;
  const auto started = Clock::now();
  const int rc = exchangeUntraced(command, checksum, timeoutMs, reply, capacity);
  if (tracing()) traceCall(command, checksum, reply, true, rc, Clock::now() - started);
  return rc;
}

int SerialPort::send(std::string_view command, bool checksum, int timeoutMs) {
  const auto started = Clock::now();
  const int rc = sendUntraced(command, checksum, timeoutMs);
  if (tracing()) traceCall(command, checksum, "", false, rc, Clock::now() - started);
  return rc;
}

int SerialPort::exchangeUntraced(std::string_view command, bool checksum, int timeoutMs,
                                 char* reply, size_t capacity) {
  reply[0] = '\0';
  clearOsFailure();
  if (int rc = reconnect(); rc != QOR_OK) return rc;
  const std::shared_ptr<Wire> wire = wire_;
  int rc = QOR_OK;
  {
    std::lock_guard guard(wire->exchangeLock);
    rc = exchangeOn(*wire, command, checksum, timeoutMs, reply, capacity);
  }
  releaseIfLost();
  return rc;
}

int SerialPort::sendUntraced(std::string_view command, bool checksum, int timeoutMs) {
  clearOsFailure();
  if (int rc = reconnect(); rc != QOR_OK) return rc;
  const std::shared_ptr<Wire> wire = wire_;
  int rc = QOR_OK;
  {
    std::lock_guard guard(wire->exchangeLock);
    Clock::time_point deadline;
    rc = sendOn(*wire, command, checksum, deadline, timeoutMs);
  }
  releaseIfLost();
  return rc;
}

void SerialPort::traceCall(std::string_view command, bool checksum, std::string_view reply,
                           bool replyExpected, int code, Clock::duration elapsed) const {
  std::string framed = frameLine(command, checksum);
  framed.pop_back();  // the carriage return
  traceExchange(ExchangeTrace{device_, framed, reply, replyExpected, code, elapsed});
}

int exchangeLine(SerialPort& port, std::string_view command, bool checksum, int timeoutMs,
                 char* reply, size_t capacity) {
  return port.exchange(command, checksum, timeoutMs, reply, capacity);
}

int sendLine(SerialPort& port, std::string_view command, bool checksum, int timeoutMs) {
  return port.send(command, checksum, timeoutMs);
}

}  // namespace varn::serial
