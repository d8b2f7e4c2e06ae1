// tindarhart's transport: the x86 line's TindarSDK operations.
#include "tindarsdk.h"
#include "transport.h"

namespace varn::hart::transport {

namespace {

// A failure reads the last error; a failure without one is still a failure.
int32_t lastFailure() {
  const int code = tindar_GetLastError();
  return code != 0 ? code : HART_ERR_TRANSPORT;
}

}  // namespace

void setTimeout(int32_t portHandle, uint16_t timeout) {
  tindar_SetTimeOut(portHandle, timeout, QOR_TIMEOUT_KIND_HART);
}

// Success is exactly 1 (true), for the selection as for the exchange.
int32_t selectSlot(uint8_t slot) {
  return tindar_ChangeSlot(slot) == 1 ? HART_OK : lastFailure();
}

int32_t sendCommand(const Initk780hCP& record, const char* command, char* reply,
                    uint16_t /*timeout: set on the port*/) {
  return tindar_SendCmd(record.portHandle, command, reply) == 1 ? HART_OK : lastFailure();
}

}  // namespace varn::hart::transport
