/* libqor_k690: the K690 eight-channel counter/frequency slot module of a
 * CE-line controller.
 *
 * Every call takes the slot (0 to 7) first and most take a channel (0 to 7);
 * channels form four pairs (0-1, 2-3, 4-5, 6-7) for the pair modes. Call
 * qor_k690_InitDriver once per slot: it restores the channel modes, input
 * XOR mask, low-pass filters, frequency modes and frequency time-outs that
 * the module keeps in its own serial EEPROM, or writes the defaults there.
 * Every setting change is stored in that EEPROM, so settings survive a power
 * cycle.
 *
 * Results are the QOR_K690_* codes below (0 success). Calls for one slot, and
 * calls for different slots, must not run at the same time: the library
 * keeps no locks. */
#ifndef VARN_QOR_K690_H
#define VARN_QOR_K690_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
/* These names are exports of the library that implements them. */
#pragma GCC visibility push(default)

/* ---- results ---- */
#define QOR_K690_OK 0
#define QOR_K690_ERR_MODULE (-1)   /* the slot holds no K690 (its ID register is not 0x71) */
#define QOR_K690_ERR_SLOT (-2)     /* slot outside 0 to 7, or one the controller does not have */
#define QOR_K690_ERR_CHANNEL (-3)  /* channel outside 0 to 7 */
#define QOR_K690_ERR_ARGUMENT (-4) /* a null result pointer */
#define QOR_K690_ERR_RANGE (-10)   /* channel mode above 4, or EEPROM address outside 0 to 63 */
#define QOR_K690_ERR_FREQ_TIMEOUT (-15) /* no new period within the channel's time-out */
#define QOR_K690_ERR_EEPROM_WRITE 15    /* the EEPROM never confirmed a word write */

/* ---- channel modes ---- */
#define QOR_K690_MODE_PULSE_DIR 0 /* pair: pulses on the even channel, direction on the odd one */
#define QOR_K690_MODE_UP_DOWN 1   /* pair: up pulses on the even channel, down on the odd one */
#define QOR_K690_MODE_FREQ 2      /* the channel measures its input's period */
#define QOR_K690_MODE_UP 3        /* the channel counts rising edges (the default) */
#define QOR_K690_MODE_AB_PHASE 4  /* pair: quadrature phases A (even) and B (odd) */

#define QOR_K690_LIB_VERSION 0x0500
#define QOR_K690_LIB_DATE_SIZE 12 /* bytes qor_k690_GetLibDate writes, terminator included */

/* Checks the module, resets its registers and restores the slot's settings
 * from the module's EEPROM; a blank EEPROM (word 62 not 0x0690) gets the
 * defaults. */
int qor_k690_InitDriver(int slot);
/* Writes the default settings: every channel up counter, no XOR, filters off
 * with width 1 us, frequency mode 0, time-out 1000 ms. */
void qor_k690_RecoverDefaultSetting(int slot);

/* Sets the channel's mode (QOR_K690_MODE_*); a pair mode sets both channels
 * of the pair. Clears the counts concerned. A negative mode changes nothing. */
int qor_k690_SetChannelMode(int slot, int channel, int mode);
int qor_k690_ReadChannelMode(int slot, int channel, int* mode);

/* Up count of the channel. *overflow is 1 from a read that finds the count
 * below the one read before (it wrapped) until the count is back above that
 * value or the channel is cleared. */
int qor_k690_ReadCntUp(int slot, int channel, uint32_t* count, int* overflow);
/* Count of the channel's pair: even channel's count minus odd channel's
 * count. The three names are one function. */
int qor_k690_ReadCntUpDown(int slot, int channel, int* count, int* overflow);
int qor_k690_ReadCntPulseDir(int slot, int channel, int* count, int* overflow);
int qor_k690_ReadCntABPhase(int slot, int channel, int* count, int* overflow);
/* Clears the channel's count and period. */
int qor_k690_ClrCnt(int slot, int channel);

/* Frequency of a channel in mode 2, from its latest period. A period read
 * once keeps giving its frequency until a new one arrives or the channel's
 * time-out has passed without one (then QOR_K690_ERR_FREQ_TIMEOUT and 0). */
int qor_k690_ReadFreq(int slot, int channel, uint32_t* hertz);
int qor_k690_ReadFreq_Float(int slot, int channel, float* hertz);
/* Frequency mode 0 measures one period, 1 eleven periods (finer for high
 * frequencies); any non-zero mode is 1. */
void qor_k690_SetFreqMode(int slot, int channel, int mode);
void qor_k690_ReadFreqMode(int slot, int channel, int* mode);
/* Frequency time-out in milliseconds (low 16 bits kept); the result is that
 * of the EEPROM word write. */
int qor_k690_SetFreqTimeoutValue(int slot, int channel, int milliseconds);
/* The stored time-out, 0 to 65535; QOR_K690_ERR_SLOT or _CHANNEL when refused. */
int qor_k690_ReadFreqTimeoutValue(int slot, int channel);

/* Low-pass (glitch) filter width of the channel's group (channels 0-1, 2-3,
 * 4-7) in microseconds, 1 to 32767 (0 becomes 1, larger values 32767). */
int qor_k690_SetLowPassFilter_Us(int slot, int channel, unsigned int microseconds);
int qor_k690_ReadLowPassFilter_Us(int slot, int channel, int* microseconds);
/* Filter on (non-zero) or off for the channel. */
void qor_k690_SetLowPassFilter_Status(int slot, int channel, int on);
void qor_k690_ReadLowPassFilter_Status(int slot, int channel, int* on);

/* Inverts the channel's input (non-zero) or not. */
int qor_k690_SetXorRegister(int slot, int channel, int on);
int qor_k690_ReadXorRegister(int slot, int channel, int* on);
/* The eight inputs after the XOR (bit n = channel n), and after XOR and filter. */
int qor_k690_ReadDI_Xor(int slot, int* inputs);
int qor_k690_ReadDI_XorLPF(int slot, int* inputs);

/* Words 0 to 63 of the module's EEPROM. */
int qor_k690_EepReadWord(int slot, int address, int* value);
int qor_k690_EepWriteWord(int slot, int address, int value);
int qor_k690_EepWriteEnable(int slot);
int qor_k690_EepWriteDisable(int slot);

/* QOR_K690_LIB_VERSION. */
int qor_k690_GetLibVersion(void);
/* Writes the library date, "Jan  7 2009", into buffer (QOR_K690_LIB_DATE_SIZE
 * bytes) and returns buffer; null for a null buffer. */
char* qor_k690_GetLibDate(char* buffer);

#pragma GCC visibility pop

#ifdef __cplusplus
}

#pragma GCC visibility push(default)
/* Exported with C++ linkage (names decorated by argument types). */

/* Clears every channel of the slot. */
int k690_ClrCnt_All(int slot);
/* Keeps three update times for the slot; they reach neither the module nor
 * any measurement. */
int k690_SetFreqUpdateTime(int slot, int first, int second, int third);
void k690_ReadFreqUpdateTime(int slot, int* first, int* second, int* third);
/* Does nothing; 0. */
int qor_k690_AutoScan();
#pragma GCC visibility pop

#endif

#endif
