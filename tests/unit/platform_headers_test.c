/* The platform headers compile as C11, and every interface keeps the exact
 * parameter types and order its callers are built against. The record
 * layouts are checked by the headers' own static assertions; the checks here
 * pin the function signatures and the field widths. Nothing below takes a
 * function's address at run time (the _Generic controlling expression is not
 * evaluated), so the test links without the platform libraries. */
#include "os_services.h"

#include "host_driver.h"
#include "morvelsdk.h"
#include "pcuart.h"
#include "qor_errors.h"
#include "qor_k610.h"
#include "qor_k620f.h"
#include "qor_k630.h"
#include "qor_k640.h"
#include "qor_k650.h"
#include "qor_k670.h"
#include "qorsdk.h"
#include "qorsdk_controller.h"
#include "tindarsdk.h"
#include "zbboardsdk.h"

/* _Generic yields 1 only when the expression's type is exactly the given type; no conversion is
   tried, so int16_t and int32_t, or char and char16_t, do not match. */
#define HAS_TYPE(expr, type) _Generic((expr), type : 1, default : 0)
/* Taking &fn turns the function name into a pointer, so its type can be compared with a
   function-pointer type; the names are stringized into the assertion message. */
#define CHECK_FN(fn, type) VARN_STATIC_ASSERT(HAS_TYPE(&fn, type), #fn " has the signature " #type)
/* The null rec pointer sits inside _Generic's unevaluated controlling expression, so no member is
   ever read; it only names the field's type. */
