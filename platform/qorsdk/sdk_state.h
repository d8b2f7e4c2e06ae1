// Process-wide state of the controller SDK: the table of open serial ports and
// the calling thread's last error.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "serial_port.h"
#include "varn/controller/backend.h"
#include "varn/qorsdk/last_error.h"

namespace varn::qorsdk {

constexpr int kDefaultTimeoutMs = 200;
constexpr int kMaxTimeoutMs = 600000;
constexpr size_t kMaxPorts = 32;

struct Port {
  std::mutex exchangeLock;  // one exchange at a time on a line
  std::string name;         // the port name it was opened by ("COM1")
  serial::SerialPort line;
  int timeoutMs = kDefaultTimeoutMs;
  bool checksum = false;
  // The port reaches the controller's serial slot modules: opened by the
  // backplane port's name while the process has a controller.
  bool slotBus = false;
  // When the backplane port is not mapped to a device: the backend whose slot
  // bus the line is connected to, and the connection. Go with the port.
  std::shared_ptr<controller::Backend> slotBusBackend;
  std::unique_ptr<controller::SlotBusLink> slotBusLink;
};

class SdkState {
 public:
  // Handle >= 1 of a newly registered port, or QOR_ERR_TOO_MANY_PORTS negated.
  int addPort(std::shared_ptr<Port> port);
  std::shared_ptr<Port> port(int handle);
  std::shared_ptr<Port> removePort(int handle);

  // Held while the serial slot bus is routed and while a command is exchanged
  // on a slot-bus port, so that another thread's qor_ChangeSlot never
  // redirects a command under way. Taken before a port's exchange lock.
  std::mutex& slotRouting() { return slotRouting_; }

 private:
  std::mutex slotRouting_;
  std::mutex lock_;
  std::array<std::shared_ptr<Port>, kMaxPorts> ports_{};
};

SdkState& sdk();

// The lock an exchange on port takes besides the port's own: the slot
// routing lock for a slot-bus port, none otherwise.
std::unique_lock<std::mutex> routingLockFor(const Port& port);

// One exchange on an open handle with the port's time-out and checksum.
int exchange(int handle, std::string_view command, char* reply, size_t capacity);
// The same, handing back the reply text with its checksum digits cut when the
// checksum is on for the port.
int exchangeText(int handle, std::string_view command, std::string& text);
// exchangeText on a port whose exchange lock the caller holds.
int exchangeTextLocked(Port& port, std::string_view command, std::string& text);

}  // namespace varn::qorsdk
