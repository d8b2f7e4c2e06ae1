// Serves a ModuleLine on a new pseudo-terminal or on a serial device: a
// background thread reads command lines, asks the line, honours Late delays
// and optional wire-time pacing, and writes the replies.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "serial_port.h"
#include "varn/sim/line/module_line.h"

namespace varn::sim {

class ModuleServer {
 public:
  // Lines longer than this are dropped up to their carriage return.
  static constexpr size_t kMaxLine = 4096;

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

  // Stops the thread promptly (also during Late delays and pacing) and closes
  // the pty or device.
  void stop();

 private:
  void start();
  void run();
  void handle(std::string_view line);
  // Waits until the deadline; false when stop was requested first.
  bool waitUntil(std::chrono::steady_clock::time_point deadline);
  bool stopRequested() const;
  // Writes a reply; paced, its bytes leave as if it began on the wire at start.
  void writeReply(const std::string& bytes, std::chrono::steady_clock::time_point start);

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
};

}  // namespace varn::sim
