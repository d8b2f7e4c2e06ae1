/* libtindarhart: the HART I/O library on the x86 controller line, over the
 * TindarSDK operations (tindar_SetTimeOut, tindar_ChangeSlot, tindar_SendCmd,
 * tindar_GetLastError). port is an open port handle; code is the module address
 * code (hart_io.h); checksum is accepted and ignored; timeout applies to slot
 * modules only (hart_SetModuleConfig: always).
 *
 * The three status reads carry the decorated export names _hart_GetModRstSta@20,
 * _hart_GetModInitSta@20 and _hart_GetModDBSta@20. An ELF symbol cannot hold
 * "@" in its name (the linkers read it as a version), so each is exported as
 * the symbol before the "@" (_hart_GetModRstSta, ...) at version "20", its
 * default version: callers bind to it through the declarations below,
 * dlvsym(handle, "_hart_GetModRstSta", "20") finds it, and nm -D shows
 * _hart_GetModRstSta@@20. */
#ifndef VARN_TINDARHART_H
#define VARN_TINDARHART_H

#include "hart_io.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t hart_GetModuleName(int32_t port, int16_t code, char* text, uint16_t checksum,
                           uint16_t timeout);
int32_t hart_GetFwVersion(int32_t port, int16_t code, char* text, uint16_t checksum,
                          uint16_t timeout);
int32_t hart_GetModRstSta(int32_t port, int16_t code, uint8_t* status, uint16_t checksum,
                          uint16_t timeout) __asm__("_hart_GetModRstSta");
int32_t hart_GetModInitSta(int32_t port, int16_t code, uint8_t* status, uint16_t checksum,
                           uint16_t timeout) __asm__("_hart_GetModInitSta");
int32_t hart_GetModDBSta(int32_t port, int16_t code, uint8_t* status, uint16_t checksum,
                         uint16_t timeout) __asm__("_hart_GetModDBSta");
int32_t hart_GetWDTStatus(int32_t port, int16_t code, uint16_t* status, uint16_t checksum,
                          uint16_t timeout);
int32_t hart_RstWDTStatus(int32_t port, int16_t code, uint16_t checksum, uint16_t timeout);
int32_t hart_GetWDTConfig(int32_t port, int16_t code, uint8_t* enable, uint8_t* value,
                          uint16_t checksum, uint16_t timeout);
int32_t hart_SetWDTConfig(int32_t port, int16_t code, uint8_t enable, uint8_t value,
                          uint16_t checksum, uint16_t timeout);
int32_t hart_Send(int32_t port, int16_t code, const HTSndFrame* request, uint8_t channel,
                  uint16_t checksum, uint16_t timeout);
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
int32_t hart_ReadAllChHLfVal(int32_t port, int16_t code, uint8_t highLow, float* values,
                             uint16_t checksum, uint16_t timeout);
int32_t hart_ReadAllChHLhVal(int32_t port, int16_t code, uint8_t highLow, int16_t* values,
                             uint16_t checksum, uint16_t timeout);
int32_t hart_ReadChfVal(int32_t port, int16_t code, uint8_t channel, float* value,
                        uint16_t checksum, uint16_t timeout);
int32_t hart_ReadChhVal(int32_t port, int16_t code, uint8_t channel, int16_t* value,
                        uint16_t checksum, uint16_t timeout);
int32_t hart_ReadAllfVal(int32_t port, int16_t code, float* values, uint16_t checksum,
                         uint16_t timeout);
int32_t hart_ReadAllhVal(int32_t port, int16_t code, int16_t* values, uint16_t checksum,
                         uint16_t timeout);
int32_t hart_GetLibVer(void);
/* The two record-based configuration exports have C linkage in this build. */
int32_t hart_SetModuleConfig(const Initk780hCP* record, uint8_t newAddress, uint8_t baudCode,
                             uint8_t checksumEnable, uint8_t dataFormat, uint16_t timeout);
int32_t hart_GetModuleConfig(const Initk780hCP* record, char* text, uint16_t timeout);

/* Ordinals 601 to 627 of the exports (605 hart_Send, 606 hart_Recv). */
extern const HartOrdinal hart_OrdinalTable[HART_ORDINAL_COUNT];

#ifdef __cplusplus
}

/* Exported with C++ linkage (name decorated by argument types). */
int32_t ReadHARTslvInfo(const Initk780hCP* record, HTRcvFrame* reply, uint8_t channel,
                        uint16_t timeout);
#endif

#endif
