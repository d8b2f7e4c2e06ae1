/* libvarnhart: the HART I/O library on a PC with the module on a serial port,
 * over the Uart exchange (Uart_SendCmd). port is the serial port number; code
 * is the remote module address itself; checksum set means replies end in two
 * checksum characters (the Uart adds them to commands and checks them). Some
 * exports use fixed time-outs of their own (docs/hart-library.md). */
#ifndef VARN_VARNHART_H
#define VARN_VARNHART_H

#include "hart_io.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t hart_GetModuleName(uint8_t port, int16_t code, char* text, uint16_t checksum,
                           uint16_t timeout);
int32_t hart_GetFwVersion(uint8_t port, int16_t code, char* text, uint16_t checksum,
                          uint16_t timeout);
int32_t hart_GetModRstSta(uint8_t port, int16_t code, uint8_t* status, uint16_t checksum,
                          uint16_t timeout);
int32_t hart_GetModInitSta(uint8_t port, int16_t code, uint8_t* status, uint16_t checksum,
                           uint16_t timeout);
int32_t hart_GetModDBSta(uint8_t port, int16_t code, uint8_t* status, uint16_t checksum,
                         uint16_t timeout);
int32_t hart_GetWDTStatus(uint8_t port, int16_t code, uint16_t* status, uint16_t checksum,
                          uint16_t timeout);
int32_t hart_RstWDTStatus(uint8_t port, int16_t code, uint16_t checksum, uint16_t timeout);
int32_t hart_GetWDTConfig(uint8_t port, int16_t code, uint8_t* enable, uint8_t* value,
                          uint16_t checksum, uint16_t timeout);
int32_t hart_SetWDTConfig(uint8_t port, int16_t code, uint8_t enable, uint8_t value,
                          uint16_t checksum, uint16_t timeout);
int32_t hart_Send(uint8_t port, int16_t code, const HTSndFrame* request, uint8_t channel,
                  uint16_t checksum, uint16_t timeout);
int32_t hart_Recv(uint8_t port, int16_t code, HTRcvFrame* reply, uint8_t channel, uint16_t checksum,
                  uint16_t timeout);
int32_t hart_SetZeroCal(uint8_t port, int16_t code, uint8_t channel, uint16_t checksum,
                        uint16_t timeout);
int32_t hart_SetFullCal(uint8_t port, int16_t code, uint8_t channel, uint16_t checksum,
                        uint16_t timeout);
int32_t hart_ClrAllChHLVal(uint8_t port, int16_t code, uint8_t highLow, uint16_t checksum,
                           uint16_t timeout);
int32_t hart_ClrChHLVal(uint8_t port, int16_t code, uint8_t highLow, uint8_t channel,
                        uint16_t checksum, uint16_t timeout);
int32_t hart_ReadChHLfVal(uint8_t port, int16_t code, uint8_t highLow, uint8_t channel,
                          float* value, uint16_t checksum, uint16_t timeout);
int32_t hart_ReadChHLhVal(uint8_t port, int16_t code, uint8_t highLow, uint8_t channel,
                          uint32_t* value, uint16_t checksum, uint16_t timeout);
int32_t hart_ReadAllChHLfVal(uint8_t port, int16_t code, uint8_t highLow, float* values,
                             uint16_t checksum, uint16_t timeout);
int32_t hart_ReadAllChHLhVal(uint8_t port, int16_t code, uint8_t highLow, int16_t* values,
                             uint16_t checksum, uint16_t timeout);
int32_t hart_ReadChfVal(uint8_t port, int16_t code, uint8_t channel, float* value,
                        uint16_t checksum, uint16_t timeout);
int32_t hart_ReadChhVal(uint8_t port, int16_t code, uint8_t channel, int16_t* value,
                        uint16_t checksum, uint16_t timeout);
int32_t hart_ReadAllfVal(uint8_t port, int16_t code, float* values, uint16_t checksum,
                         uint16_t timeout);
int32_t hart_ReadAllhVal(uint8_t port, int16_t code, int16_t* values, uint16_t checksum,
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
