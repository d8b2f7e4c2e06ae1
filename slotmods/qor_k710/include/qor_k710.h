/* libqor_k710: the K710 eight-channel digital-input module of a CE-line
 * controller, which latches rising and falling edges per channel and raises
 * its slot's interrupt.
 *
 * Calling order: qor_k710_Init for the slot (0 to 7) first, then
 * qor_k710_Set_RisingReg / qor_k710_Set_FallingReg for the channels (0 to 7)
 * and edges wanted, then qor_k710_InstallISR with the application's routine.
 * The routine runs on the controller's interrupt-service thread; it calls
 * qor_k710_Read_RisingEvent and qor_k710_Read_FallingEvent for the channels
 * it serves, and each call that finds its channel's edge counts it and
 * re-arms the channel. Any thread reads and clears the counts.
 *
 * The two edge-enable masks are shared by all slots: a channel enabled on one
 * slot is enabled on the next slot configured too. Configure masks from one
 * thread at a time.
 *
 * Refusals: a slot outside 0 to 7 gives QOR_K710_ERR_SLOT, a channel outside
 * 0 to 7 QOR_K710_ERR_CHANNEL, and a register call on a slot that
 * qor_k710_Init has not set up QOR_K710_ERR_NOT_STARTED; calls without a
 * result then do nothing. The single-bit reads and the event reads, which
 * callers test as truth values, give 0 instead of a code when they refuse:
 * a bit that is not set, no edge. */
#ifndef VARN_QOR_K710_H
#define VARN_QOR_K710_H

#include "morvelsdk.h"

#ifdef __cplusplus
extern "C" {
#endif
/* These names are exports of the library that implements them. */
#pragma GCC visibility push(default)

#define QOR_K710_OK 0
#define QOR_K710_ERR_MODULE (-1)      /* the slot holds no K710 (offset 0 does not read 0x6B) */
#define QOR_K710_ERR_SLOT (-2)        /* slot outside 0 to 7, or one the controller does not have */
#define QOR_K710_ERR_CHANNEL (-3)     /* channel outside 0 to 7 */
#define QOR_K710_ERR_NOT_STARTED (-4) /* qor_k710_Init has not set the slot up */

#define QOR_K710_LIB_VERSION 0x0100
#define QOR_K710_LIB_DATE_SIZE 12 /* bytes qor_k710_GetLibDate writes, terminator included */

/* Checks the module, re-arms its eight channels and leaves the slot's
 * interrupt disabled. The enable masks and the counts stay as they are. */
int qor_k710_Init(int slot);
/* Edge trigger, routine, priority (0 to 255), then enables the slot's
 * interrupt: the result of enabling it (1 success, 0 failure as the
 * controller SDK gives it). */
int qor_k710_InstallISR(int slot, QorSlotInterruptRoutine routine, int priority);

/* Enables (on non-zero) or disables latching of the channel's rising or
 * falling edges, and re-arms the channel. */
void qor_k710_Set_RisingReg(int slot, int channel, int on);
void qor_k710_Set_FallingReg(int slot, int channel, int on);

/* For the interrupt routine: 0 when no edge is latched for the channel (and
 * when the call is refused); otherwise counts one event, re-arms the channel
 * and gives its mask (1 shifted left by the channel). */
int qor_k710_Read_RisingEvent(int slot, int channel);
int qor_k710_Read_FallingEvent(int slot, int channel);
/* Events counted so far for the slot and channel. */
int qor_k710_Read_RisingEventCount(int slot, int channel);
int qor_k710_Read_FallingEventCount(int slot, int channel);
void qor_k710_Clear_RisingEventCount(int slot, int channel);
void qor_k710_Clear_FallingEventCount(int slot, int channel);
/* Re-arms the channel without counting. */
void qor_k710_UnFreezeINT(int slot, int channel);

/* The channel's bit of the rising latch, the falling latch, the inputs: 0 or
 * 1, and 0 when refused (a channel outside 0 to 7, a bad or unstarted slot). */
int qor_k710_Read_RisingReg(int slot, int channel);
int qor_k710_Read_FallingReg(int slot, int channel);
int qor_k710_DI_Ch(int slot, int channel);
/* The eight inputs inverted (bit n = channel n), bits 8 to 31 set; 0 when
 * refused (a reading always has bits 8 to 31 set). */
int qor_k710_DI_ALL(int slot);

/* QOR_K710_LIB_VERSION. */
int qor_k710_GetLibVersion(void);
/* Writes the library date, "Mar 28 2012", into buffer (QOR_K710_LIB_DATE_SIZE
 * bytes) and returns buffer; null for a null buffer. */
char* qor_k710_GetLibDate(char* buffer);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif
