/* Command registers of the slot modules that have outside libraries (K610,
 * K620, K620F, K630, K640, K650, K670). Each library talks to its module
 * through these registers, in the module's window of the controller's I/O
 * space (_qor_get_slot_offset), one byte at a time:
 *
 *   1. write the arguments as little-endian 32-bit words into the parameter
 *      block (word n at QOR_MODULE_REG_PARAMETERS + 4n; reals as their IEEE
 *      single-precision bits);
 *   2. write the command number into QOR_MODULE_REG_COMMAND: the module runs
 *      the command before it answers the next access;
 *   3. read the command's qor_errors.h code from QOR_MODULE_REG_STATUS
 *      (32-bit little-endian) and, on QOR_OK, the results from the parameter
 *      block, again from word 0.
 *
 * A command fails, changing nothing, when the module is not of a kind that
 * has it (QOR_ERR_WRONG_MODULE) or when an argument is outside its range. */
#ifndef VARN_QOR_MODULE_REGISTERS_H
#define VARN_QOR_MODULE_REGISTERS_H

#define QOR_MODULE_REG_PARAMETERS 0x00 /* QOR_MODULE_PARAMETER_WORDS words */
#define QOR_MODULE_PARAMETER_WORDS 8
#define QOR_MODULE_REG_COMMAND 0xF0
#define QOR_MODULE_REG_STATUS 0xF4

/* Command numbers; arguments in order, then "->" results. */
enum QorModuleCommand {
  QOR_MODULE_INIT = 0x01, /* every kind: checks and starts the module */

  /* analog inputs K610, K620, K620F */
  QOR_MODULE_READ_AI = 0x10, /* channel, type code -> value (real) */

  /* analog outputs K630 */
  QOR_MODULE_VOLTAGE_OUT = 0x20, /* channel, volts (real) */
  QOR_MODULE_CURRENT_OUT = 0x21, /* channel, milliamperes (real) */

  /* counters K640 */
  QOR_MODULE_SET_CHANNEL_MODE = 0x30, /* channel, mode */
  QOR_MODULE_READ_COUNT = 0x31,       /* channel, mode -> low word, high word */
  QOR_MODULE_READ_FREQUENCY = 0x32,   /* channel -> hertz */
  QOR_MODULE_CLEAR_COUNT = 0x33,      /* channel */

  /* PWM K650 */
  QOR_MODULE_PWM_GET_DI = 0x40,          /* -> input word, running word */
  QOR_MODULE_PWM_SET_DUTY_DECI = 0x41,   /* channel, hertz, duty in 0.1 % */
  QOR_MODULE_PWM_SET_DUTY_COUNT = 0x42,  /* channel, high count, low count */
  QOR_MODULE_PWM_SET_COUNT_MODE = 0x43,  /* channel, mode */
  QOR_MODULE_PWM_SET_BURST_COUNT = 0x44, /* channel, periods */
  QOR_MODULE_PWM_START = 0x45,           /* channel */
  QOR_MODULE_PWM_STOP = 0x46,            /* channel */
  QOR_MODULE_PWM_SET_SYNC = 0x47,        /* channel, enable */
  QOR_MODULE_PWM_SYNC_START = 0x48,      /* (none) */
  QOR_MODULE_PWM_SYNC_STOP = 0x49,       /* (none) */
  QOR_MODULE_PWM_SET_HW_TRIGGER = 0x4A,  /* channel, enable */

  /* QLINK master K670 */
  QOR_MODULE_QLINK_READ_BIT = 0x50, /* address part 1, part 2, bit -> value */
  QOR_MODULE_QLINK_WRITE_BIT = 0x51 /* address part 1, part 2, bit, value */
};

#endif
