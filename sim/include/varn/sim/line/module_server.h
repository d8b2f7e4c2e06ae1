// Serves a ModuleLine on a new pseudo-terminal or on a serial device: a
// background thread reads command lines, asks the line, and writes each reply
// when it is due, as the wire would carry it.
//
// Timing. A reply is due when its command has been read, plus the command's
// wire time when pacing, plus its Late delay. The thread goes on reading while
// replies wait, so a command that arrives during another module's Late delay
// is answered when its own reply is due: a short reply goes out first and the
// late one follows at its time. Nothing is dropped or moved ahead of its time.
// The wire carries one reply at a time: a reply that has begun (dripping byte
// by byte, or paced) finishes before the next begins, and replies due at the
// same moment go out in the order of their commands. Only stop() discards
// replies still waiting. A timed chunk (paced, dripped or late) leaves within
// microseconds of its time on a quiet machine: the thread sleeps until shortly
// before it is due and waits out the rest on the clock, as a kernel wake-up
// alone comes tens of microseconds late.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "serial_port.h"
#include "varn/sim/export.h"
#include "varn/sim/line/module_line.h"

namespace varn::sim {

class VARN_SIM_API ModuleServer {
 public:
  // Lines longer than this are dropped up to their carriage return.
  static constexpr size_t kMaxLine = 4096;
  // Replies waiting for the wire at most; a reply past them is dropped (a
  // client that floods a module with a long Late delay cannot grow the queue
  // without end).
  static constexpr size_t kMaxWaiting = 1024;

  // What answers one received line (without its CR): the bytes to put on the
  // wire and their delay, or nullopt for silence.
  using Responder = std::function<std::optional<LineReply>(std::string_view line)>;

  // The line must outlive the server (or its stop()).
  explicit ModuleServer(ModuleLine& line);
  // Serves whatever responder answers; baud is the pacing rate.
  ModuleServer(Responder responder, int baud);
  ~ModuleServer();  // stops
  ModuleServer(const ModuleServer&) = delete;
  ModuleServer& operator=(const ModuleServer&) = delete;

  // Pacing: wait the wire time of each received command (10 bits per byte at
  // the line's baud) before answering and send replies at that rate. A pty is
  // otherwise instant. May be changed while serving.
  void setPace(bool on) { pace_.store(on); }
  bool pace() const { return pace_.load(); }

  // Opens a new pty in raw mode and starts serving on its master; returns the
  // slave path that a client opens. std::system_error on failure.
  std::string startPty();
  // Opens a serial device (raw, the given settings; the name field is unused)
  // and starts serving. std::system_error on failure.
  void startDevice(const std::string& device, const serial::PortSettings& settings);
  // Same at the line's baud, 8 data bits, no parity, 1 stop bit.
  void startDevice(const std::string& device);
  // Starts serving an already connected descriptor (one end of a socket
  // pair), taking ownership of it.
  void startConnected(int fd);

  // Slave path of the pty (empty when serving a device or stopped).
  const std::string& slavePath() const { return slavePath_; }
  // Where the line is served: the pty slave path or the device path.
  const std::string& servedPath() const { return servedPath_; }
  bool running() const { return thread_.joinable(); }

  // How late the latest paced chunks (at most 4096, oldest first) were
  // written, against the time their bytes would have crossed the wire.
  std::vector<std::chrono::nanoseconds> pacingLateness() const;

  // Stops the thread promptly (also during Late delays, drips and pacing),
  // drops the replies still waiting, and closes the pty or device.
  void stop();

 private:
  using Clock = std::chrono::steady_clock;

  // A reply waiting for the wire, or on its way out.
  struct Outgoing {
    std::string bytes;
    Clock::time_point due;  // the earliest its first byte may leave
    int gapMs = 0;          // Drip: one byte at a time, this far apart
    size_t sent = 0;
    Clock::time_point start{};  // when it began on the wire (once sent > 0)
  };
  // The next bytes of a reply and when they may leave.
  struct Chunk {
    Clock::time_point at;
    size_t size;
  };

  void start();
  void run();
  // Reads what the port has and answers the complete lines; false when stop
  // was requested meanwhile.
  bool receive(std::string& line, bool& discarding, Clock::time_point& quietUntil);
  void handle(std::string_view line, Clock::time_point received);
  // Queues a reply by its due time, behind one already on the wire.
  void schedule(Outgoing reply);
  // When the head reply begins: when due, but not before the wire is free.
  Clock::time_point startOf(const Outgoing& reply) const;
  Chunk nextChunk(const Outgoing& reply, Clock::time_point start) const;
  // Writes the chunks that are due now.
  void writeDue();
  bool stopRequested() const;
  void recordLateness(Clock::duration late);

  int baud() const { return line_ != nullptr ? line_->baud() : baud_; }

  ModuleLine* line_ = nullptr;
  Responder respond_;
  int baud_ = 0;
  std::atomic<bool> pace_{false};
  serial::SerialPort port_;
  int slaveFd_ = -1;  // kept open so that the master never sees a hang-up
  int stopFd_ = -1;   // eventfd
  std::string slavePath_;
  std::string servedPath_;
  std::thread thread_;
  // Serving thread only.
  std::deque<Outgoing> outgoing_;
  Clock::time_point wireFree_{};  // when the last reply finished
  mutable std::mutex latenessMutex_;
  std::deque<std::chrono::nanoseconds> lateness_;
};

}  // namespace varn::sim
