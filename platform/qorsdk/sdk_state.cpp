/*
 * Keeps the process-wide table of open ports, addressed by handles 1 to kMaxPorts, and the calling
 * thread's last error and its OS detail. It also forwards transport traces to a C handler. The
 * exchange helpers look a handle up and take the routing lock for slot-bus ports before the port's
 * exchange lock, always in that order. Only then do they run the serial exchange.
 */
#include "sdk_state.h"

#include <algorithm>
#include <cstring>

#include "exchange_trace.h"
#include "os_failure.h"
#include "qor_errors.h"
#include "qorsdk.h"
#include "reply_line.h"

namespace varn::qorsdk {
namespace {
// Thread-local, so a failure on one thread never overwrites the error another thread is about to
// read.
thread_local int tLastError = QOR_OK;
// The OS detail of the thread's latest failure (code 0: it had none).
thread_local serial::OsFailure tLastDetail;

struct TraceHandler {
  QorTraceHandler handler;
  void* context;
};
// Read by the transport's trace sink; written only while that sink is off.
TraceHandler gTraceHandler{nullptr, nullptr};
std::mutex gTraceHandlerLock;  // one qor_SetTraceHandler at a time

// Copies the views into strings to hand the C handler NUL-terminated text, valid only for the
// handler call; elapsed time is passed in microseconds.
void forwardTrace(const serial::ExchangeTrace& exchange, void* context) {
  const auto* target = static_cast<const TraceHandler*>(context);
  const std::string device(exchange.device);
  const std::string command(exchange.command);
  const std::string reply(exchange.reply);
  const QorExchangeTrace trace{
      device.c_str(),
      command.c_str(),
      reply.c_str(),
      exchange.replyExpected ? 1 : 0,
      exchange.code,
      static_cast<long>(
          std::chrono::duration_cast<std::chrono::microseconds>(exchange.elapsed).count())};
  target->handler(&trace, target->context);
}
}  // namespace

// Takes the first empty slot, and the handle is index plus one, so 0 is never a handle. With slots
// 0 and 1 taken, the new handle is 3.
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

// Returns a shared_ptr copy, so a caller keeps its Port alive even if another thread removes the
// handle meanwhile.
std::shared_ptr<Port> SdkState::port(int handle) {
  std::lock_guard guard(lock_);
  if (handle < 1 || static_cast<size_t>(handle) > ports_.size()) return nullptr;
  return ports_[static_cast<size_t>(handle) - 1];
}

// Empties the slot, so a later addPort may hand out the same handle again.
std::shared_ptr<Port> SdkState::removePort(int handle) {
  std::lock_guard guard(lock_);
  if (handle < 1 || static_cast<size_t>(handle) > ports_.size()) return nullptr;
  return std::move(ports_[static_cast<size_t>(handle) - 1]);
}

SdkState& sdk() {
  static SdkState state;
  return state;
}

// An empty unique_lock owns no mutex, so ordinary ports take no routing lock.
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
// The transport's noted failure is drained on every call. A transport failure is relabelled with
// this call's code, and a failure without one stores an empty detail. On success the stored detail
// stays as it was.
void qor_SetLastError(int code) {
  using namespace varn;
  qorsdk::tLastError = code;
  // A transport failure of this call left its OS detail; any other failure
  // has none. A success drops what the transport may have noted on the way.
  serial::OsFailure detail = serial::takeOsFailure();
  if (code == QOR_OK) return;
  if (detail.code != 0) detail.code = code;
  qorsdk::tLastDetail = std::move(detail);
}
// Copies at most capacity - 1 characters and always terminates when capacity > 0; returns the
// detail's code, 0 when the failure had no OS detail.
int qor_GetLastErrorDetail(char* text, int capacity, int* osError) {
  const varn::serial::OsFailure& detail = varn::qorsdk::tLastDetail;
  if (osError != nullptr) *osError = detail.osError;
  if (text != nullptr && capacity > 0) {
    const size_t room = static_cast<size_t>(capacity) - 1;
    const size_t length = std::min(detail.text.size(), room);
    std::memcpy(text, detail.text.data(), length);
    text[length] = '\0';
  }
  return detail.code;
}
// A null handler only switches the sink off; the stored handler is left in place but is no longer
// called.
void qor_SetTraceHandler(QorTraceHandler handler, void* context) {
  using namespace varn;
  std::lock_guard guard(qorsdk::gTraceHandlerLock);
  if (handler == nullptr) {
    serial::setTraceSink(nullptr, nullptr);
    return;
  }
  // The sink is off while the handler is replaced, so no call sees it half written.
  serial::setTraceSink(nullptr, nullptr);
  qorsdk::gTraceHandler = {handler, context};
  serial::setTraceSink(qorsdk::forwardTrace, &qorsdk::gTraceHandler);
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

// The caller must already hold port.exchangeLock. text is changed only on success; a reply whose
// checksum does not check out yields QOR_ERR_CHECKSUM.
int exchangeTextLocked(Port& port, std::string_view command, std::string& text) {
  std::array<char, QOR_REPLY_MAX> reply{};
  const int rc = serial::exchangeLine(port.line, command, port.checksum, port.timeoutMs,
                                      reply.data(), reply.size());
  if (rc != QOR_OK) return rc;
  const std::optional<std::string_view> body = protocol::bodyOf(reply.data(), port.checksum);
  if (!body) return QOR_ERR_CHECKSUM;
  text.assign(*body);
  return QOR_OK;
}

}  // namespace varn::qorsdk
