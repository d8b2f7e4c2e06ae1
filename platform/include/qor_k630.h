/* Slot-module library of the K630 analog output module (four channels), as the
 * driver uses it. Results: 0 success, otherwise a qor_errors.h code also
 * recorded as the controller SDK's last error; the driver does not examine
 * them. */
#ifndef VARN_QOR_K630_H
#define VARN_QOR_K630_H

#include "qor_errors.h"

#ifdef __cplusplus
extern "C" {
#endif
/* These names are exports of the library that implements them. */
#pragma GCC visibility push(default)

#define QOR_K630_CHANNELS 4

/* Checks the module in the slot and sets it up; outputs keep their state. */
int qor_k630_Initial(int slot);
/* Drives channel (0 to 3) as a voltage output at volts. */
int qor_k630_VoltageOut(int slot, int channel, float volts);
/* Drives channel (0 to 3) as a current output at milliamperes. */
int qor_k630_CurrentOut(int slot, int channel, float milliamperes);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif
