/* Slot-module library of the K620 and K620F analog input modules, as the
 * driver uses it. Conventions as qor_k610.h: 0 success, otherwise a
 * qor_errors.h code that is also recorded as the controller SDK's last error
 * (the CE-line driver reports the result, the x86-line driver the last error). */
#ifndef VARN_QOR_K620F_H
#define VARN_QOR_K620F_H

#include "qor_errors.h"

#ifdef __cplusplus
extern "C" {
#endif
/* These names are exports of the library that implements them. */
#pragma GCC visibility push(default)

#define QOR_K620F_TYPE_MAX 4 /* highest analog input type code */

/* Checks the module (K620 or K620F) in the slot and sets it up for reading. */
int qor_k620f_Init(int slot);
/* Reads channel with input type typeCode (0 to QOR_K620F_TYPE_MAX) into *value.
 * The x86-line driver uses it for every analog slot module. */
int qor_k620f_ReadAI(int slot, int channel, int typeCode, float* value);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif
