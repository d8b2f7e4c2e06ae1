/* libqor_k720: the K720 sixteen-channel universal digital I/O module of a
 * CE-line controller, whose channels each act as an input or an output as
 * its configuration word says (bit n = channel n; 1 = output).
 *
 * The library reads and writes three 16-bit words of the module (outputs,
 * inputs, configuration) and keeps no state. It refuses to drive or to make
 * an output of a channel that has an input signal on it (an active input:
 * raw input bit 0 and output read-back bit 0), and says so in a modal message
 * box (os_MessageBox, caption "Error"): the calling thread waits until the
 * box is acknowledged. A process without a terminal is never held there.
 *
 * Slots are 0 to 7 and one the controller has; the calls with a result give
 * QOR_K720_ERR_SLOT for another (a reading is never negative), the others
 * then do nothing. */
#ifndef VARN_QOR_K720_H
#define VARN_QOR_K720_H

#ifdef __cplusplus
extern "C" {
#endif
/* These names are exports of the library that implements them. */
#pragma GCC visibility push(default)

#define QOR_K720_ERR_SLOT (-2) /* slot outside 0 to 7, or one the controller does not have */

#define QOR_K720_LIB_VERSION 0x1000
#define QOR_K720_LIB_DATE_SIZE 12 /* bytes qor_k720_GetLibDate writes, terminator included */

/* The active inputs, bit n = channel n (0 to 0xFFFF). */
int qor_k720_UDIO_DI16(int slot);
/* Drives the outputs (16 bits used). Outputs on active inputs are refused
 * with a message and written as 0; the others are written as asked. */
void qor_k720_UDIO_WriteDO16(int slot, int outputs);
/* The outputs as the module reads them back. */
int qor_k720_UDIO_ReadDO16(int slot);
/* Sets the configuration (16 bits used). A configuration that makes an
 * output of an active input is refused as a whole, with a message. */
void qor_k720_UDIO_WriteConfig_16(int slot, int configuration);
int qor_k720_UDIO_ReadConfig_16(int slot);
/* The module's firmware version, 0 to 255. */
int qor_k720_GetFirmwareVersion(int slot);

/* QOR_K720_LIB_VERSION. */
int qor_k720_GetLibVersion(void);
/* Writes the library date, "Apr 15 2011", into buffer (QOR_K720_LIB_DATE_SIZE
 * bytes) and returns buffer; null for a null buffer. */
char* qor_k720_GetLibDate(char* buffer);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif
