/* Controller SDK, register side (MorvelSDK) as the board and slot-module
 * libraries use it: bytes of the controller's I/O space, registers of slot
 * modules, and the slot-interrupt service. CE-line controllers only.
 *
 * I/O offsets are byte offsets in the controller's I/O space: the expansion
 * board's registers sit at fixed offsets (0x1000 up), a slot module's
 * registers at the base that _qor_get_slot_offset gives plus the register's
 * offset. Every register is one byte wide. qor_GetSlotCount is the slot-side
 * call of qorsdk_controller.h. */
#ifndef VARN_MORVELSDK_H
#define VARN_MORVELSDK_H

#include <stdint.h>

#include "qorsdk_controller.h"

#ifdef __cplusplus
extern "C" {
#endif
/* These names are exports of the library that implements them. */
#pragma GCC visibility push(default)

#define QOR_TRIGGER_LEVEL 0 /* slot interrupt while the module holds its line active */
#define QOR_TRIGGER_EDGE 1  /* slot interrupt once per activation of the line */

/* ---- I/O space ---- */

/* Byte at the I/O offset; 0xFF (an idle bus) where nothing answers. */
uint8_t _qor_inp(uint32_t offset);
/* Writes the byte at the I/O offset. 1, or 0 (last error set) when the offset
 * lies outside the I/O space. */
int _qor_outp(uint32_t offset, uint8_t value);
/* I/O base of the module in the slot, so that its register r is at base + r.
 * 0 for a slot the controller does not have (last error QOR_ERR_SLOT_RANGE). */
uint32_t _qor_get_slot_offset(uint8_t slot);
/* Register reg of the module in the slot: the byte at its base + reg. A slot the
 * controller does not have reads 0xFF and sets the last error. */
uint8_t _qor_slot_inp(int slot, uint8_t reg);
/* Writes register reg of the module in the slot. 1, or 0 (last error set) for
 * a slot the controller does not have. */
int _qor_slot_outp(int slot, uint8_t reg, uint8_t value);
/* Redraws the controller's screen. Takes a short, bounded time and touches no
 * module, so the libraries use it as the pause between two register writes. */
void _qor_refresh_screen(void);

/* ---- slot interrupts ---- */

/* Routine the slot-interrupt service calls when the module in a slot raises its
 * interrupt; it receives that slot number. It runs on the service's own thread,
 * one call at a time per slot, while the application's threads go on, so what
 * it shares with them needs a lock. It must return promptly: the slot's
 * interrupt is not taken again until it does. */
typedef void (*QorSlotInterruptRoutine)(int slot);

/* Sets how the slot's interrupt line is sensed (QOR_TRIGGER_*). */
int qor_SetTriggerType(uint8_t slot, int triggerType);
/* Installs routine as the slot's interrupt routine, replacing an earlier one;
 * a null routine removes it. */
int qor_RegisterSlotInterrupt(uint8_t slot, QorSlotInterruptRoutine routine);
/* Priority of the service thread that runs the slot's routine: 0 (lowest) to 255;
 * larger values fail with QOR_ERR_ARGUMENT. */
int qor_SetSlotInterruptPriority(uint8_t slot, int priority);
/* Enables (enable non-zero) or disables the slot's interrupt. Enabling a slot
 * without a registered routine fails with QOR_ERR_ARGUMENT. */
int qor_EnableSlotInterrupt(uint8_t slot, int enable);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif
