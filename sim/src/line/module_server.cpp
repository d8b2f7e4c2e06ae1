#include "varn/sim/line/module_server.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "line_framing.h"
#include "qor_errors.h"

namespace varn::sim {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void throwErrno(const std::string& what, int error = errno) {
  throw std::system_error(error, std::generic_category(), what);
}

// Wire time of n bytes at 10 bits per byte.
Clock::duration wireTime(size_t bytes, int baud) {
  if (baud <= 0) return Clock::duration::zero();
  const auto micros = static_cast<long long>(bytes) * 10 * 1'000'000LL / baud;
  return std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(micros));
}

}  // namespace

ModuleServer::ModuleServer(ModuleLine& line)
    : line_(&line),
      respond_([&line](std::string_view received) { return line.respond(received); }) {}

ModuleServer::ModuleServer(Responder responder, int baud)
    : respond_(std::move(responder)), baud_(baud) {}

ModuleServer::~ModuleServer() {
  stop();
}

std::string ModuleServer::startPty() {
  stop();
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) throwErrno("posix_openpt");
  port_.adopt(master);
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    const int error = errno;
    port_.close();
    throwErrno("grantpt/unlockpt", error);
  }
  std::array<char, 128> name{};
  if (::ptsname_r(master, name.data(), name.size()) != 0) {
    const int error = errno;
    port_.close();
    throwErrno("ptsname_r", error);
  }
  // Raw mode for the pty (the termios of master and slave are one): no echo,
  // no CR/NL translation, byte-wise reads.
  termios tio{};
  if (::tcgetattr(master, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(master, TCSANOW, &tio);
  }
  slaveFd_ = ::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slaveFd_ < 0) {
    const int error = errno;
    port_.close();
    throwErrno(std::string("open ") + name.data(), error);
  }
  slavePath_ = name.data();
  servedPath_ = slavePath_;
  start();
  return slavePath_;
}

void ModuleServer::startDevice(const std::string& device, const serial::PortSettings& settings) {
  stop();
  const int result = port_.open(device, settings);
  if (result == QOR_ERR_PORT_TEXT) {
    throw std::system_error(EINVAL, std::generic_category(),
                            "baud rate " + std::to_string(settings.baud) + " for " + device);
  }
  if (result != QOR_OK) throwErrno("open " + device);
  servedPath_ = device;
  start();
}

void ModuleServer::startDevice(const std::string& device) {
  serial::PortSettings settings;
  settings.baud = baud();
  startDevice(device, settings);
}

void ModuleServer::startConnected(int fd) {
  stop();
  port_.adopt(fd);
  start();
}

void ModuleServer::start() {
  stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopFd_ < 0) {
    const int error = errno;
    port_.close();
    if (slaveFd_ >= 0) ::close(slaveFd_);
    slaveFd_ = -1;
    throwErrno("eventfd", error);
  }
  thread_ = std::thread([this] { run(); });
}

void ModuleServer::stop() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopFd_, &one, sizeof one);
    thread_.join();
  }
  if (stopFd_ >= 0) ::close(stopFd_);
  stopFd_ = -1;
  port_.close();
  if (slaveFd_ >= 0) ::close(slaveFd_);
  slaveFd_ = -1;
  slavePath_.clear();
  servedPath_.clear();
}

bool ModuleServer::stopRequested() const {
  pollfd pfd{stopFd_, POLLIN, 0};
  return ::poll(&pfd, 1, 0) > 0;
}

bool ModuleServer::waitUntil(Clock::time_point deadline) {
  while (true) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return !stopRequested();
    // ppoll waits to the microsecond: pacing must not overshoot the wire time.
    const auto wait = std::min<Clock::duration>(left, std::chrono::seconds(60));
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                 wait - seconds)
                                                 .count())};
    pollfd pfd{stopFd_, POLLIN, 0};
    const int ready = ::ppoll(&pfd, 1, &timeout, nullptr);
    if (ready > 0) return false;
  }
}

void ModuleServer::run() {
  // Paced replies keep to the wire's timing only if the kernel wakes us on time.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  std::string line;
  bool discarding = false;
  std::array<char, 512> chunk{};
  while (true) {
    std::array<pollfd, 2> fds{{{port_.fd(), POLLIN, 0}, {stopFd_, POLLIN, 0}}};
    const int ready = ::poll(fds.data(), fds.size(), -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) {
      // Hang-up or error without data (a device gone away): do not spin.
      if (!waitUntil(Clock::now() + std::chrono::milliseconds(20))) return;
      continue;
    }
    const ssize_t n = ::read(port_.fd(), chunk.data(), chunk.size());
    if (n <= 0) {
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (!waitUntil(Clock::now() + std::chrono::milliseconds(20))) return;
      continue;
    }
    for (ssize_t i = 0; i < n; ++i) {
      const char c = chunk[static_cast<size_t>(i)];
      if (c == serial::kLineEnd) {
        if (!discarding) handle(line);
        line.clear();
        discarding = false;
        if (stopRequested()) return;
      } else if (!discarding) {
        if (line.size() >= kMaxLine) {
          line.clear();
          discarding = true;
        } else {
          line.push_back(c);
        }
      }
    }
  }
}

void ModuleServer::handle(std::string_view command) {
  const auto received = Clock::now();
  const auto reply = respond_(command);
  if (!reply) return;
  auto due = received;
  if (pace()) due += wireTime(command.size() + 1, baud());
  due += std::chrono::milliseconds(reply->delayMs);
  if (!waitUntil(due)) return;
  writeReply(reply->bytes, due);
}

void ModuleServer::writeReply(const std::string& bytes, Clock::time_point start) {
  const auto writeDeadline = [] { return Clock::now() + std::chrono::milliseconds(500); };
  if (!pace()) {
    port_.writeAll(bytes, writeDeadline());
    return;
  }
  // At the baud rate: each chunk goes out once its bytes would have crossed
  // the wire, in chunks of about a millisecond. The times count from when the
  // reply was due to start, not from when this thread woke up, so wake-up
  // delays do not add up over the chunks.
  const int rate = baud();
  const size_t perChunk = std::max<size_t>(1, static_cast<size_t>(rate / 10 / 1000));
  size_t sent = 0;
  while (sent < bytes.size()) {
    const size_t n = std::min(perChunk, bytes.size() - sent);
    if (!waitUntil(start + wireTime(sent + n, rate))) return;
    if (port_.writeAll(std::string_view(bytes).substr(sent, n), writeDeadline()) != QOR_OK) return;
    sent += n;
  }
}

}  // namespace varn::sim
