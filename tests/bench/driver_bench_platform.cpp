// A platform that answers at once and records nothing, so that the driver
// benchmarks measure the driver's own cost per tag. Every platform function
// the driver calls is here; the controller has no slots.
#include <cstring>

#include "board_libraries.h"
#include "hart_library.h"
#include "os_services.h"
#include "qor_k610.h"
#include "qor_k620f.h"
#include "qor_k630.h"
#include "qor_k640.h"
#include "qor_k650.h"
#include "qor_k670.h"
#include "qorsdk.h"
#include "zbboardsdk.h"

extern "C" {

// A fixed handle of 9. The callers shown in these benchmarks treat a handle below 1 as failure, so
// this value always counts as an open port.
int uart_Open(const char*) {
  return 9;
}
int uart_Close(int) {
  return 1;
}
int uart_SetTimeOut(int, int, int) {
  return 1;
}
int uart_EnableCheckSum(int, int) {
  return 1;
}
// Every command gets the same reply, "!0100", whatever it asked. The caller's buffer must hold at
// least six chars, the reply plus its terminator.
int uart_SendCmd(int, const char*, char* reply) {
  std::strcpy(reply, "!0100");
  return 1;
}
int uart_Send(int, const char*) {
  return 1;
}
// Always 0, and qor_SetLastError below discards its argument, so no error state survives between
// calls.
int qor_GetLastError(void) {
  return 0;
}
void qor_SetLastError(int) {}

int qor_GetSlotCount(void) {
  return 0;
}
// Writes only the terminator, so each module name comes back empty; the buffer needs room for one
// char.
int qor_GetModuleName(int, char* name) {
  name[0] = '\0';
  return 1;
}
int qor_ChangeSlot(uint8_t) {
  return 1;
}

// A fixed word, the bitwise complement of the one qor_ReadDO gives. A driver that mixed up the DI
// and DO words would show different bits.
int qor_ReadDI(int, int, int, uint32_t* diWord) {
  *diWord = 0xA5A5A5A5u;
  return 1;
}
int qor_ReadDO(int, int, int, uint32_t* doWord) {
  *doWord = 0x5A5A5A5Au;
  return 1;
}
// The same two words as the separate qor_ReadDI and qor_ReadDO, so a combined read and two single
// reads agree.
int qor_ReadDIO(int, int, int, int, uint32_t* diWord, uint32_t* doWord) {
  *diWord = 0xA5A5A5A5u;
  *doWord = 0x5A5A5A5Au;
  return 1;
}
// Fills all QOR_AI_CHANNELS entries, so the caller's array must hold that many. Channel n gets n
// times 0.25; for example, channel 3 reads 0.75 and channel 0 reads 0.
int qor_ReadAIAll(int, int, float* values) {
  for (int channel = 0; channel < QOR_AI_CHANNELS; ++channel) {
    values[channel] = static_cast<float>(channel) * 0.25f;
  }
  return 1;
}
int qor_ReadAO(int, int, int, int, float* value) {
  *value = 1.0f;
  return 1;
}
// Counter reads give the same 42 on every call, and clearing does not change it.
int qor_ReadCNT(int, int, int, uint32_t* count) {
  *count = 42;
  return 1;
}
int qor_ReadDICNT(int, int, int, int, uint32_t* count) {
  *count = 42;
  return 1;
}
// Writes and clears are accepted and their values dropped.
int qor_WriteDOBit(int, int, int, int, int) {
  return 1;
}
int qor_WriteAO(int, int, int, int, float) {
  return 1;
}
int qor_ClearCNT(int, int, int) {
  return 1;
}
int qor_ClearDICNT(int, int, int, int) {
  return 1;
}

int ZBB_Init(int) {
  return 1;
}
int ZBB_ReadDI(int, uint32_t* diWord) {
  *diWord = 0x5u;
  return 1;
}
int ZBB_WriteDOBit(int, int, int) {
  return 1;
}
// These initialisers give 0 and their analog reads a constant 1.0, whatever channel is asked. Only
// ZBB_Init above gives 1.
int ZB301_Init(void) {
  return 0;
}
int ZB302_Init(void) {
  return 0;
}
int ZB302K_Init(void) {
  return 0;
}
void ZB302_SetDelay(int) {}
void ZB302K_SetDelay(int) {}
float ZB301_AnalogIn(int, int) {
  return 1.0f;
}
float ZB302_AnalogIn(int) {
  return 1.0f;
}
float ZB302K_AnalogIn(int) {
  return 1.0f;
}
void ZB301_AnalogOut(float) {}
void ZB302_AnalogOut(int, float) {}
void ZB302K_AnalogOut(int, float) {}
// Fixed codes and no state: the k640 and k650 initialisers give 1, the k610, k620f, k630 and k670
// ones give 0.
int qor_k610_Init(int) {
  return 0;
}
int qor_k620f_Init(int) {
  return 0;
}
int qor_k630_Initial(int) {
  return 0;
}
int qor_k630_VoltageOut(int, int, float) {
  return 0;
}
int qor_k640_InitDriver(int) {
  return 1;
}
int qor_k650_Init(int) {
  return 1;
}
int qor_k670_Init(int) {
  return 0;
}

// Returns at once, so any pause the driver asks for costs the benchmark no time.
void os_Sleep(uint32_t) {}

// The slot side and the module libraries of the on-board families, which a
// controller without slots never reaches: they answer as failing.
int qor_ReadDIO_MF(int, int, int, int, uint32_t*, uint32_t*) {
  return 0;
}
int qor_WriteDO_MF(int, int, int, uint32_t) {
  return 0;
}
int qor_ReadDICNT_MF(int, int, int, int, uint32_t*) {
  return 0;
}
int qor_ClearDICNT_MF(int, int, int, int) {
  return 0;
}
int qor_EnableLEDs(int, int) {
  return 0;
}
int qor_SetBackLight(int) {
  return 0;
}
int qor_BuzzerBeep(uint16_t, uint16_t) {
  return 0;
}
int qor_StopBuzzer(void) {
  return 0;
}
int qor_GetBuzzerFreqDuty(int*, int*) {
  return 0;
}
int qor_SetBuzzerFreqDuty(int, int) {
  return 0;
}
// These answer with QOR_ERR_NO_CONTROLLER rather than 0, as do the k630 current output and the
// k670 bit write below.
int qor_k610_ReadAI(int, int, int, float*) {
  return QOR_ERR_NO_CONTROLLER;
}
int qor_k620f_ReadAI(int, int, int, float*) {
  return QOR_ERR_NO_CONTROLLER;
}
int qor_k630_CurrentOut(int, int, float) {
  return QOR_ERR_NO_CONTROLLER;
}
int qor_k640_SetChannelMode(int, int, int) {
  return 0;
}
int qor_k640_ReadCntPulseDir(int, int, uint32_t*, uint32_t*) {
  return 0;
}
int qor_k640_ReadCntUpDown(int, int, uint32_t*, uint32_t*) {
  return 0;
}
int qor_k640_ReadFreq(int, int, uint32_t*) {
  return 0;
}
int qor_k640_ReadCntUp(int, int, uint32_t*, uint32_t*) {
  return 0;
}
int qor_k640_ReadCntABPhase(int, int, uint32_t*, uint32_t*) {
  return 0;
}
int qor_k640_ClrCnt(int, int) {
  return 0;
}
int qor_k650_GetDI(int, uint32_t*, uint32_t*) {
  return 0;
}
int qor_k650_SetPWMDuty_Deci(int, int, uint32_t, uint32_t) {
  return 0;
}
int qor_k650_SetPWMDutyCount(int, int, uint32_t, uint32_t) {
  return 0;
}
int qor_k650_SetPWMCountMode(int, int, uint8_t) {
  return 0;
}
int qor_k650_SetBurstCount(int, int, uint32_t) {
  return 0;
}
int qor_k650_PWM_Start(int, int) {
  return 0;
}
int qor_k650_PWM_Stop(int, int) {
  return 0;
}
int qor_k650_SetSyncChannel(int, int, uint32_t) {
  return 0;
}
int qor_k650_Sync_Start(int) {
  return 0;
}
int qor_k650_Sync_Stop(int) {
  return 0;
}
int qor_k650_SetHardwareTrigChannel(int, int, uint32_t) {
  return 0;
}
int qor_k670_ReadDIBit(int, int, int, int) {
  return 0;
}
int qor_k670_WriteDOBit(int, int, int, int, int) {
  return QOR_ERR_NO_CONTROLLER;
}

// The HART library: every request is accepted and answered at once.
int32_t hart_Send(int32_t, int16_t, const HTSndFrame*, uint8_t, uint16_t, uint16_t) {
  // The frame is not read; every send succeeds at once.
  return HART_OK;
}
// Value-initialises the whole reply frame, so each field a caller reads is zero rather than
// whatever its buffer held before.
int32_t hart_Recv(int32_t, int16_t, HTRcvFrame* reply, uint8_t, uint16_t, uint16_t) {
  *reply = HTRcvFrame{};
  return HART_OK;
}

}  // extern "C"
