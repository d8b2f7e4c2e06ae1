/* Status values of the Varn driver's exports, besides the controller SDK's
 * error codes (qor_errors.h) and the results of the module and HART libraries
 * that the driver passes on unchanged.
 *
 * The driver's own values sit in a range of their own (0x15001 up) so that a
 * host can tell them from the SDK's codes (0x14001 up). Header-only, C and C++. */
#ifndef VARN_UDRV_STATUS_H
#define VARN_UDRV_STATUS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum UDrvStatus {
  UDRV_STATUS_OK = 0,
  /* "HTCmdStr", "HTCmdData": the HART module still had no reply for the
   * request after 11 polls (1.1 s of 100 ms pauses). The module itself
   * reports -1 when no field device answered, which the HART I/O library
   * passes on; either way the field device gave no reply. The library's other
   * results (docs/hart-library.md) are passed on unchanged too. */
  UDRV_STATUS_HART_NO_REPLY = -1,
  /* x86 build: the finishing call has no delivery rule for the group's header;
   * no record was written. */
  UDRV_STATUS_NO_DELIVERY_RULE = 33,
  /* Some records got no value: the group has more tags than the stores hold
   * (100), or, CE build, text tags past the tenth position. The records that
   * fit were filled; the others were not touched. */
  UDRV_STATUS_VALUES_MISSING = 0x15001,
  /* Every record was filled, but at least one text was cut to fit the text
   * store (99 characters) or the value record (CE 83, x86 87 characters). */
  UDRV_STATUS_TEXT_CUT = 0x15002,
  /* The header's keyword (the part before the first ":") is longer than the
   * driver's header copy (CE 19, x86 51 characters); nothing was done. */
  UDRV_STATUS_HEADER_TOO_LONG = 0x15003,
  /* A tag's address is longer than 49 characters; the tag was not served,
   * nor any later tag of the group. */
  UDRV_STATUS_ADDRESS_TOO_LONG = 0x15004,
  /* A written tag's address field is outside the range its header allows
   * ("PWM": the operation in field 1 must be 1 to A; "ZB302AO", "ZB302KAO":
   * field 5 must be 0 or 1); nothing was written. A read tag with such a
   * field ("TH" field 2 not 0, 1 or 2; "Counter" on a K640 with a mode in
   * field 3 not 0 to 4) is left without a value instead, and its group goes
   * on (UDRV_STATUS_VALUES_UNSERVED). */
  UDRV_STATUS_BAD_FIELD = 0x15005,
  /* No longer reported: a module reply of the wrong lead, length or shape
   * now fails with the SDK's QOR_ERR_BAD_REPLY, a rejected command with
   * QOR_ERR_REJECTED. The value stays reserved. */
  UDRV_STATUS_SHORT_REPLY = 0x15006,
  /* A required pointer argument (settings, address array, value records,
   * written value) was null; nothing was done. */
  UDRV_STATUS_BAD_ARGUMENT = 0x15007,
  /* Finishing call: at least one I/O tag of the group got no value from the
   * group (its channel was not in the module's reply, a run went past what
   * the reply served, field 3 was 0 or less, a station filter skipped it, a
   * field was out of range for a read, its module cannot serve it, its header
   * is not served yet, or the start call failed before it). Those records
   * were not touched; the served ones were filled. */
  UDRV_STATUS_VALUES_UNSERVED = 0x15008,
  /* A written value cannot be taken by the tag: a real that is not a whole
   * number for an integer output, a text that is not a number, an infinite
   * or NaN value, a record type other than integer, real or text, or a "PWM"
   * text that is not unsigned decimal numbers joined by ":" or has fewer of
   * them than the operation takes. Nothing was sent. */
  UDRV_STATUS_BAD_VALUE = 0x15009,
  /* UDrvOpen: the remote-line port refused the time-out of the settings (0,
   * negative or above the port's maximum). Every port this open had opened
   * was closed again. */
  UDRV_STATUS_BAD_TIMEOUT = 0x1500A,
  /* No longer reported: an "AO" read with field 1 negative (a K630, which
   * cannot read its outputs back) is left without a value and its group goes
   * on (UDRV_STATUS_VALUES_UNSERVED). The value stays reserved. */
  UDRV_STATUS_NO_READBACK = 0x1500B,
  /* No longer reported: a CE "AI" with field 1 negative on a slot where the
   * open found no K610, K620 or K620F is left without a value and its group
   * goes on (UDRV_STATUS_VALUES_UNSERVED). The value stays reserved. */
  UDRV_STATUS_NO_ANALOG_MODULE = 0x1500C,
  /* "Encoder" write: no module the driver serves takes it; nothing was
   * written. */
  UDRV_STATUS_NOT_SERVED = 0x1500D,
  /* A module library that reports its reason through the controller SDK's
   * last error (CE: K640 and K650; x86: the K610/K620F analog read) said it
   * failed but left no reason there. The driver clears the last error before
   * each such call, so the status is never an older call's code. */
  UDRV_STATUS_LIBRARY_FAILED = 0x1500E
};

/* Message text of one of the values above; NULL for any other status (an SDK
 * code, see qor_ErrorText, or a library result). */
static inline const char* UDrvStatusText(int32_t status) {
  switch (status) {
    case UDRV_STATUS_OK:
      return "success";
    case UDRV_STATUS_HART_NO_REPLY:
      return "no HART reply from the field device";
    case UDRV_STATUS_NO_DELIVERY_RULE:
      return "no delivery rule for this header";
    case UDRV_STATUS_VALUES_MISSING:
      return "group larger than the driver's stores; some values missing";
    case UDRV_STATUS_TEXT_CUT:
      return "text cut to fit the store or the value record";
    case UDRV_STATUS_HEADER_TOO_LONG:
      return "header keyword too long";
    case UDRV_STATUS_ADDRESS_TOO_LONG:
      return "address longer than 49 characters";
    case UDRV_STATUS_BAD_FIELD:
      return "address field out of range for this header";
    case UDRV_STATUS_SHORT_REPLY:
      return "module reply too short to hold a value (no longer reported)";
    case UDRV_STATUS_BAD_ARGUMENT:
      return "null argument";
    case UDRV_STATUS_VALUES_UNSERVED:
      return "some tags of the group got no value";
    case UDRV_STATUS_BAD_VALUE:
      return "written value cannot be taken by this tag";
    case UDRV_STATUS_BAD_TIMEOUT:
      return "time-out refused by the port";
    case UDRV_STATUS_NO_READBACK:
      return "this output module cannot be read back (no longer reported)";
    case UDRV_STATUS_NO_ANALOG_MODULE:
      return "no analog input module in this slot (no longer reported)";
    case UDRV_STATUS_NOT_SERVED:
      return "no module serves this header";
    case UDRV_STATUS_LIBRARY_FAILED:
      return "module library failed without giving a reason";
    default:
      return NULL;
  }
}

#ifdef __cplusplus
}
#endif

#endif
