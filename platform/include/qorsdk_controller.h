/* Controller SDK (QORSDK), slot side: the controller's I/O slots, slot routing
 * of the slot-bus port, the multi-function module K7502M and the front-panel
 * devices. Included by qorsdk.h; results and last error as described there
 * (non-zero success, 0 failure with the reason in qor_GetLastError).
 *
 * A process without a controller reports no slots, and slot and panel
 * operations fail with QOR_ERR_NO_CONTROLLER; a controller without a front
 * panel fails the panel operations with QOR_ERR_DEVICE. */
#ifndef VARN_QORSDK_CONTROLLER_H
#define VARN_QORSDK_CONTROLLER_H

#include <stdint.h>

#include "qor_errors.h"

#ifdef __cplusplus
extern "C" {
#endif
/* These names are exports of the library that implements them. */
#pragma GCC visibility push(default)

#define QOR_MODULE_NAME_SIZE 20 /* bytes of a qor_GetModuleName buffer, terminator included */
#define QOR_SLOT_COUNT_MAX 8    /* slots a controller can have */
#define QOR_FIRST_SLOT_CE 0     /* CE-line controllers number their slots 0 to 7 */
#define QOR_FIRST_SLOT_X86 1    /* x86-line controllers number their slots 1 to 7 */
#define QOR_LED_COUNT 2         /* front-panel LEDs, index 0 and 1 */

/* ---- slots (x86 ordinals in brackets) ---- */

/* [8] Number of I/O slots of the controller, 0 when it has none. Never fails;
 * callers look at the low 16 bits (x86 line: low 8 bits). */
int qor_GetSlotCount(void);
/* [2] Writes the NUL-terminated name of the module in the slot ("K630", "K7502M",
 * ...) into name, which must hold QOR_MODULE_NAME_SIZE bytes. An empty slot
 * gives an empty name and success; a slot the controller does not have fails. */
int qor_GetModuleName(int slot, char* name);
/* [6] Routes the slot-bus port to the serial module in the slot until the next
 * call; later exchanges on that port talk to this slot. */
int qor_ChangeSlot(uint8_t slot);

/* ---- K7502M multi-function module (serial slot module) ---- */

/* [118] Reads the module's input and output words, arguments as qor_ReadDIO. */
int qor_ReadDIO_MF(int handle, int slot, int diCount, int doCount, uint32_t* diWord,
                   uint32_t* doWord);
/* [117] Writes the whole output word (bit n = output n) of doCount outputs. */
int qor_WriteDO_MF(int handle, int slot, int doCount, uint32_t doWord);
/* [120] Reads the output word, arguments as qor_ReadDO. */
int qor_ReadDO_MF(int handle, int slot, int doCount, uint32_t* doWord);
/* [121] Reads the count of one input's counter, arguments as qor_ReadDICNT. */
int qor_ReadDICNT_MF(int handle, int slot, int channel, int diCount, uint32_t* count);
/* [122] Clears one input's counter, arguments as qor_ClearDICNT. */
int qor_ClearDICNT_MF(int handle, int slot, int channel, int diCount);

/* ---- front panel (CE-line controllers only; no x86 ordinals) ---- */

/* Lights LED led (0 or 1) when on is non-zero and darkens it when on is 0. */
int qor_EnableLEDs(int led, int on);
/* Display backlight: 0 off, any other value on. */
int qor_SetBackLight(int on);
/* Starts beeping in the background: count beeps of onTimeMs milliseconds on and
 * as long off; count 0 beeps until qor_StopBuzzer. onTimeMs 0 makes no sound. */
int qor_BuzzerBeep(uint16_t onTimeMs, uint16_t count);
/* Silences the buzzer and ends a beep sequence. */
int qor_StopBuzzer(void);
/* Current tone of the buzzer: frequency in Hz, duty cycle in percent (0 to 100). */
int qor_GetBuzzerFreqDuty(int* frequencyHz, int* dutyPercent);
/* Sets the tone used by later beeps. Frequencies outside 20 to 20000 Hz and
 * duties outside 0 to 100 fail with QOR_ERR_ARGUMENT and change nothing. */
int qor_SetBuzzerFreqDuty(int frequencyHz, int dutyPercent);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif
