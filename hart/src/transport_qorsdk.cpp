// morvelhart's transport: the controller SDK, bound by name.
#include "qorsdk.h"
#include "transport.h"

namespace varn::hart::transport {

namespace {

// A failure reads the last error; a failure without one is still a failure.
int32_t lastFailure() {
  const int code = qor_GetLastError();
  return code != 0 ? code : HART_ERR_TRANSPORT;
}

}  // namespace

void setTimeout(int32_t portHandle, uint16_t timeout) {
  uart_SetTimeOut(portHandle, timeout, QOR_TIMEOUT_KIND_HART);
}

int32_t selectSlot(uint8_t slot) {
  // The SDK's boolean: only its low byte counts.
  return (qor_ChangeSlot(slot) & 0xFF) != 0 ? HART_OK : lastFailure();
}

int32_t sendCommand(const Initk780hCP& record, const char* command, char* reply,
                    uint16_t /*timeout: set on the port*/) {
  // The SDK's boolean: only its low byte counts.
  return (uart_SendCmd(record.portHandle, command, reply) & 0xFF) != 0 ? HART_OK : lastFailure();
}

}  // namespace varn::hart::transport
