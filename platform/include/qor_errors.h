/* Error codes of the platform layer (controller SDK, PC serial library).
 *
 * Every failing operation records one of these as the calling thread's last
 * error (qor_GetLastError). The PC serial library returns the low 16 bits of
 * the same codes, which are unique on their own (UART_ERROR_CODE). */
#ifndef VARN_QOR_ERRORS_H
#define VARN_QOR_ERRORS_H

#ifdef __cplusplus
extern "C" {
#endif
/* These names are exports of the library that implements them. */
#pragma GCC visibility push(default)

enum QorError {
  QOR_OK = 0,
  QOR_ERR_TIMEOUT = 0x14001,          /* no complete reply within the port's time-out */
  QOR_ERR_CHECKSUM = 0x14002,         /* reply checksum does not match its text */
  QOR_ERR_REPLY_TOO_LONG = 0x14003,   /* reply longer than QOR_REPLY_MAX - 1 characters */
  QOR_ERR_AI_UNDER_RANGE = 0x14004,   /* analog read: a channel is under range; values filled */
  QOR_ERR_AI_OVER_RANGE = 0x14005,    /* analog read: a channel is over range; values filled */
  QOR_ERR_REJECTED = 0x14006,         /* the module answered "?": unknown command or argument */
  QOR_ERR_BAD_REPLY = 0x14007,        /* reply malformed, or from another module */
  QOR_ERR_PORT_NOT_OPEN = 0x14008,    /* handle is not an open port */
  QOR_ERR_PORT_TEXT = 0x14009,        /* malformed port-open text */
  QOR_ERR_UNKNOWN_PORT = 0x1400A,     /* port name has no device */
  QOR_ERR_DEVICE = 0x1400B,           /* the device failed to open, configure, read or write */
  QOR_ERR_ARGUMENT = 0x1400C,         /* null pointer or malformed argument */
  QOR_ERR_CHANNEL_RANGE = 0x1400D,    /* channel outside the module's channels */
  QOR_ERR_ADDRESS_RANGE = 0x1400E,    /* remote module address outside 0 to 255 */
  QOR_ERR_SLOT_RANGE = 0x1400F,       /* slot number outside the controller's slots */
  QOR_ERR_NO_MODULE = 0x14010,        /* no module in the slot */
  QOR_ERR_WRONG_MODULE = 0x14011,     /* the module in the slot cannot do this */
  QOR_ERR_TOO_MANY_PORTS = 0x14012,   /* every port handle is in use */
  QOR_ERR_PORT_IN_USE = 0x14013,      /* the device is already open through another handle */
  QOR_ERR_COMMAND_TOO_LONG = 0x14014, /* command longer than QOR_COMMAND_MAX - 1 characters */
  QOR_ERR_NOT_SLOT_BUS = 0x14015,     /* a serial slot module, but the port is not the slot bus */
  QOR_ERR_IO_OFFSET = 0x14016,        /* I/O offset outside the controller's I/O space */
  QOR_ERR_CHANNEL_MODE = 0x14017,     /* the channel is not in the mode this operation needs */
  QOR_ERR_NOT_STARTED = 0x14018,      /* called before the Init call it depends on */
  QOR_ERR_BAUD_RATE = 0x14019,        /* baud rate the port does not support */
  QOR_ERR_DEVICE_LOST = 0x1401A,   /* the device went away; the port reopens it once it is back */
  QOR_ERR_NO_CONTROLLER = 0x1401B, /* no controller: no slots, registers, panel or board */
  QOR_ERR_CONTROL_CHARACTER = 0x1401C, /* a control character inside a reply line */
  QOR_ERR_BACKEND_LOAD = 0x1401D,   /* the controller backend library or its entry did not load */
  QOR_ERR_BACKEND_OLD = 0x1401E,    /* the controller backend's table is of an older version */
  QOR_ERR_BACKEND_FOREIGN = 0x1401F /* the controller backend's table is not one this layer reads */
};

/* Message text of a code; "unknown error" for codes this layer does not know. */
const char* qor_ErrorText(int code);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif
