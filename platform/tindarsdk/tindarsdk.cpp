// TindarSDK: the x86 line's SDK operations used by the HART library. They share
// the controller SDK's port handles, so each forwards to its twin there.
#include "tindarsdk.h"

#include "qorsdk.h"

extern "C" {

const TindarOrdinal tindar_OrdinalTable[TINDAR_ORDINAL_COUNT] = {
    {TINDAR_ORDINAL_CHANGE_SLOT, "tindar_ChangeSlot"},
    {TINDAR_ORDINAL_SEND_CMD, "tindar_SendCmd"},
    {TINDAR_ORDINAL_SET_TIMEOUT, "tindar_SetTimeOut"},
    {TINDAR_ORDINAL_GET_LAST_ERROR, "tindar_GetLastError"},
};

int tindar_SetTimeOut(int handle, int timeoutMs, int kind) {
  return uart_SetTimeOut(handle, timeoutMs, kind);
}
int tindar_ChangeSlot(uint8_t slot) { return qor_ChangeSlot(slot); }
int tindar_SendCmd(int handle, const char* command, char* reply) {
  return uart_SendCmd(handle, command, reply);
}
int tindar_GetLastError(void) { return qor_GetLastError(); }

}  // extern "C"
