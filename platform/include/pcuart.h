/* PC serial-port library (Uart) as the HART I/O library's PC transport uses it.
 *
 * Ports are addressed by number: port n is the port named "COMn" (mapped to a
 * device as for uart_Open). Results are 16-bit: 0 success, otherwise the low 16
 * bits of a qor_errors.h code (UART_ERROR_CODE); the library keeps no last
 * error. Calls on one port are serialised by the library. Ordinals of a Windows
 * build in brackets. */
#ifndef VARN_PCUART_H
#define VARN_PCUART_H

#include <stdint.h>

#include "qor_errors.h"
#include "qorsdk.h" /* QOR_REPLY_MAX, QOR_COMMAND_MAX */

#ifdef __cplusplus
extern "C" {
#endif
/* These names are exports of the library that implements them. */
#pragma GCC visibility push(default)

/* Uart result for a controller SDK error code; the low 16 bits are unique. */
#define UART_ERROR_CODE(qorCode) ((uint16_t)((qorCode)&0xFFFF))
/* The controller SDK error code behind a non-zero Uart result. */
#define UART_QOR_CODE(uartCode) (0x10000 | (int)(uartCode))

#define UART_OK 0
#define UART_ORDINAL_SEND_CMD 7

/* Opens port "COMn" with line settings "baud,parity,data,stop", for example
 * "9600,N,8,1". Port 0 is refused. Reopening an open port replaces it. */
uint16_t Uart_Open(uint8_t port, const char* lineSettings);
/* Closes the port; UART_ERROR_CODE(QOR_ERR_PORT_NOT_OPEN) when it is not open. */
uint16_t Uart_Close(uint8_t port);
/* [7] Sends command (NUL-terminated, without line terminator; the library adds
 * the checksum when checksum is non-zero and the carriage return) and waits up to
 * timeoutMs milliseconds for one reply line. On success the reply, without its
 * carriage return and with its two checksum characters when checksum is set,
 * goes NUL-terminated into reply, which must hold QOR_REPLY_MAX bytes. scratch,
 * when not null, is set to 0 and otherwise unused. timeoutMs 0 is refused. */
uint16_t Uart_SendCmd(uint8_t port, const char* command, char* reply, uint16_t timeoutMs,
                      uint16_t checksum, uint16_t* scratch);
/* Message text of a Uart result. */
const char* Uart_ErrorText(uint16_t code);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif
