// Serial port operations of the SDK: open, close, time-out, checksum and the
// two line exchanges.
#include <algorithm>
#include <cstring>
#include <vector>

#include "line_settings.h"
#include "port_text.h"
#include "qorsdk.h"
#include "sdk_state.h"
#include "varn/controller/registry.h"

namespace varn::qorsdk {
namespace {

// uart_Open reports failure as -1 rather than 0.
int failOpen(int code) {
  // Records code as the thread's last error so the caller can still read why the open failed.
  fail(code);
  return -1;
}

// The controller's backplane port name reaches its serial slot bus: through
// the backend unless VARN_PORT_<NAME> maps the name to a device.
int openLine(const serial::PortSettings& settings, Port& port) {
  // slotBus is set whenever the name equals the backplane port, even if the name is mapped to a
  // device. A mapped name then opens that device but still takes the routing lock. Only the link
  // path keeps the backend, which serialExchange compares to spot a replaced controller.
  auto backend = controller::backend();
  const std::string backplane = backend->backplanePort();
  port.slotBus = !backplane.empty() && settings.name == backplane;
  if (port.slotBus && !serial::portNameMapped(settings.name)) {
    if (int rc = backend->connectSlotBus(port.slotBusLink); rc != QOR_OK) return rc;
    port.line.adopt(port.slotBusLink->takeDescriptor());
    port.slotBusBackend = std::move(backend);
    return QOR_OK;
  }
  std::string device;
  if (int rc = serial::deviceForPortName(settings.name, device); rc != QOR_OK) return rc;
  return port.line.open(device, settings);
}

// The port is registered only after its line opened. A full table's negated code is turned back
// into a positive error before failOpen.
int openPort(const char* portText) {
  if (portText == nullptr) return failOpen(QOR_ERR_ARGUMENT);
  serial::PortSettings settings;
  if (int rc = serial::parsePortText(portText, settings); rc != QOR_OK) return failOpen(rc);
  auto port = std::make_shared<Port>();
  port->name = settings.name;
  if (int rc = openLine(settings, *port); rc != QOR_OK) return failOpen(rc);
  const int handle = sdk().addPort(std::move(port));
  if (handle < 0) return failOpen(-handle);
  succeed();
  return handle;
}

// The buffer is emptied first, so the caller sees "" on any failure where the buffer is usable.
// The device name needs room for its terminator: "/dev/ttyS0" needs size 11.
int portDevice(const char* name, char* buffer, int size) {
  if (buffer != nullptr && size >= 1) buffer[0] = '\0';
  if (name == nullptr || buffer == nullptr || size < 1) return fail(QOR_ERR_ARGUMENT);
  std::string device;
  if (int rc = serial::deviceForPortName(name, device); rc != QOR_OK) return fail(rc);
  if (device.size() >= static_cast<size_t>(size)) return fail(QOR_ERR_ARGUMENT);
  std::memcpy(buffer, device.c_str(), device.size() + 1);
  return succeed();
}

// Always returns the full count, so a null rates pointer just asks how many. The copy stops at
// capacity, and a negative capacity copies nothing.
int standardBaudRates(int* rates, int capacity) {
  const std::vector<int> standard = serial::standardBaudRates();
  const auto count = static_cast<int>(standard.size());
  if (rates != nullptr) std::copy_n(standard.begin(), std::clamp(capacity, 0, count), rates);
  return count;
}

// Removing first stops new lookups; taking the exchange lock makes the close wait for an exchange
// already holding the port.
int closePort(int handle) {
  auto port = sdk().removePort(handle);
  if (!port) return fail(QOR_ERR_PORT_NOT_OPEN);
  std::lock_guard guard(port->exchangeLock);
  port->line.close();
  return succeed();
}

// Accepts 1 to kMaxTimeoutMs; the handle is checked first, so a closed handle reports
// QOR_ERR_PORT_NOT_OPEN even with a bad time-out.
int setTimeOut(int handle, int timeoutMs) {
  auto port = sdk().port(handle);
  if (!port) return fail(QOR_ERR_PORT_NOT_OPEN);
  if (timeoutMs <= 0 || timeoutMs > kMaxTimeoutMs) return fail(QOR_ERR_ARGUMENT);
  std::lock_guard guard(port->exchangeLock);
  port->timeoutMs = timeoutMs;
  return succeed();
}

int enableChecksum(int handle, bool enable) {
  auto port = sdk().port(handle);
  if (!port) return fail(QOR_ERR_PORT_NOT_OPEN);
  std::lock_guard guard(port->exchangeLock);
  port->checksum = enable;
  return succeed();
}

// A command of QOR_COMMAND_MAX characters or more is refused.
bool commandFits(const char* command) {
  return std::strlen(command) < static_cast<size_t>(QOR_COMMAND_MAX);
}

// reply must hold QOR_REPLY_MAX bytes. It is emptied before any other check, so every failure
// after the null test leaves "".
int sendCommand(int handle, const char* command, char* reply) {
  if (command == nullptr || reply == nullptr) return fail(QOR_ERR_ARGUMENT);
  reply[0] = '\0';
  if (!commandFits(command)) return fail(QOR_ERR_COMMAND_TOO_LONG);
  return result(exchange(handle, command, reply, QOR_REPLY_MAX));
}

// Takes the same locks in the same order as exchange, but only writes the line and reads no reply.
int sendOnly(int handle, const char* command) {
  if (command == nullptr) return fail(QOR_ERR_ARGUMENT);
  if (!commandFits(command)) return fail(QOR_ERR_COMMAND_TOO_LONG);
  auto port = sdk().port(handle);
  if (!port) return fail(QOR_ERR_PORT_NOT_OPEN);
  const auto routing = routingLockFor(*port);
  std::lock_guard guard(port->exchangeLock);
  return result(serial::sendLine(port->line, command, port->checksum, port->timeoutMs));
}

}  // namespace
}  // namespace varn::qorsdk

using namespace varn::qorsdk;

extern "C" {
int uart_Open(const char* portText) {
  return guarded([&] { return openPort(portText); }, -1);
}
int uart_Close(int handle) {
  return closePort(handle);
}
int qor_GetPortDevice(const char* name, char* buffer, int size) {
  return guarded([&] { return portDevice(name, buffer, size); }, 0);
}
int qor_GetStandardBaudRates(int* rates, int capacity) {
  return guarded([&] { return standardBaudRates(rates, capacity); }, 0);
}
// The third argument is accepted and ignored.
int uart_SetTimeOut(int handle, int timeoutMs, int /*kind*/) {
  return setTimeOut(handle, timeoutMs);
}
int uart_EnableCheckSum(int handle, int enable) {
  return enableChecksum(handle, enable != 0);
}
int uart_SendCmd(int handle, const char* command, char* reply) {
  return sendCommand(handle, command, reply);
}
int uart_Send(int handle, const char* command) {
  return sendOnly(handle, command);
}
}
