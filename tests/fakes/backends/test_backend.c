/* A controller backend written in C, built three ways for the registry's
 * tests: TEST_BACKEND_CURRENT fills the current table (two slots, an I/O
 * space that reads back the low byte of each offset); TEST_BACKEND_OLD and
 * TEST_BACKEND_FOREIGN return headers that the registry must refuse without
 * calling anything in them. */
#include <stdio.h>
#include <string.h>

#include "qor_errors.h"
#include "varn_backend.h"

#if defined(TEST_BACKEND_CURRENT)

/* One instance: the configuration it was opened with. */
struct VarnBackendInstance {
  /* Holds the string given to open, at most VARN_MODULE_NAME_SIZE - 1 characters long; module_name
     reports it as the name of slot 1. */
  char config[VARN_MODULE_NAME_SIZE];
};

/* There is only this one instance. Every open returns the same object, so a second open overwrites
   the config of the first, and close releases nothing. */
static struct VarnBackendInstance g_instance;

static VarnBackendInstance* open_backend(const char* config, char* message, size_t size) {
  (void)message;
  (void)size;
  /* A null config is stored as an empty string, and a longer one is cut to fit the buffer with its
     terminator kept. Passing the text as a "%s" argument stops any '%' in it from being read as a
     format. */
  snprintf(g_instance.config, sizeof g_instance.config, "%s", config ? config : "");
  return &g_instance;
}
static void close_backend(VarnBackendInstance* self) {
  (void)self;
}

static int first_slot(VarnBackendInstance* self) {
  (void)self;
  return 0;
}
static int slot_count(VarnBackendInstance* self) {
  (void)self;
  return 2;
}
/* This is the one range check for the two slots, 0 and 1. module_name, no_point_module,
   select_slot and slot_base share it, so they all agree on what "out of range" means. */
static int has_slot(int slot) {
  return slot >= 0 && slot < 2;
}

/* Slot 0 holds "C-BACKEND"; slot 1 is named by the configuration. */
static int module_name(VarnBackendInstance* self, int slot, char* name, size_t size) {
  if (!has_slot(slot)) return QOR_ERR_SLOT_RANGE;
  snprintf(name, size, "%s", slot == 0 ? "C-BACKEND" : self->config);
  return QOR_OK;
}
static int no_point_module(VarnBackendInstance* self, int slot, VarnPointModule* module) {
  (void)self;
  (void)module;
  /* A valid slot and an invalid one give different codes, so a test can tell "no point module
     here" from "no such slot". */
  return has_slot(slot) ? QOR_ERR_WRONG_MODULE : QOR_ERR_SLOT_RANGE;
}
static int no_exchange(VarnBackendInstance* self, int slot, const char* command, size_t length,
                       char* reply, size_t size) {
  (void)self;
  (void)slot;
  (void)command;
  (void)length;
  (void)reply;
  (void)size;
  return QOR_ERR_WRONG_MODULE;
}
static int no_port(VarnBackendInstance* self, char* name, size_t size) {
  (void)self;
  /* The backend has no port, so it reports an empty name. The buffer is touched only when it has
     room for the terminator. */
  if (size > 0) name[0] = '\0';
  return QOR_OK;
}
static int no_link(VarnBackendInstance* self, VarnSlotBusLink** link, int* descriptor) {
  (void)self;
  (void)link;
  (void)descriptor;
  /* Linking always fails, so no_unlink never receives a link made by this backend. */
  return QOR_ERR_DEVICE;
}
static void no_unlink(VarnBackendInstance* self, VarnSlotBusLink* link) {
  (void)self;
  (void)link;
}
static int select_slot(VarnBackendInstance* self, int slot) {
  (void)self;
  return has_slot(slot) ? QOR_OK : QOR_ERR_SLOT_RANGE;
}

/* Each read returns the low byte of its offset, so a test can tell which offset was read: offset
   0x1A5 reads back 0xA5. */
static int io_read(VarnBackendInstance* self, uint32_t offset, uint8_t* value) {
  (void)self;
  *value = (uint8_t)(offset & 0xFFu);
  return QOR_OK;
}
static int io_write(VarnBackendInstance* self, uint32_t offset, uint8_t value) {
  (void)self;
  (void)offset;
  (void)value;
  return QOR_OK;
}
/* Each slot's base is 0x100 times (slot + 1): slot 0 gives 0x100 and slot 1 gives 0x200.
   Out-of-range slots leave *base unwritten. */
static int slot_base(VarnBackendInstance* self, int slot, uint32_t* base) {
  (void)self;
  if (!has_slot(slot)) return QOR_ERR_SLOT_RANGE;
  *base = 0x100u * (uint32_t)(slot + 1);
  return QOR_OK;
}

static int refuse_ii(VarnBackendInstance* self, int a, int b) {
  (void)self;
  (void)a;
  (void)b;
  return QOR_ERR_DEVICE;
}
static int refuse_i(VarnBackendInstance* self, int a) {
  (void)self;
  (void)a;
  return QOR_ERR_DEVICE;
}
static int refuse(VarnBackendInstance* self) {
  (void)self;
  return QOR_ERR_DEVICE;
}
static int refuse_routine(VarnBackendInstance* self, int slot, VarnInterruptRoutine routine) {
  (void)self;
  (void)slot;
  (void)routine;
  return QOR_ERR_DEVICE;
}
static int refuse_beep(VarnBackendInstance* self, uint16_t on, uint16_t count) {
  (void)self;
  (void)on;
  (void)count;
  return QOR_ERR_DEVICE;
}
static int refuse_tone(VarnBackendInstance* self, int* frequency, int* duty) {
  (void)self;
  (void)frequency;
  (void)duty;
  return QOR_ERR_DEVICE;
}
static void nothing(VarnBackendInstance* self) {
  (void)self;
}
static void message_box(VarnBackendInstance* self, const char* caption, const char* text) {
  (void)self;
  /* The message is printed to stderr and no box is shown. */
  fprintf(stderr, "%s: %s\n", caption, text);
}
static int refuse_gpio_set(VarnBackendInstance* self, uint32_t line, int high) {
  (void)self;
  (void)line;
  (void)high;
  return QOR_ERR_ARGUMENT;
}
static int refuse_gpio_get(VarnBackendInstance* self, uint32_t line, int* high) {
  (void)self;
  (void)line;
  *high = 0;
  return QOR_ERR_ARGUMENT;
}
static int refuse_set_up(VarnBackendInstance* self, int a, int b, int c, int d) {
  (void)self;
  (void)a;
  (void)b;
  (void)c;
  (void)d;
  return QOR_ERR_NO_MODULE;
}
static int refuse_read(VarnBackendInstance* self, int block, int address, int count,
                       uint8_t* data) {
  (void)self;
  (void)block;
  (void)address;
  (void)count;
  (void)data;
  return QOR_ERR_NO_MODULE;
}
static int refuse_write(VarnBackendInstance* self, int block, int address, int count,
                        const uint8_t* data) {
  (void)self;
  (void)block;
  (void)address;
  (void)count;
  (void)data;
  return QOR_ERR_NO_MODULE;
}
static uint32_t tick_ms(VarnBackendInstance* self) {
  (void)self;
  /* The tick is a fixed 42 and sleep_ms returns at once, so time never advances in this backend. */
  return 42u;
}
static void sleep_ms(VarnBackendInstance* self, uint32_t ms) {
  (void)self;
  (void)ms;
}

/* The table is filled by position, so each group must list its functions in the order
   VarnBackendTable declares them. The size field is the real table size and the version is the
   current one. */
static const VarnBackendTable g_table = {
    VARN_BACKEND_MAGIC,
    sizeof(VarnBackendTable),
    VARN_BACKEND_VERSION,
    0,
    open_backend,
    close_backend,
    {first_slot, slot_count, module_name, no_point_module, no_exchange, no_port, no_link, no_unlink,
     select_slot},
    {io_read, io_write, slot_base},
    {refuse_ii, refuse_routine, refuse_ii, refuse_ii},
    {refuse_ii, refuse_i, refuse_beep, refuse, refuse_tone, refuse_ii, nothing, message_box,
     refuse_gpio_set, refuse_gpio_get},
    {refuse_set_up, refuse_read, refuse_write, refuse_i},
    {tick_ms, sleep_ms},
};

#elif defined(TEST_BACKEND_OLD)

/* The header of a table from before the current version, and one operation
 * that must never be called. */
static VarnBackendInstance* must_not_open(const char* config, char* message, size_t size) {
  (void)config;
  (void)message;
  (void)size;
  /* Any output on stderr shows that the registry called into the old table. The call returns NULL
     in any case. */
  fprintf(stderr, "the old backend was opened\n");
  return NULL;
}
/* This struct copies only the header fields and the open pointer. Its version is one below the
   current one, and its size is that of this shorter struct. */
static const struct {
  uint32_t magic, size, version, reserved;
  VarnBackendInstance* (*open)(const char*, char*, size_t);
} g_table = {VARN_BACKEND_MAGIC, sizeof(g_table), VARN_BACKEND_VERSION - 1, 0, must_not_open};

#elif defined(TEST_BACKEND_FOREIGN)

/* A table of another interface that happens to export the same entry name. */
static const struct {
  /* The magic is a fixed literal rather than VARN_BACKEND_MAGIC, while the version field holds the
     current version. */
  uint32_t magic, size, version;
  char text[64];
} g_table = {0x12345678u, sizeof(g_table), VARN_BACKEND_VERSION, "not a backend table"};

#else
#error "define TEST_BACKEND_CURRENT, TEST_BACKEND_OLD or TEST_BACKEND_FOREIGN"
#endif

const VarnBackendTable* varn_GetBackendTable(void) {
  /* The cast passes through const void* because g_table has a different type in each build. In the
     OLD and FOREIGN builds, only the header fields of the returned table exist. */
  return (const VarnBackendTable*)(const void*)&g_table;
}
