/* Controller SDK (QORSDK) as this system uses it: serial ports, module
 * exchanges and point operations.
 *
 * Results: operations returning int report success as non-zero (1) and failure
 * as 0, with the reason in qor_GetLastError (codes in qor_errors.h). Callers
 * test the low byte only.
 *
 * The slot argument of a point operation is either a controller slot number or,
 * with the QOR_REMOTE bit set, the address (0 to 255) of a remote module on the
 * serial line of the given port handle. Handle 0 is the controller's parallel
 * slot bus; serial port handles start at 1. A module in a slot is reached on
 * its own bus: handle 0 for a parallel-bus module, the slot-bus port (the
 * backplane port, COM0 or COM1 by controller line) for a serial one; another
 * port fails with QOR_ERR_NOT_SLOT_BUS. */
#ifndef VARN_QORSDK_H
#define VARN_QORSDK_H

#include <stdint.h>

#include "qor_errors.h"

#ifdef __cplusplus
extern "C" {
#endif
/* These names are exports of the library that implements them. */
#pragma GCC visibility push(default)

#define QOR_REMOTE 0x1000         /* slot argument bit: remote module address */
#define QOR_PARALLEL_BUS 0        /* handle of the parallel slot bus */
#define QOR_REPLY_MAX 1024        /* reply buffers of uart_SendCmd hold this many bytes */
#define QOR_COMMAND_MAX 512       /* longest command text, terminator included */
#define QOR_AI_CHANNELS 15        /* qor_ReadAIAll fills this many reals */
#define QOR_TIMEOUT_KIND_DRIVER 0 /* uart_SetTimeOut kind used by the driver */
#define QOR_TIMEOUT_KIND_HART 2   /* uart_SetTimeOut kind used by the HART library */

/* ---- serial ports (x86 ordinals in brackets) ---- */

/* [23] Opens a port from its text "NAME,baud,parity,data,stop", for example
 * "COM3,9600,N,8,1". Parity is one of N E O M S or empty (none). Returns a
 * handle >= 1, or -1. */
int uart_Open(const char* portText);
/* [24] Closes the port; 1 on success. */
int uart_Close(int handle);
/* [28] Sets the reply time-out of later exchanges in milliseconds. The kind
 * (0 driver, 2 HART library) is accepted and does not change the meaning. */
int uart_SetTimeOut(int handle, int timeoutMs, int kind);
/* [29] Turns the module checksum on (non-zero) or off for the port. */
int uart_EnableCheckSum(int handle, int enable);
/* [27] Sends one command line and reads one reply line. The reply (without its
 * carriage return, with the two checksum characters when the checksum is on)
 * goes NUL-terminated into reply, which must hold QOR_REPLY_MAX bytes. */
int uart_SendCmd(int handle, const char* command, char* reply);
/* [25] Sends one command line and reads no reply. */
int uart_Send(int handle, const char* command);
/* The device a port name leads to, as uart_Open finds it: VARN_PORT_<NAME>
 * when it is set and not empty, otherwise the name's default (COMn is
 * /dev/ttyS<n-1>). The name is case-blind ("com3" is COM3). Copies the path,
 * NUL-terminated, into buffer, which holds size bytes, and returns 1. Returns
 * 0 with the reason in qor_GetLastError: QOR_ERR_UNKNOWN_PORT for a name that
 * leads to no device; QOR_ERR_ARGUMENT for a null name or buffer, a size below
 * 1, or a buffer too small for the path and its terminator. On failure buffer
 * holds the empty text (when size is at least 1); nothing is ever written past
 * size bytes. Opens nothing. */
int qor_GetPortDevice(const char* name, char* buffer, int size);
/* The standard baud rates, the ones termios names (50 to 4,000,000),
 * ascending: copies the first capacity of them into rates (which may be null
 * when capacity is 0) and returns how many there are, whatever capacity is.
 * uart_Open takes other rates too, where the device accepts them. */
int qor_GetStandardBaudRates(int* rates, int capacity);
/* [41] Code of the calling thread's latest failure. */
int qor_GetLastError(void);
/* Records code (QOR_OK included) as the calling thread's last error. For the
 * platform libraries that report through the SDK's last error (the board SDK,
 * the slot-module libraries), and for their callers, which clear it before a
 * call so that a failure that leaves no reason never shows an older one. */
void qor_SetLastError(int code);
/* The operating system's side of the calling thread's latest failure: the
 * failing call, the device and the reason, for example
 * "open /dev/ttyUSB0: Permission denied". Copies it into text, NUL-terminated
 * and cut to capacity bytes (text may be null when capacity is 0), stores
 * its errno in *osError when osError is not null (0 when the OS gave none),
 * and returns the qor_errors.h code of that failure. Returns 0, with an
 * empty text, when the latest failure had no such detail. A later success
 * keeps it (a caller may close other ports before it reports); the next
 * failure replaces it. */
int qor_GetLastErrorDetail(char* text, int capacity, int* osError);

/* One exchange on a serial line, as a trace handler sees it. The texts are
 * valid during the call only. */
typedef struct QorExchangeTrace {
  const char* device;       /* the device path; "" for the controller's slot-bus connection */
  const char* command;      /* as framed on the wire (checksum digits included), without the CR */
  const char* reply;        /* the reply line without its CR; "" when none was read */
  int replyExpected;        /* 0 for uart_Send, which reads no reply */
  int code;                 /* QOR_OK or the failure's code */
  long elapsedMicroseconds; /* from the call to its end */
} QorExchangeTrace;
typedef void (*QorTraceHandler)(const QorExchangeTrace* exchange, void* context);
/* Calls handler after every exchange on every port of this process (point
 * operations, uart_SendCmd, uart_Send, failed ones included), on the thread
 * that made it, one call at a time; null turns tracing off. Once this returns,
 * the handler it replaced is no longer running. A handler must not call the
 * SDK. */
void qor_SetTraceHandler(QorTraceHandler handler, void* context);

/* ---- point operations: remote modules (slot | QOR_REMOTE) or slot modules ---- */

int qor_ReadDI(int handle, int slot, int diCount, uint32_t* diWord); /* [48] */
int qor_ReadDO(int handle, int slot, int doCount, uint32_t* doWord); /* [47] */
int qor_ReadDIO(int handle, int slot, int diCount, int doCount, uint32_t* diWord,
                uint32_t* doWord);                                                  /* [49] */
int qor_ReadAIAll(int handle, int slot, float* values);                             /* [60] */
int qor_ReadAO(int handle, int slot, int channel, int aoCount, float* value);       /* [57] */
int qor_ReadCNT(int handle, int slot, int channel, uint32_t* count);                /* [62] */
int qor_ReadDICNT(int handle, int slot, int channel, int diCount, uint32_t* count); /* [54] */
int qor_WriteDOBit(int handle, int slot, int doCount, int channel, int value);      /* [46] */
int qor_WriteAO(int handle, int slot, int channel, int aoCount, float value);       /* [56] */
int qor_ClearCNT(int handle, int slot, int channel);                                /* [63] */
int qor_ClearDICNT(int handle, int slot, int channel, int diCount);                 /* [55] */

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

/* Slot side of the SDK: slots, slot routing, K7502M, front panel. */
#include "qorsdk_controller.h"

#endif
