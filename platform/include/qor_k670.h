/* Slot-module library of the K670 QLINK master module, as the driver uses it.
 * A QLINK point is named by two address parts and a bit number. The CE-line
 * driver of a Windows build binds the three calls by ordinal; on Linux both
 * lines bind them by these names. */
#ifndef VARN_QOR_K670_H
#define VARN_QOR_K670_H

#include "qor_errors.h"

#ifdef __cplusplus
extern "C" {
#endif
/* These names are exports of the library that implements them. */
#pragma GCC visibility push(default)

#define QOR_K670_BITS 16 /* bits of one QLINK station word, 0 to 15 */

/* Checks the module in the slot and starts the QLINK line: 0 success, otherwise
 * a qor_errors.h code (also the last error). */
int qor_k670_Init(int slot);
/* Value (0 or 1) of input bit of the station at (part1, part2). There is no
 * failure result: an unreachable station or bad argument reads 0. */
int qor_k670_ReadDIBit(int slot, int part1, int part2, int bit);
/* Sets output bit of the station at (part1, part2) to value (non-zero: 1). 0
 * success, otherwise a qor_errors.h code; the driver does not examine it. */
int qor_k670_WriteDOBit(int slot, int part1, int part2, int bit, int value);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif
