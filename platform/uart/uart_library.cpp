// The PC serial library: ports by number ("COMn"), one blocking exchange per
// call with the time-out and checksum flag given by the caller. Uses the same
// transport and framing as the controller SDK.
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "pcuart.h"
#include "port_text.h"
#include "qorsdk.h"
#include "serial_port.h"

namespace varn::uart {
namespace {

// Indexed directly by port number, so every uint8_t fits; slot 0 stays empty because open refuses
// port 0.
constexpr size_t kPortCount = 256;  // port numbers are 8-bit

// Only the low 16 bits survive; Uart_ErrorText puts 0x10000 back before it looks up a nonzero
// code's text.
uint16_t code16(int qorCode) { return static_cast<uint16_t>(qorCode & 0xFFFF); }

struct OpenPort {
  // Serialises exchanges on one port and is taken by close too, so closing waits for an exchange
  // already running.
  std::mutex exchangeLock;
  serial::SerialPort line;
};

class UartLibrary {
 public:
  uint16_t open(uint8_t number, const char* lineSettings) {
    if (lineSettings == nullptr || number == 0) return code16(QOR_ERR_ARGUMENT);
    const std::string name = "COM" + std::to_string(number);
    serial::PortSettings settings;
    if (int rc = serial::parsePortText(name + "," + lineSettings, settings); rc != QOR_OK) {
      return code16(rc);
    }
    std::string device;
    if (int rc = serial::deviceForPortName(name, device); rc != QOR_OK) return code16(rc);
    // The port is opened before lock_ is taken, so a slow open never blocks other ports. Reopening
    // a number replaces the old entry, which lives on while an exchange still holds it.
    auto port = std::make_shared<OpenPort>();
    if (int rc = port->line.open(device, settings); rc != QOR_OK) return code16(rc);
    std::lock_guard guard(lock_);
    ports_[number] = std::move(port);
    return 0;
  }

  uint16_t close(uint8_t number) {
    std::shared_ptr<OpenPort> port;
    {
      std::lock_guard guard(lock_);
      // Moving the entry out empties the slot at once, so new calls get QOR_ERR_PORT_NOT_OPEN. A
      // second close of the same number also gets that code.
      port = std::move(ports_[number]);
    }
    if (!port) return code16(QOR_ERR_PORT_NOT_OPEN);
    std::lock_guard guard(port->exchangeLock);
    port->line.close();
    return 0;
  }

  uint16_t sendCommand(uint8_t number, const char* command, char* reply, uint16_t timeoutMs,
                       uint16_t checksum) {
    if (command == nullptr || reply == nullptr) return code16(QOR_ERR_ARGUMENT);
    reply[0] = '\0';
    if (std::strlen(command) >= static_cast<size_t>(QOR_COMMAND_MAX)) {
      return code16(QOR_ERR_COMMAND_TOO_LONG);
    }
    // A zero time-out is refused rather than treated as an exchange that fails at once.
    if (timeoutMs == 0) return code16(QOR_ERR_ARGUMENT);
    std::shared_ptr<OpenPort> port;
    {
      std::lock_guard guard(lock_);
      // Copying the shared_ptr under lock_ keeps the port alive even if close removes it while
      // this exchange runs.
      port = ports_[number];
    }
    if (!port) return code16(QOR_ERR_PORT_NOT_OPEN);
    std::lock_guard guard(port->exchangeLock);
    // The capacity is fixed at QOR_REPLY_MAX, so the caller's reply buffer must hold at least that
    // many bytes.
    return code16(serial::exchangeLine(port->line, command, checksum != 0, timeoutMs, reply,
                                       QOR_REPLY_MAX));
  }

 private:
  std::mutex lock_;
  std::array<std::shared_ptr<OpenPort>, kPortCount> ports_{};
};

UartLibrary& library() {
  static UartLibrary instance;
  return instance;
}

}  // namespace
}  // namespace varn::uart

extern "C" {

uint16_t Uart_Open(uint8_t port, const char* lineSettings) {
  return varn::uart::library().open(port, lineSettings);
}

uint16_t Uart_Close(uint8_t port) { return varn::uart::library().close(port); }

uint16_t Uart_SendCmd(uint8_t port, const char* command, char* reply, uint16_t timeoutMs,
                      uint16_t checksum, uint16_t* scratch) {
  // The scratch word is only zeroed; nothing else is written to it.
  if (scratch != nullptr) *scratch = 0;
  return varn::uart::library().sendCommand(port, command, reply, timeoutMs, checksum);
}

const char* Uart_ErrorText(uint16_t code) {
  return code == 0 ? qor_ErrorText(0) : qor_ErrorText(0x10000 | code);
}

}  // extern "C"
