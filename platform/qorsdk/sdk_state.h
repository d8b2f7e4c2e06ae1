// Process-wide state of the controller SDK: the table of open serial ports and
// the calling thread's last error.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "serial_port.h"

namespace varn::qorsdk {

constexpr int kDefaultTimeoutMs = 200;
constexpr int kMaxTimeoutMs = 600000;
constexpr size_t kMaxPorts = 32;

struct Port {
  std::mutex exchangeLock;  // one exchange at a time on a line
  serial::SerialPort line;
  int timeoutMs = kDefaultTimeoutMs;
  bool checksum = false;
};

class SdkState {
 public:
  // Handle >= 1 of a newly registered port, or QOR_ERR_TOO_MANY_PORTS negated.
  int addPort(std::shared_ptr<Port> port);
  std::shared_ptr<Port> port(int handle);
  std::shared_ptr<Port> removePort(int handle);

 private:
  std::mutex lock_;
  std::array<std::shared_ptr<Port>, kMaxPorts> ports_{};
};

SdkState& sdk();

// Records code as the calling thread's last error and returns 0 (failure).
int fail(int code);
int lastError();
// Records QOR_OK and returns 1 (success).
int succeed();
// Maps a transport code to the SDK result: 1, or 0 with the last error set.
inline int result(int code) { return code == 0 ? succeed() : fail(code); }

// One exchange on an open handle with the port's time-out and checksum.
int exchange(int handle, std::string_view command, char* reply, size_t capacity);
// The same, handing back the reply text with its checksum digits cut when the
// checksum is on for the port.
int exchangeText(int handle, std::string_view command, std::string& text);

}  // namespace varn::qorsdk
