/* libmorvelhart: the HART I/O library on the CE controller line, over the
 * controller SDK (uart_SetTimeOut, qor_ChangeSlot, uart_SendCmd,
 * qor_GetLastError). Bound by name. port is an open port handle; code is the
 * module address code (hart_io.h); checksum is accepted and ignored; timeout
 * applies to slot modules only (hart_SetModuleConfig: always). */
#ifndef VARN_MORVELHART_H
#define VARN_MORVELHART_H

#include "hart_io.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The text buffer must hold HART_TEXT_SIZE (64) bytes, because a longer module answer is cut to 63
   characters plus the terminator. */
int32_t hart_GetModuleName(int32_t port, int16_t code, char* text, uint16_t checksum,
                           uint16_t timeout);
/* The text buffer needs HART_TEXT_SIZE bytes here as well, whatever length the module reports. */
int32_t hart_GetFwVersion(int32_t port, int16_t code, char* text, uint16_t checksum,
                          uint16_t timeout);
/* Codes 256 to 273 pick controller slots 0 to 17, so code 258 is slot 2, and only such slot codes
   make use of timeout. */
int32_t hart_GetModRstSta(int32_t port, int16_t code, uint8_t* status, uint16_t checksum,
                          uint16_t timeout);
int32_t hart_GetModInitSta(int32_t port, int16_t code, uint8_t* status, uint16_t checksum,
                           uint16_t timeout);
int32_t hart_GetModDBSta(int32_t port, int16_t code, uint8_t* status, uint16_t checksum,
                         uint16_t timeout);
int32_t hart_GetWDTStatus(int32_t port, int16_t code, uint16_t* status, uint16_t checksum,
                          uint16_t timeout);
int32_t hart_RstWDTStatus(int32_t port, int16_t code, uint16_t checksum, uint16_t timeout);
int32_t hart_GetWDTConfig(int32_t port, int16_t code, uint8_t* enable, uint8_t* value,
                          uint16_t checksum, uint16_t timeout);
int32_t hart_SetWDTConfig(int32_t port, int16_t code, uint8_t enable, uint8_t value,
                          uint16_t checksum, uint16_t timeout);
/* A request whose dataCount exceeds HART_DATA_SIZE (256) returns HART_ERR_DATA_COUNT. */
int32_t hart_Send(int32_t port, int16_t code, const HTSndFrame* request, uint8_t channel,
                  uint16_t checksum, uint16_t timeout);
/* HART_NOT_READY means the channel has no HART reply yet, so call again. A negative result is the
   module's own error number, not a transport code. */
int32_t hart_Recv(int32_t port, int16_t code, HTRcvFrame* reply, uint8_t channel, uint16_t checksum,
                  uint16_t timeout);
int32_t hart_SetZeroCal(int32_t port, int16_t code, uint8_t channel, uint16_t checksum,
                        uint16_t timeout);
int32_t hart_SetFullCal(int32_t port, int16_t code, uint8_t channel, uint16_t checksum,
                        uint16_t timeout);
int32_t hart_ClrAllChHLVal(int32_t port, int16_t code, uint8_t highLow, uint16_t checksum,
                           uint16_t timeout);
int32_t hart_ClrChHLVal(int32_t port, int16_t code, uint8_t highLow, uint8_t channel,
                        uint16_t checksum, uint16_t timeout);
int32_t hart_ReadChHLfVal(int32_t port, int16_t code, uint8_t highLow, uint8_t channel,
                          float* value, uint16_t checksum, uint16_t timeout);
int32_t hart_ReadChHLhVal(int32_t port, int16_t code, uint8_t highLow, uint8_t channel,
                          uint32_t* value, uint16_t checksum, uint16_t timeout);
/* values must hold HART_CHANNELS (8) floats. On controller builds a read without a marker returns
   1, so test for errors rather than for 0. */
int32_t hart_ReadAllChHLfVal(int32_t port, int16_t code, uint8_t highLow, float* values,
                             uint16_t checksum, uint16_t timeout);
int32_t hart_ReadAllChHLhVal(int32_t port, int16_t code, uint8_t highLow, int16_t* values,
                             uint16_t checksum, uint16_t timeout);
/* On controller builds a reply that does not start with ">" still stores the value and returns 1,
   while the PC build returns 12. */
int32_t hart_ReadChfVal(int32_t port, int16_t code, uint8_t channel, float* value,
                        uint16_t checksum, uint16_t timeout);
int32_t hart_ReadChhVal(int32_t port, int16_t code, uint8_t channel, int16_t* value,
                        uint16_t checksum, uint16_t timeout);
/* values must hold HART_CHANNELS floats. Results 19 and 20 still store every value, so the
   readings can be used alongside the range flag. */
int32_t hart_ReadAllfVal(int32_t port, int16_t code, float* values, uint16_t checksum,
                         uint16_t timeout);
/* values must hold HART_CHANNELS (8) int16_t entries. */
int32_t hart_ReadAllhVal(int32_t port, int16_t code, int16_t* values, uint16_t checksum,
                         uint16_t timeout);
/* The result is HART_LIB_VERSION, 0x0200. */
int32_t hart_GetLibVer(void);

#ifdef __cplusplus
}

/* Record-based exports, with C++ linkage (names decorated by argument types). */
int32_t hart_SetModuleConfig(const Initk780hCP* record, uint8_t newAddress, uint8_t baudCode,
                             uint8_t checksumEnable, uint8_t dataFormat, uint16_t timeout);
/* text must hold HART_TEXT_SIZE bytes. */
int32_t hart_GetModuleConfig(const Initk780hCP* record, char* text, uint16_t timeout);
/* A record whose slot is past 255 returns HART_ERR_MODULE_CODE. The record is only read, so one
   record can serve several calls. */
int32_t ReadHARTslvInfo(const Initk780hCP* record, HTRcvFrame* reply, uint8_t channel,
                        uint16_t timeout);
#endif

#endif
