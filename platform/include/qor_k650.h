/* Slot-module library of the K650 PWM module, as the driver uses it.
 *
 * Result convention, one per controller line (the library is built once per
 * line, as qor_k640.h explains):
 *   CE line:  1 success; 0 failure with the reason in qor_GetLastError.
 *   x86 line: 0 success; otherwise the low 16 bits of the qor_errors.h code,
 *             which the x86 driver sign-extends and reports.
 *
 * Every call takes the slot first. The driver passes the numbers of a written
 * "PWM" text through unchanged; values out of range fail with
 * QOR_ERR_ARGUMENT and change nothing. */
#ifndef VARN_QOR_K650_H
#define VARN_QOR_K650_H

#include <stdint.h>

#include "qor_errors.h"

#ifdef __cplusplus
extern "C" {
#endif
/* These names are exports of the library that implements them. */
#pragma GCC visibility push(default)

#define QOR_K650_CHANNELS 8         /* PWM outputs, channel 0 to 7 */
#define QOR_K650_DUTY_DECI_MAX 1000 /* duty in tenths of a percent */
#define QOR_K650_MODE_CONTINUOUS 0  /* count mode: run until stopped */
#define QOR_K650_MODE_BURST 1       /* count mode: stop after the burst count */

/* Checks the module in the slot and stops every output. */
int qor_k650_Init(int slot);
/* Input word (bit n = DI n) into *diWord and the PWM output states (bit n = 1
 * while channel n runs) into *runWord. */
int qor_k650_GetDI(int slot, uint32_t* diWord, uint32_t* runWord);

/* [1] Frequency in Hz and duty in tenths of a percent (0 to 1000) of channel. */
int qor_k650_SetPWMDuty_Deci(int slot, int channel, uint32_t frequencyHz, uint32_t dutyDeci);
/* [2] High and low time of channel in module clock counts (1 us each). */
int qor_k650_SetPWMDutyCount(int slot, int channel, uint32_t highCount, uint32_t lowCount);
/* [3] Count mode of channel: QOR_K650_MODE_CONTINUOUS or QOR_K650_MODE_BURST. */
int qor_k650_SetPWMCountMode(int slot, int channel, uint8_t mode);
/* [4] Number of periods a burst-mode channel runs per start. */
int qor_k650_SetBurstCount(int slot, int channel, uint32_t periods);
/* [5] Starts channel. */
int qor_k650_PWM_Start(int slot, int channel);
/* [6] Stops channel; its output goes low. */
int qor_k650_PWM_Stop(int slot, int channel);
/* [7] Adds channel to (enable non-zero) or removes it from the group that
 * qor_k650_Sync_Start starts together. */
int qor_k650_SetSyncChannel(int slot, int channel, uint32_t enable);
/* [8] Starts every channel of the sync group at once. */
int qor_k650_Sync_Start(int slot);
/* [9] Stops every channel of the sync group at once. */
int qor_k650_Sync_Stop(int slot);
/* [10] Lets channel start on its hardware trigger input (enable non-zero) or
 * only on software starts. */
int qor_k650_SetHardwareTrigChannel(int slot, int channel, uint32_t enable);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif
