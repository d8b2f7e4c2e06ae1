/* The slot-module libraries' C exports keep the exact parameter types and
 * order their callers are built against (checked when this unit compiles; no
 * function's address is taken at run time). */
#include <stdint.h>

#include "qor_k690.h"
#include "qor_k710.h"
#include "qor_k720.h"

/* _Generic picks 1 only when the controlling expression's type is compatible with the named type,
   and 0 otherwise. */
#define HAS_TYPE(expr, type) _Generic((expr), type : 1, default : 0)
/* &fn has the function's declared pointer type, so a changed return type or a changed parameter
   type, count or order fails the static assertion, whose message names fn and the expected type. */
#define CHECK_FN(fn, type) _Static_assert(HAS_TYPE(&fn, type), #fn " has the signature " #type)

CHECK_FN(qor_k690_InitDriver, int (*)(int));
CHECK_FN(qor_k690_RecoverDefaultSetting, void (*)(int));
CHECK_FN(qor_k690_SetChannelMode, int (*)(int, int, int));
CHECK_FN(qor_k690_ReadChannelMode, int (*)(int, int, int*));
/* ReadCntUp takes uint32_t* where ReadCntUpDown, ReadCntPulseDir and ReadCntABPhase take int*;
   int* and uint32_t* are not compatible, so the check tells them apart. */
CHECK_FN(qor_k690_ReadCntUp, int (*)(int, int, uint32_t*, int*));
CHECK_FN(qor_k690_ReadCntUpDown, int (*)(int, int, int*, int*));
CHECK_FN(qor_k690_ReadCntPulseDir, int (*)(int, int, int*, int*));
CHECK_FN(qor_k690_ReadCntABPhase, int (*)(int, int, int*, int*));
CHECK_FN(qor_k690_ClrCnt, int (*)(int, int));
CHECK_FN(qor_k690_ReadFreq, int (*)(int, int, uint32_t*));
CHECK_FN(qor_k690_ReadFreq_Float, int (*)(int, int, float*));
CHECK_FN(qor_k690_SetFreqMode, void (*)(int, int, int));
CHECK_FN(qor_k690_ReadFreqMode, void (*)(int, int, int*));
CHECK_FN(qor_k690_SetFreqTimeoutValue, int (*)(int, int, int));
CHECK_FN(qor_k690_ReadFreqTimeoutValue, int (*)(int, int));
/* The setter takes unsigned int, while the matching read writes through int*. */
CHECK_FN(qor_k690_SetLowPassFilter_Us, int (*)(int, int, unsigned int));
CHECK_FN(qor_k690_ReadLowPassFilter_Us, int (*)(int, int, int*));
CHECK_FN(qor_k690_SetLowPassFilter_Status, void (*)(int, int, int));
CHECK_FN(qor_k690_ReadLowPassFilter_Status, void (*)(int, int, int*));
CHECK_FN(qor_k690_SetXorRegister, int (*)(int, int, int));
CHECK_FN(qor_k690_ReadXorRegister, int (*)(int, int, int*));
CHECK_FN(qor_k690_ReadDI_Xor, int (*)(int, int*));
CHECK_FN(qor_k690_ReadDI_XorLPF, int (*)(int, int*));
CHECK_FN(qor_k690_EepReadWord, int (*)(int, int, int*));
CHECK_FN(qor_k690_EepWriteWord, int (*)(int, int, int));
CHECK_FN(qor_k690_EepWriteEnable, int (*)(int));
CHECK_FN(qor_k690_EepWriteDisable, int (*)(int));
/* Declared (void), so a version taking any parameter fails. */
CHECK_FN(qor_k690_GetLibVersion, int (*)(void));
CHECK_FN(qor_k690_GetLibDate, char* (*)(char*));

CHECK_FN(qor_k710_Init, int (*)(int));
/* The routine's own pointer type is checked as well: it must take one int and return void. */
CHECK_FN(qor_k710_InstallISR, int (*)(int, void (*)(int), int));
CHECK_FN(qor_k710_Set_RisingReg, void (*)(int, int, int));
CHECK_FN(qor_k710_Set_FallingReg, void (*)(int, int, int));
CHECK_FN(qor_k710_Read_RisingEvent, int (*)(int, int));
CHECK_FN(qor_k710_Read_FallingEvent, int (*)(int, int));
CHECK_FN(qor_k710_Read_RisingEventCount, int (*)(int, int));
CHECK_FN(qor_k710_Read_FallingEventCount, int (*)(int, int));
CHECK_FN(qor_k710_Clear_RisingEventCount, void (*)(int, int));
CHECK_FN(qor_k710_Clear_FallingEventCount, void (*)(int, int));
CHECK_FN(qor_k710_UnFreezeINT, void (*)(int, int));
CHECK_FN(qor_k710_Read_RisingReg, int (*)(int, int));
CHECK_FN(qor_k710_Read_FallingReg, int (*)(int, int));
CHECK_FN(qor_k710_DI_ALL, int (*)(int));
CHECK_FN(qor_k710_DI_Ch, int (*)(int, int));
CHECK_FN(qor_k710_GetLibVersion, int (*)(void));
CHECK_FN(qor_k710_GetLibDate, char* (*)(char*));

/* libqor_k720's reads return int and its two writes return void. */
CHECK_FN(qor_k720_UDIO_DI16, int (*)(int));
CHECK_FN(qor_k720_UDIO_WriteDO16, void (*)(int, int));
CHECK_FN(qor_k720_UDIO_ReadDO16, int (*)(int));
CHECK_FN(qor_k720_UDIO_WriteConfig_16, void (*)(int, int));
CHECK_FN(qor_k720_UDIO_ReadConfig_16, int (*)(int));
CHECK_FN(qor_k720_GetFirmwareVersion, int (*)(int));
CHECK_FN(qor_k720_GetLibVersion, int (*)(void));
CHECK_FN(qor_k720_GetLibDate, char* (*)(char*));
