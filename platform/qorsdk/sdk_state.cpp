#include "sdk_state.h"

#include "line_framing.h"
#include "qor_errors.h"
#include "qorsdk.h"

namespace varn::qorsdk {
namespace {
thread_local int tLastError = QOR_OK;
}

int SdkState::addPort(std::shared_ptr<Port> port) {
  std::lock_guard guard(lock_);
  for (size_t i = 0; i < ports_.size(); ++i) {
    if (!ports_[i]) {
      ports_[i] = std::move(port);
      return static_cast<int>(i) + 1;
    }
  }
  return -QOR_ERR_TOO_MANY_PORTS;
}

std::shared_ptr<Port> SdkState::port(int handle) {
  std::lock_guard guard(lock_);
  if (handle < 1 || static_cast<size_t>(handle) > ports_.size()) return nullptr;
  return ports_[static_cast<size_t>(handle) - 1];
}

std::shared_ptr<Port> SdkState::removePort(int handle) {
  std::lock_guard guard(lock_);
  if (handle < 1 || static_cast<size_t>(handle) > ports_.size()) return nullptr;
  return std::move(ports_[static_cast<size_t>(handle) - 1]);
}

SdkState& sdk() {
  static SdkState state;
  return state;
}

std::unique_lock<std::mutex> routingLockFor(const Port& port) {
  return port.slotBus ? std::unique_lock(sdk().slotRouting()) : std::unique_lock<std::mutex>();
}

int exchange(int handle, std::string_view command, char* reply, size_t capacity) {
  auto port = sdk().port(handle);
  if (!port) return QOR_ERR_PORT_NOT_OPEN;
  const auto routing = routingLockFor(*port);
  std::lock_guard guard(port->exchangeLock);
  return serial::exchangeLine(port->line, command, port->checksum, port->timeoutMs, reply,
                              capacity);
}

}  // namespace varn::qorsdk

extern "C" {
int qor_GetLastError(void) {
  return varn::qorsdk::tLastError;
}
void qor_SetLastError(int code) {
  varn::qorsdk::tLastError = code;
}
}

namespace varn::qorsdk {

int exchangeText(int handle, std::string_view command, std::string& text) {
  auto port = sdk().port(handle);
  if (!port) return QOR_ERR_PORT_NOT_OPEN;
  const auto routing = routingLockFor(*port);
  std::lock_guard guard(port->exchangeLock);
  return exchangeTextLocked(*port, command, text);
}

int exchangeTextLocked(Port& port, std::string_view command, std::string& text) {
  std::array<char, QOR_REPLY_MAX> reply{};
  const int rc = serial::exchangeLine(port.line, command, port.checksum, port.timeoutMs,
                                      reply.data(), reply.size());
  if (rc != QOR_OK) return rc;
  std::string_view line(reply.data());
  if (port.checksum) line.remove_suffix(2);  // verified by exchangeLine
  text.assign(line);
  return QOR_OK;
}

}  // namespace varn::qorsdk
