/* Slot-module library of the K640 counter/frequency module, as the driver uses
 * it.
 *
 * Result convention, one per controller line. The two lines expect opposite
 * conventions from the same names, so the library is built once per line, like
 * the driver, and each driver build loads its own line's build:
 *   CE line:  1 success; 0 failure with the reason in the controller SDK's
 *             qor_GetLastError.
 *   x86 line: 0 success; otherwise the low 16 bits of the qor_errors.h code
 *             (UART_ERROR_CODE form, unique), which the x86 driver sign-extends
 *             and reports; the full code is also the last error.
 * qor_k640_SetChannelMode follows the same convention; the driver ignores it.
 *
 * Counts are split in two words, a low part and a high part whose weight depends
 * on the mode (see each read). Channels number from 0. */
#ifndef VARN_QOR_K640_H
#define VARN_QOR_K640_H

#include <stdint.h>

#include "qor_errors.h"

#ifdef __cplusplus
extern "C" {
#endif
/* These names are exports of the library that implements them. */
#pragma GCC visibility push(default)

/* Channel modes of qor_k640_SetChannelMode, and the read that goes with each. */
#define QOR_K640_MODE_PULSE_DIR 0 /* qor_k640_ReadCntPulseDir */
#define QOR_K640_MODE_UP_DOWN 1   /* qor_k640_ReadCntUpDown */
#define QOR_K640_MODE_FREQ 2      /* qor_k640_ReadFreq */
#define QOR_K640_MODE_UP 3        /* qor_k640_ReadCntUp */
#define QOR_K640_MODE_AB_PHASE 4  /* qor_k640_ReadCntABPhase */

/* Checks the module in the slot and restores its channel set-up. */
int qor_k640_InitDriver(int slot);
/* Sets the counting mode (QOR_K640_MODE_*) of channel and clears its count. */
int qor_k640_SetChannelMode(int slot, int channel, int mode);
/* Pulse/direction count: value = *low + (*high & 1) * 2^31 (mod 2^32). */
int qor_k640_ReadCntPulseDir(int slot, int channel, uint32_t* low, uint32_t* high);
/* Up/down count: value = *low + (*high & 1) * 2^31 (mod 2^32). */
int qor_k640_ReadCntUpDown(int slot, int channel, uint32_t* low, uint32_t* high);
/* Frequency of the channel's input in Hz. */
int qor_k640_ReadFreq(int slot, int channel, uint32_t* hertz);
/* Up count: value = *low + (*high & 0xF) * 2^28 (mod 2^32). */
int qor_k640_ReadCntUp(int slot, int channel, uint32_t* low, uint32_t* high);
/* A/B phase position in *low; *high carries the direction of the last step
 * (1 backwards) and is not part of the value. */
int qor_k640_ReadCntABPhase(int slot, int channel, uint32_t* low, uint32_t* high);
/* Clears the channel's count. */
int qor_k640_ClrCnt(int slot, int channel);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif
