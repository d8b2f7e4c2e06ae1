/* The controller backend: the table of operations through which the platform
 * libraries (controller SDK, board SDK, module libraries, OS services) reach
 * a controller. A backend is a shared library with one C entry point,
 * varn_GetBackendTable, that returns its table; the registry in
 * libvarn_controller.so loads the library VARN_CONTROLLER names (by default
 * the build's default backend when VARN_PLANT names a plant file), checks the
 * table's header and opens one instance.
 *
 * Plain C with C linkage, so that a backend built by any compiler plugs in.
 * Every operation that can fail returns QOR_OK or a qor_errors.h code, which
 * the platform libraries record as their caller's last error. Operations are
 * called from any thread, also from several at once, and never let an
 * exception or a longjmp out.
 *
 * Compatibility: the first three fields never move. A table whose magic is
 * not VARN_BACKEND_MAGIC, or that is smaller than its version's table, is
 * foreign (QOR_ERR_BACKEND_FOREIGN); one of a lower version than the
 * registry's is old (QOR_ERR_BACKEND_OLD). A later version only appends
 * operations, so a registry uses the part of a newer table it knows. */
#ifndef VARN_BACKEND_H
#define VARN_BACKEND_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VARN_BACKEND_MAGIC 0x564E4254u /* "VNBT" */
#define VARN_BACKEND_VERSION 1u
#define VARN_BACKEND_ENTRY "varn_GetBackendTable"

#define VARN_MODULE_NAME_SIZE 20   /* module name buffers, terminator included */
#define VARN_PORT_NAME_SIZE 32     /* backplane port name buffers, terminator included */
#define VARN_REPLY_SIZE 1024       /* parallel-bus reply buffers, terminator included */
#define VARN_OPEN_MESSAGE_SIZE 512 /* the message buffer open is given */

/* One instance of a backend: whatever the backend keeps for one controller. */
typedef struct VarnBackendInstance VarnBackendInstance;
/* One connection to the controller's serial slot bus. */
typedef struct VarnSlotBusLink VarnSlotBusLink;

/* Routine run when a slot's module raises its interrupt (the slot number as
 * argument), on a thread of the backend's, one call at a time per slot. */
typedef void (*VarnInterruptRoutine)(int slot);

enum { VARN_BUS_PARALLEL = 0, VARN_BUS_SERIAL = 1 };
enum { VARN_TRIGGER_LEVEL = 0, VARN_TRIGGER_EDGE = 1 };

/* What the SDK's point operations may ask of a module that speaks the Varn
 * point commands at address 00 in a slot: counts are 0 for what the module
 * does not have, flags 0 or 1. */
typedef struct VarnPointModule {
  int32_t bus;     /* VARN_BUS_PARALLEL or VARN_BUS_SERIAL */
  int32_t digital; /* digital word reads */
  int32_t inputs;  /* digital inputs, each with its DI counter */
  int32_t outputs; /* digital outputs */
  int32_t analog_inputs;
  int32_t analog_outputs;
  int32_t counters;
  int32_t multi_function; /* the multi-function (K7502M) commands */
} VarnPointModule;

/* Slots, numbered first_slot to first_slot + slot_count - 1, and the two
 * buses that reach the point modules in them. */
typedef struct VarnSlotOps {
  int (*first_slot)(VarnBackendInstance* self);
  int (*slot_count)(VarnBackendInstance* self);
  /* NUL-terminated name (at most VARN_MODULE_NAME_SIZE - 1 characters) into
   * name; "" for an empty slot. */
  int (*module_name)(VarnBackendInstance* self, int slot, char* name, size_t size);
  /* QOR_ERR_NO_MODULE for an empty slot, QOR_ERR_WRONG_MODULE for a module
   * that is not a point module. */
  int (*point_module)(VarnBackendInstance* self, int slot, VarnPointModule* module);
  /* One command line (no checksum, no terminator) to the parallel-bus point
   * module in the slot; the NUL-terminated reply line as a line reader hands
   * it over. QOR_ERR_REPLY_TOO_LONG when it does not fit. */
  int (*parallel_exchange)(VarnBackendInstance* self, int slot, const char* command, size_t length,
                           char* reply, size_t size);
  /* The port name that reaches the serial slot bus ("COM0"), "" when none. */
  int (*backplane_port)(VarnBackendInstance* self, char* name, size_t size);
  /* A new connection to the serial slot bus: *descriptor is its near end,
   * read and written as a serial device and closed by the caller; the far end
   * answers as the module of the routed slot until disconnect_slot_bus. */
  int (*connect_slot_bus)(VarnBackendInstance* self, VarnSlotBusLink** link, int* descriptor);
  void (*disconnect_slot_bus)(VarnBackendInstance* self, VarnSlotBusLink* link);
  /* Routes the serial slot bus to the slot until the next call. */
  int (*select_slot)(VarnBackendInstance* self, int slot);
} VarnSlotOps;

/* The I/O space (byte offsets) and the slots' register windows in it. */
typedef struct VarnIoOps {
  int (*read)(VarnBackendInstance* self, uint32_t offset, uint8_t* value);
  int (*write)(VarnBackendInstance* self, uint32_t offset, uint8_t value);
  /* I/O offset of register 0 of the module in the slot. */
  int (*slot_base)(VarnBackendInstance* self, int slot, uint32_t* base);
} VarnIoOps;

typedef struct VarnInterruptOps {
  /* trigger: VARN_TRIGGER_LEVEL or VARN_TRIGGER_EDGE (checked by the caller). */
  int (*set_trigger)(VarnBackendInstance* self, int slot, int trigger);
  /* Null removes the routine. */
  int (*set_routine)(VarnBackendInstance* self, int slot, VarnInterruptRoutine routine);
  int (*set_priority)(VarnBackendInstance* self, int slot, int priority);
  /* enable 0 or 1; enabling a slot without a routine fails with QOR_ERR_ARGUMENT. */
  int (*enable)(VarnBackendInstance* self, int slot, int enable);
} VarnInterruptOps;

/* The front panel, the operator's message box and the processor's GPIO lines. */
typedef struct VarnPanelOps {
  int (*set_led)(VarnBackendInstance* self, int led, int on);
  int (*set_backlight)(VarnBackendInstance* self, int on);
  int (*beep)(VarnBackendInstance* self, uint16_t on_time_ms, uint16_t count);
  int (*stop_buzzer)(VarnBackendInstance* self);
  int (*buzzer_tone)(VarnBackendInstance* self, int* frequency_hz, int* duty_percent);
  int (*set_buzzer_tone)(VarnBackendInstance* self, int frequency_hz, int duty_percent);
  /* A short, bounded pause that touches no module. */
  void (*refresh_screen)(VarnBackendInstance* self);
  /* Shows caption and text (NUL-terminated) and returns once acknowledged;
   * must not block a process that has no one to acknowledge it. */
  void (*message_box)(VarnBackendInstance* self, const char* caption, const char* text);
  int (*set_gpio_line)(VarnBackendInstance* self, uint32_t line, int high);
  int (*gpio_line)(VarnBackendInstance* self, uint32_t line, int* high);
} VarnPanelOps;

/* The expansion board's EEPROM: 8 blocks of 256 bytes. */
typedef struct VarnEepromOps {
  int (*set_up)(VarnBackendInstance* self, int clock_line, int data_line, int device_code,
                int page_write);
  int (*read)(VarnBackendInstance* self, int block, int address, int count, uint8_t* data);
  int (*write)(VarnBackendInstance* self, int block, int address, int count, const uint8_t* data);
  int (*protect)(VarnBackendInstance* self, int on);
} VarnEepromOps;

typedef struct VarnTimeOps {
  /* Milliseconds from a monotonic clock; wraps after 2^32. */
  uint32_t (*tick_ms)(VarnBackendInstance* self);
  /* Blocks the calling thread for at least ms milliseconds; 0 yields. */
  void (*sleep_ms)(VarnBackendInstance* self, uint32_t ms);
} VarnTimeOps;

typedef struct VarnBackendTable {
  uint32_t magic;    /* VARN_BACKEND_MAGIC */
  uint32_t size;     /* sizeof(VarnBackendTable) of the backend's header */
  uint32_t version;  /* VARN_BACKEND_VERSION of the backend's header */
  uint32_t reserved; /* 0 */

  /* A new instance for config (VARN_PLANT's value, or NULL when it is unset:
   * a backend of real hardware may ignore it), or NULL: with a
   * NUL-terminated reason in message (at most size bytes), or with an empty
   * message when the configuration describes no controller. */
  VarnBackendInstance* (*open)(const char* config, char* message, size_t size);
  /* Ends the instance after its last operation; stops its threads. */
  void (*close)(VarnBackendInstance* self);

  VarnSlotOps slots;
  VarnIoOps io;
  VarnInterruptOps interrupts;
  VarnPanelOps panel;
  VarnEepromOps eeprom;
  VarnTimeOps time;
} VarnBackendTable;

/* The backend library's one entry point: its table, valid while the library
 * is loaded. */
typedef const VarnBackendTable* (*VarnGetBackendTableFn)(void);
const VarnBackendTable* varn_GetBackendTable(void);

#ifdef __cplusplus
}
#endif

#endif