#define CHECK_FIELD(rec, field, type) \
  VARN_STATIC_ASSERT(HAS_TYPE(((rec*)0)->field, type), #rec "." #field " is " #type)

/* Field widths as the driver reads them. */
CHECK_FIELD(UDrvSettingsCE, portIndex, int32_t);
/* The CE and x86 records differ here: checksumFlag is char16_t in one and char in the other, and
   timeoutMs is int32_t in one and int16_t in the other, so each build is pinned on its own. */
CHECK_FIELD(UDrvSettingsCE, dataBits, int16_t);
CHECK_FIELD(UDrvSettingsCE, checksumFlag, char16_t);
CHECK_FIELD(UDrvSettingsCE, timeoutMs, int32_t);
CHECK_FIELD(UDrvSettingsX86, dataBits, int16_t);
CHECK_FIELD(UDrvSettingsX86, checksumFlag, char);
/* As int16_t, the x86 timeout holds at most 32767 milliseconds. */
CHECK_FIELD(UDrvSettingsX86, timeoutMs, int16_t);
/* The member path value.integer reaches into the nested value field of the record. */
CHECK_FIELD(UDrvValueCE, value.integer, int32_t);
CHECK_FIELD(UDrvValueCE, value.real, double);
CHECK_FIELD(UDrvValueX86, value.real, double);

/* Host interface, both builds. */
typedef int32_t (*OpenCE)(void*, const UDrvSettingsCE*, char16_t*, int32_t*);
/* The typedef spells out each parameter in order; because a function-pointer match needs an
   identical parameter list, a swapped or retyped argument fails the assertion below. */
typedef int32_t (*ReadStartX86)(const char*, const char*, const char* const*, int32_t, int32_t*);
/* Casting 0 to the header's typedef gives an expression of exactly that pointer type for _Generic
   to compare. */
VARN_STATIC_ASSERT(HAS_TYPE((UDrvOpenFnCE)0, OpenCE), "UDrvOpen (CE) parameter order");
VARN_STATIC_ASSERT(HAS_TYPE((UDrvReadGroupStartFnX86)0, ReadStartX86),
                   "UDrvReadGroupStart (x86) parameter order");

/* Controller SDK, slot side. */
CHECK_FN(qor_GetSlotCount, int (*)(void));
CHECK_FN(qor_GetModuleName, int (*)(int, char*));
CHECK_FN(qor_ChangeSlot, int (*)(uint8_t));
/* Six parameters; the C++ unit also requires the same shape as qor_ReadDIO. */
CHECK_FN(qor_ReadDIO_MF, int (*)(int, int, int, int, uint32_t*, uint32_t*));
CHECK_FN(qor_WriteDO_MF, int (*)(int, int, int, uint32_t));
CHECK_FN(qor_ReadDO_MF, int (*)(int, int, int, uint32_t*));
CHECK_FN(qor_ReadDICNT_MF, int (*)(int, int, int, int, uint32_t*));
CHECK_FN(qor_ClearDICNT_MF, int (*)(int, int, int, int));
CHECK_FN(qor_EnableLEDs, int (*)(int, int));
CHECK_FN(qor_SetBackLight, int (*)(int));
CHECK_FN(qor_BuzzerBeep, int (*)(uint16_t, uint16_t));
CHECK_FN(qor_StopBuzzer, int (*)(void));
CHECK_FN(qor_GetBuzzerFreqDuty, int (*)(int*, int*));
CHECK_FN(qor_SetBuzzerFreqDuty, int (*)(int, int));

/* Controller SDK, register side. */
CHECK_FN(_qor_inp, uint8_t (*)(uint32_t));
CHECK_FN(_qor_outp, int (*)(uint32_t, uint8_t));
CHECK_FN(_qor_get_slot_offset, uint32_t (*)(uint8_t));
CHECK_FN(_qor_slot_inp, uint8_t (*)(int, uint8_t));
CHECK_FN(_qor_slot_outp, int (*)(int, uint8_t, uint8_t));
CHECK_FN(_qor_refresh_screen, void (*)(void));
CHECK_FN(qor_SetTriggerType, int (*)(uint8_t, int));
/* The interrupt routine is spelled out as void (*)(int); the C++ unit checks that
   QorSlotInterruptRoutine is the same type. */
CHECK_FN(qor_RegisterSlotInterrupt, int (*)(uint8_t, void (*)(int)));
CHECK_FN(qor_SetSlotInterruptPriority, int (*)(uint8_t, int));
CHECK_FN(qor_EnableSlotInterrupt, int (*)(uint8_t, int));

/* x86 controller SDK and PC serial library. */
CHECK_FN(tindar_SetTimeOut, int (*)(int, int, int));
CHECK_FN(tindar_ChangeSlot, int (*)(uint8_t));
CHECK_FN(tindar_SendCmd, int (*)(int, const char*, char*));
CHECK_FN(tindar_GetLastError, int (*)(void));
/* Uart results are uint16_t, which is why the error-code round trip below narrows to 16 bits. */
CHECK_FN(Uart_SendCmd, uint16_t (*)(uint8_t, const char*, char*, uint16_t, uint16_t, uint16_t*));
CHECK_FN(Uart_Open, uint16_t (*)(uint8_t, const char*));
CHECK_FN(Uart_Close, uint16_t (*)(uint8_t));
CHECK_FN(Uart_ErrorText, const char* (*)(uint16_t));

/* Board SDK. */
CHECK_FN(ZBB_Init, int (*)(int));
CHECK_FN(ZBB_ReadDI, int (*)(int, uint32_t*));
CHECK_FN(ZBB_WriteDOBit, int (*)(int, int, int));
/* ZEE_Init takes four int arguments; the C++ unit fixes ZEE_BLOCK_COUNT * ZEE_BLOCK_SIZE at 2048. */
CHECK_FN(ZEE_Init, int (*)(int, int, int, int));
CHECK_FN(ZEE_MultiRead, int (*)(int, int, int, uint8_t*));
CHECK_FN(ZEE_RandomRead, int (*)(int, int));
CHECK_FN(ZEE_WriteEnable, int (*)(void));
CHECK_FN(ZEE_MultiWrite, int (*)(int, int, int, const uint8_t*));
CHECK_FN(ZEE_WriteProtect, int (*)(void));

/* Slot-module libraries. */
CHECK_FN(qor_k610_Init, int (*)(int));
CHECK_FN(qor_k610_ReadAI, int (*)(int, int, int, float*));
CHECK_FN(qor_k620f_Init, int (*)(int));
CHECK_FN(qor_k620f_ReadAI, int (*)(int, int, int, float*));
CHECK_FN(qor_k630_Initial, int (*)(int));
CHECK_FN(qor_k630_VoltageOut, int (*)(int, int, float));
CHECK_FN(qor_k630_CurrentOut, int (*)(int, int, float));
CHECK_FN(qor_k640_InitDriver, int (*)(int));
CHECK_FN(qor_k640_SetChannelMode, int (*)(int, int, int));
CHECK_FN(qor_k640_ReadCntPulseDir, int (*)(int, int, uint32_t*, uint32_t*));
CHECK_FN(qor_k640_ReadCntUpDown, int (*)(int, int, uint32_t*, uint32_t*));
CHECK_FN(qor_k640_ReadFreq, int (*)(int, int, uint32_t*));
CHECK_FN(qor_k640_ReadCntUp, int (*)(int, int, uint32_t*, uint32_t*));
CHECK_FN(qor_k640_ReadCntABPhase, int (*)(int, int, uint32_t*, uint32_t*));
CHECK_FN(qor_k640_ClrCnt, int (*)(int, int));
CHECK_FN(qor_k650_Init, int (*)(int));
CHECK_FN(qor_k650_GetDI, int (*)(int, uint32_t*, uint32_t*));
CHECK_FN(qor_k650_SetPWMDuty_Deci, int (*)(int, int, uint32_t, uint32_t));
CHECK_FN(qor_k650_SetPWMDutyCount, int (*)(int, int, uint32_t, uint32_t));
CHECK_FN(qor_k650_SetPWMCountMode, int (*)(int, int, uint8_t));
CHECK_FN(qor_k650_SetBurstCount, int (*)(int, int, uint32_t));
CHECK_FN(qor_k650_PWM_Start, int (*)(int, int));
CHECK_FN(qor_k650_PWM_Stop, int (*)(int, int));
CHECK_FN(qor_k650_SetSyncChannel, int (*)(int, int, uint32_t));
CHECK_FN(qor_k650_Sync_Start, int (*)(int));
CHECK_FN(qor_k650_Sync_Stop, int (*)(int));
CHECK_FN(qor_k650_SetHardwareTrigChannel, int (*)(int, int, uint32_t));
CHECK_FN(qor_k670_Init, int (*)(int));
CHECK_FN(qor_k670_ReadDIBit, int (*)(int, int, int, int));
CHECK_FN(qor_k670_WriteDOBit, int (*)(int, int, int, int, int));

/* OS services. */
CHECK_FN(os_Sleep, void (*)(uint32_t));
CHECK_FN(os_GetTickCount, uint32_t (*)(void));
CHECK_FN(os_InitializeCriticalSection, void (*)(OsCriticalSection*));
CHECK_FN(os_EnterCriticalSection, void (*)(OsCriticalSection*));
CHECK_FN(os_LeaveCriticalSection, void (*)(OsCriticalSection*));
CHECK_FN(os_DeleteCriticalSection, void (*)(OsCriticalSection*));
CHECK_FN(os_MessageBox, void (*)(const char*, const char*));
/* Takes and returns OsMessageBoxHandler, so a caller can keep the previous handler and put it
   back. */
CHECK_FN(os_SetMessageBoxHandler, OsMessageBoxHandler (*)(OsMessageBoxHandler));
CHECK_FN(os_SetGpioLine, int (*)(uint32_t));
CHECK_FN(os_ClearGpioLine, int (*)(uint32_t));
CHECK_FN(os_GetGpioLine, int (*)(uint32_t));

/* Every controller SDK error code survives the trip through a 16-bit Uart
 * result and back, and no two codes share a Uart result. */
static int uartCodesRoundTrip(void) {
  /* Failures are counted rather than returned early, so one run checks the whole range. */
  int failures = 0;
  /* Every integer from QOR_ERR_TIMEOUT to QOR_ERR_CONTROL_CHARACTER inclusive is tried, so each
     value in that range must map. */
  for (int code = QOR_ERR_TIMEOUT; code <= QOR_ERR_CONTROL_CHARACTER; ++code) {
    /* Storing into uint16_t means a mapping that needed more than 16 bits would come back wrong
       and count as a failure. */
    const uint16_t uart = UART_ERROR_CODE(code);
    /* A code must not map to UART_OK and must map back to itself; two codes sharing one Uart
       result could not both map back, so this also proves the results distinct. */
    if (uart == UART_OK || UART_QOR_CODE(uart) != code) ++failures;
  }
  return failures;
}

/* The process exit status is the only run-time result; everything above is checked when the unit
   compiles. */
int main(void) {
  return uartCodesRoundTrip() == 0 ? 0 : 1;
}
