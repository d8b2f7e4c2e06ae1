/* Slot-module library of the K610 analog input module, as the driver uses it.
 *
 * Slots are controller slot numbers, channels the module's input channels from
 * 0, type codes the analog input type 0 to 4 (the suffix digit of an "AI:n"
 * tag header). Results are 0 for success; any other result is an error code of
 * qor_errors.h, which the call also records as the controller SDK's last error
 * (qor_GetLastError). The CE-line driver reports the result itself, the x86-line
 * driver the last error: both see the same code. */
#ifndef VARN_QOR_K610_H
#define VARN_QOR_K610_H

#include "qor_errors.h"

#ifdef __cplusplus
extern "C" {
#endif
/* These names are exports of the library that implements them. */
#pragma GCC visibility push(default)

#define QOR_K610_TYPE_MAX 4 /* highest analog input type code */

/* Checks the module in the slot and sets it up for reading. */
int qor_k610_Init(int slot);
/* Reads channel with input type typeCode into *value (engineering units). The
 * CE-line driver calls it; the x86-line driver reads K610 slots through the
 * K620F library instead. */
int qor_k610_ReadAI(int slot, int channel, int typeCode, float* value);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif
