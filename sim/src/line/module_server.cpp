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

#include "qor_errors.h"
#include "varn/sim/line/plant_framing.h"

namespace varn::sim {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void throwErrno(const std::string& what, int error = errno) {
  throw std::system_error(error, std::generic_category(), what);
}

// How long before a timed chunk is due the serving thread stops sleeping and
// waits out the rest on the clock. The kernel wakes a sleeper some 50 to 70 µs
// late; the wait on the clock is exact, and costs at most this much of a core
// per chunk (a chunk is about a millisecond of wire time).
constexpr auto kWaitOnClock = std::chrono::microseconds(100);

// Lateness of the latest paced chunks that the server keeps.
constexpr size_t kLatenessKept = 4096;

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
  {
    std::lock_guard lock(latenessMutex_);
    lateness_.clear();
  }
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

void ModuleServer::run() {
  // Paced and dripped replies keep their timing only if the kernel wakes us on time.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  std::string line;
  bool discarding = false;
  // After a hang-up or an error without data (a device gone away) the port is
  // left alone for a while, so that the loop does not spin on it.
  Clock::time_point quietUntil{};
  while (true) {
    writeDue();
    const auto now = Clock::now();
    std::optional<Clock::time_point> wake;
    if (!outgoing_.empty()) {
      wake = nextChunk(outgoing_.front(), startOf(outgoing_.front())).at - kWaitOnClock;
    }
    if (now < quietUntil && (!wake || quietUntil < *wake)) wake = quietUntil;
    timespec timeout{};
    if (wake) {
      // ppoll waits to the microsecond: pacing must not overshoot the wire time.
      const auto wait = std::clamp<Clock::duration>(*wake - now, Clock::duration::zero(),
                                                    std::chrono::seconds(60));
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
      timeout.tv_sec = static_cast<time_t>(seconds.count());
      timeout.tv_nsec = static_cast<long>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(wait - seconds).count());
    }
    std::array<pollfd, 2> fds{
        {{now >= quietUntil ? port_.fd() : -1, POLLIN, 0}, {stopFd_, POLLIN, 0}}};
    const int ready = ::ppoll(fds.data(), fds.size(), wake ? &timeout : nullptr, nullptr);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    if ((fds[0].revents & POLLIN) == 0) {
      quietUntil = Clock::now() + std::chrono::milliseconds(20);
      continue;
    }
    if (!receive(line, discarding, quietUntil)) return;
  }
}

bool ModuleServer::receive(std::string& line, bool& discarding, Clock::time_point& quietUntil) {
  std::array<char, 512> chunk{};
  const ssize_t n = ::read(port_.fd(), chunk.data(), chunk.size());
  if (n <= 0) {
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    quietUntil = Clock::now() + std::chrono::milliseconds(20);
    return true;
  }
  const auto received = Clock::now();
  for (ssize_t i = 0; i < n; ++i) {
    const char c = chunk[static_cast<size_t>(i)];
    if (c == framing::kCarriageReturn) {
      if (!discarding) handle(line, received);
      line.clear();
      discarding = false;
      if (stopRequested()) return false;
    } else if (!discarding) {
      if (line.size() >= kMaxLine) {
        line.clear();
        discarding = true;
      } else {
        line.push_back(c);
      }
    }
  }
  return true;
}

void ModuleServer::handle(std::string_view command, Clock::time_point received) {
  auto reply = respond_(command);
  if (!reply || reply->bytes.empty() || outgoing_.size() >= kMaxWaiting) return;
  auto due = received;
  if (pace()) due += wireTime(command.size() + 1, baud());
  due += std::chrono::milliseconds(reply->delayMs);
  schedule(Outgoing{std::move(reply->bytes), due, reply->gapMs});
}

void ModuleServer::schedule(Outgoing reply) {
  auto at = outgoing_.begin();
  if (at != outgoing_.end() && at->sent > 0) ++at;  // on the wire: it finishes first
  while (at != outgoing_.end() && at->due <= reply.due) ++at;
  outgoing_.insert(at, std::move(reply));
}

ModuleServer::Clock::time_point ModuleServer::startOf(const Outgoing& reply) const {
  return reply.sent > 0 ? reply.start : std::max(reply.due, wireFree_);
}

ModuleServer::Chunk ModuleServer::nextChunk(const Outgoing& reply, Clock::time_point start) const {
  const size_t left = reply.bytes.size() - reply.sent;
  const bool paced = pace();
  const int rate = baud();
  if (reply.gapMs > 0) {
    auto at = start + std::chrono::milliseconds(reply.gapMs) * static_cast<int64_t>(reply.sent);
    if (paced) at += wireTime(reply.sent + 1, rate);
    return {at, 1};
  }
  if (!paced) return {start, left};
  // At the baud rate: each chunk of about a millisecond goes out once its
  // bytes would have crossed the wire. The times count from when the reply
  // began, not from when this thread woke up, so wake-up delays do not add up.
  const size_t perChunk = std::max<size_t>(1, static_cast<size_t>(rate / 10 / 1000));
  const size_t n = std::min(perChunk, left);
  return {start + wireTime(reply.sent + n, rate), n};
}

std::vector<std::chrono::nanoseconds> ModuleServer::pacingLateness() const {
  std::lock_guard lock(latenessMutex_);
  return {lateness_.begin(), lateness_.end()};
}

void ModuleServer::recordLateness(Clock::duration late) {
  std::lock_guard lock(latenessMutex_);
  if (lateness_.size() == kLatenessKept) lateness_.pop_front();
  lateness_.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(late));
}

void ModuleServer::writeDue() {
  while (!outgoing_.empty()) {
    Outgoing& head = outgoing_.front();
    const auto start = startOf(head);
    const Chunk chunk = nextChunk(head, start);
    auto now = Clock::now();
    if (chunk.at - now > kWaitOnClock) return;
    // The sleep ended shortly before the chunk is due: the rest on the clock.
    while (now < chunk.at) now = Clock::now();
    head.start = start;
    const auto deadline = now + std::chrono::milliseconds(500);
    const bool written = port_.writeAll(std::string_view(head.bytes).substr(head.sent, chunk.size),
                                        deadline) == QOR_OK;
    // Lateness as the reader sees it: the chunk is in the pty when the write returns.
    if (pace() && written) recordLateness(Clock::now() - chunk.at);
    head.sent += chunk.size;
    // A reader that takes nothing for half a second gets none of the rest.
    if (!written || head.sent == head.bytes.size()) {
      wireFree_ = chunk.at;
      outgoing_.pop_front();
    }
  }
}

}  // namespace varn::sim
