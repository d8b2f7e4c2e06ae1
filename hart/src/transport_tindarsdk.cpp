// tindarhart's transport: the x86 line's TindarSDK operations.
#include "tindarsdk.h"
#include "transport.h"

namespace varn::hart::transport {

void setTimeout(int32_t portHandle, uint16_t timeout) {
  tindar_SetTimeOut(portHandle, timeout, QOR_TIMEOUT_KIND_HART);
}

void selectSlot(uint8_t slot) {
  tindar_ChangeSlot(slot);
}

int32_t sendCommand(const Initk780hCP& record, const char* command, char* reply,
                    uint16_t /*timeout: set on the port*/) {
  // Success is exactly 1 (true).
  if (tindar_SendCmd(record.portHandle, command, reply) == 1) return HART_OK;
  const int code = tindar_GetLastError();
  return code != 0 ? code : HART_ERR_TRANSPORT;
}

}  // namespace varn::hart::transport
