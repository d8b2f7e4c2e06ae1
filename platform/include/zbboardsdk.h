/* Expansion-board SDK (ZBBoardSDK) of the CE controller line: start-up and
 * digital I/O of the mounted ZB board (used by the driver), and the board's
 * serial EEPROM (used by the board libraries for their calibration).
 *
 * Results follow the controller SDK: non-zero success, 0 failure with the
 * reason in the controller SDK's qor_GetLastError (qorsdk.h); callers test
 * the low byte. ZEE_RandomRead returns the byte itself instead. Not
 * synchronised: callers serialise their calls, as the driver and the board
 * libraries do. */
#ifndef VARN_ZBBOARDSDK_H
#define VARN_ZBBOARDSDK_H

#include <stdint.h>

#include "qor_errors.h"

#ifdef __cplusplus
extern "C" {
#endif
/* These names are exports of the library that implements them. */
#pragma GCC visibility push(default)

#define ZEE_BLOCK_COUNT 8  /* EEPROM blocks, numbered 0 to 7 */
#define ZEE_BLOCK_SIZE 256 /* bytes per block, addressed 0 to 255 */
#define ZBB_DI_MAX 32      /* digital inputs a DI word can carry */
#define ZBB_DO_MAX 32      /* digital outputs ZBB_WriteDOBit can address */

/* ---- board start-up and digital I/O ---- */

/* Starts the board SDK for board number board (0: the one mounted board) and
 * switches no output. Succeeds without a board; the digital calls then fail
 * with QOR_ERR_NO_MODULE. */
int ZBB_Init(int board);
/* Reads the board's digital inputs into *diWord, bit n = input n, for the
 * diCount inputs the board has (1 to ZBB_DI_MAX); the bits above are 0. */
int ZBB_ReadDI(int diCount, uint32_t* diWord);
/* Switches output channel (0 to doCount - 1) of a board with doCount outputs on
 * (value non-zero) or off, leaving the other outputs as they are. */
int ZBB_WriteDOBit(int doCount, int channel, int value);

/* ---- board EEPROM: ZEE_BLOCK_COUNT blocks of ZEE_BLOCK_SIZE bytes ---- */

/* Sets up the EEPROM's serial bus: clockLine and dataLine are the controller's
 * GPIO lines of the bus clock and data, deviceCode the bus device code of the
 * EEPROM, pageWrite non-zero when the part takes 16-byte page writes (0: the
 * SDK writes byte by byte). The board libraries pass 11, 87, 17 and 1 or 0.
 * Both write modes store the same bytes. Must precede the other ZEE_ calls,
 * which fail with QOR_ERR_NOT_STARTED before it. */
int ZEE_Init(int clockLine, int dataLine, int deviceCode, int pageWrite);
/* Copies count bytes of block, starting at address, into buffer. Addresses past
 * the end of the block wrap to its start. */
int ZEE_MultiRead(int block, int address, int count, uint8_t* buffer);
/* The byte at address of block (0 to 255), or -1 on failure. */
int ZEE_RandomRead(int block, int address);
/* Lifts the write protection until ZEE_WriteProtect. */
int ZEE_WriteEnable(void);
/* Writes count bytes from buffer into block, starting at address; addresses
 * past the end of the block wrap to its start. Fails with QOR_ERR_DEVICE,
 * writing nothing, while the EEPROM is write-protected. */
int ZEE_MultiWrite(int block, int address, int count, const uint8_t* buffer);
/* Write-protects the EEPROM again (its state after ZEE_Init). */
int ZEE_WriteProtect(void);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif
