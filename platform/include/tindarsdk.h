/* Controller SDK of the x86 controller line (TindarSDK), as the HART I/O
 * library's x86 transport uses it. A Windows program binds these four by
 * ordinal; the ordinals are the x86 QORSDK's for the same operations, and each
 * call behaves like its QORSDK twin (qorsdk.h, qorsdk_controller.h) on the same
 * port handles. On Linux they are bound by the names below; the ordinal table
 * tindar_OrdinalTable is kept as data beside the implementation. */
#ifndef VARN_TINDARSDK_H
#define VARN_TINDARSDK_H

#include <stdint.h>

#include "qor_errors.h"

#ifdef __cplusplus
extern "C" {
#endif
/* These names are exports of the library that implements them. */
#pragma GCC visibility push(default)

#define TINDAR_ORDINAL_SET_TIMEOUT 28
#define TINDAR_ORDINAL_CHANGE_SLOT 6
#define TINDAR_ORDINAL_SEND_CMD 27
#define TINDAR_ORDINAL_GET_LAST_ERROR 41
#define TINDAR_ORDINAL_COUNT 4 /* entries of tindar_OrdinalTable */

/* [28] As uart_SetTimeOut: reply time-out of later exchanges on the port, in
 * milliseconds; kind 2 from the HART library. */
int tindar_SetTimeOut(int handle, int timeoutMs, int kind);
/* [6] As qor_ChangeSlot: routes the slot-bus port to the slot. */
int tindar_ChangeSlot(uint8_t slot);
/* [27] As uart_SendCmd: one command line out, one reply line back. 1 on
 * success with the NUL-terminated reply (without its carriage return) in reply,
 * which must hold QOR_REPLY_MAX bytes; 0 on failure. */
int tindar_SendCmd(int handle, const char* command, char* reply);
/* [41] As qor_GetLastError: code of the calling thread's latest failure. */
int tindar_GetLastError(void);

/* One row of the ordinal table: the Windows ordinal and the export it names. */
typedef struct TindarOrdinal {
  uint16_t ordinal;
  const char* name;
} TindarOrdinal;

/* The four rows above, in ordinal order (6, 27, 28, 41). */
extern const TindarOrdinal tindar_OrdinalTable[TINDAR_ORDINAL_COUNT];

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif
