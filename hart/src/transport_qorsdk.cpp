// morvelhart's transport: the controller SDK, bound by name.
#include "qorsdk.h"
#include "transport.h"

namespace varn::hart::transport {

void setTimeout(int32_t portHandle, uint16_t timeout) {
  uart_SetTimeOut(portHandle, timeout, QOR_TIMEOUT_KIND_HART);
}

void selectSlot(uint8_t slot) {
  qor_ChangeSlot(slot);
}

int32_t sendCommand(const Initk780hCP& record, const char* command, char* reply,
                    uint16_t /*timeout: set on the port*/) {
  // The SDK's boolean: only its low byte counts.
  if ((uart_SendCmd(record.portHandle, command, reply) & 0xFF) != 0) return HART_OK;
  const int code = qor_GetLastError();
  return code != 0 ? code : HART_ERR_TRANSPORT;
}

}  // namespace varn::hart::transport
