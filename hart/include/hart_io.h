/* HART I/O library: records, result codes and sizes shared by its three
 * builds. The exports of each build are declared in morvelhart.h (CE
 * controller), tindarhart.h (x86 controller) and varnhart.h (PC); docs/hart-library.md
 * describes them.
 *
 * Module address code of the flat exports (controller builds): 0 to 255 a
 * remote module with that address, 256 + slot (slot 0 to 17) a module in a
 * controller slot. On the PC build the code is the remote address itself. */
#ifndef VARN_HART_IO_H
#define VARN_HART_IO_H

#include <assert.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HART_LIB_VERSION 0x0200 /* hart_GetLibVer */
#define HART_DATA_SIZE 256      /* data bytes of HTSndFrame and HTRcvFrame */
#define HART_CHANNELS 8         /* analog channels of the module; value arrays hold this many */
#define HART_SLOT_CODE_BASE 256 /* module address code of slot 0 */
#define HART_SLOT_CODE_LAST 273 /* module address code of slot 17 */
/* Text outputs (module name, firmware version, configuration) must hold this
 * many bytes; the library writes at most HART_TEXT_SIZE - 1 characters and the
 * terminator, whatever the module answers. */
#define HART_TEXT_SIZE 64

/* Results. Anything not listed is the transport's own code, passed on
 * unchanged (controller builds: qor_GetLastError, PC build: the Uart result). */
enum HartResult {
  HART_OK = 0,
  /* hart_ReadAllfVal, hart_ReadAllChHLfVal without a marker, and hart_ReadChfVal,
   * hart_ReadChhVal on a reply that does not start with ">": the controller
   * builds return 1 here, the PC build 0 (ReadAll) or 12 (Ch). Not an error. */
  HART_OK_CONTROLLER = 1,
  HART_ERR_CHECKSUM_ENABLE = 7,  /* hart_SetModuleConfig: checksum enable above 1 */
  HART_ERR_FIRST_CHARACTER = 12, /* the reply does not start with "!" or ">" as expected */
  HART_UNDER_RANGE = 19,         /* a value read carries an under-range marker; values stored */
  HART_OVER_RANGE = 20,          /* a value read carries an over-range marker; values stored */
  HART_ERR_DATA_FORMAT = 50,     /* hart_SetModuleConfig: data format above 3 */
  HART_NOT_READY = 51,           /* no HART reply for the channel yet: ask again */
  HART_ERR_REPLY_LENGTH = 52,    /* a value reply without its fixed length or layout */
  HART_ERR_MODULE_CODE = 53,     /* code outside 0 to 273, or a record slot past 255 */
  HART_ERR_DATA_COUNT = 54,      /* HTSndFrame dataCount above HART_DATA_SIZE */
  HART_ERR_TRANSPORT = 55,       /* the transport failed and gave no error code */
  HART_ERR_REPLY_CHECKSUM = 56,  /* checksum on: the reply's checksum digits do not match it */
  HART_ERR_FRAME = 57,           /* HART reply cut, too long, not hex, or byte count wrong */
  HART_ERR_FRAME_CHECKSUM = 58,  /* the HART reply's checksum byte does not match the frame */
  HART_ERR_FRAME_SOURCE = 59     /* the answer is for another module address or channel */
  /* Negative: the module's own error number for a HART read (docs/hart-module.md). */
};

/* Module and port of one call. The caller owns it; the library only reads it. */
typedef struct Initk780hCP {
  uint8_t port;       /* serial port number: PC build only */
  int16_t address;    /* module address, in the remote command form */
  int16_t slot;       /* controller slot; negative (-1): a remote module */
  uint16_t checksum;  /* nonzero: replies end in two checksum digits, verified and cut */
  int32_t portHandle; /* open port handle: controller builds only */
} Initk780hCP;

/* HART request handed to the module. */
typedef struct HTSndFrame {
  uint8_t preambleCount;        /* 0xFF preamble bytes the module sends first */
  uint8_t delimiter;            /* bit 7 set: five-byte address */
  uint8_t address[5];           /* long form: all five; short form: the first */
  uint8_t command;              /* HART command number */
  uint8_t data[HART_DATA_SIZE]; /* request data */
  uint16_t dataCount;           /* bytes of data to send, 0 to 256 */
} HTSndFrame;

/* HART reply of a field device as the module reports it. */
typedef struct HTRcvFrame {
  uint8_t preambleCount;
  uint8_t delimiter;
  uint8_t address[5]; /* short form: the address byte, then four zeros */
  uint8_t command;
  uint8_t data[HART_DATA_SIZE]; /* data after the status bytes; byteCount - 2 are written */
  uint16_t byteCount;           /* HART byte count: status bytes plus data bytes */
  uint16_t status;              /* response code (high byte), device status (low byte) */
} HTRcvFrame;

/* One row of an ordinal table (tindarhart, varnhart): the Windows ordinal, the
 * export's name and the dynamic symbol that carries it here ("name@version"
 * for a versioned symbol). */
typedef struct HartOrdinal {
  uint16_t ordinal;
  const char* name;
  const char* symbol;
} HartOrdinal;

#define HART_FIRST_ORDINAL 601
#define HART_ORDINAL_COUNT 27

static_assert(offsetof(Initk780hCP, port) == 0, "Initk780hCP.port");
static_assert(offsetof(Initk780hCP, address) == 2, "Initk780hCP.address");
static_assert(offsetof(Initk780hCP, slot) == 4, "Initk780hCP.slot");
static_assert(offsetof(Initk780hCP, checksum) == 6, "Initk780hCP.checksum");
static_assert(offsetof(Initk780hCP, portHandle) == 8, "Initk780hCP.portHandle");
static_assert(sizeof(Initk780hCP) == 12, "Initk780hCP size");

static_assert(offsetof(HTSndFrame, preambleCount) == 0, "HTSndFrame.preambleCount");
static_assert(offsetof(HTSndFrame, delimiter) == 1, "HTSndFrame.delimiter");
static_assert(offsetof(HTSndFrame, address) == 2, "HTSndFrame.address");
static_assert(offsetof(HTSndFrame, command) == 7, "HTSndFrame.command");
static_assert(offsetof(HTSndFrame, data) == 8, "HTSndFrame.data");
static_assert(offsetof(HTSndFrame, dataCount) == 264, "HTSndFrame.dataCount");
static_assert(sizeof(HTSndFrame) == 266, "HTSndFrame size");

static_assert(offsetof(HTRcvFrame, preambleCount) == 0, "HTRcvFrame.preambleCount");
static_assert(offsetof(HTRcvFrame, delimiter) == 1, "HTRcvFrame.delimiter");
static_assert(offsetof(HTRcvFrame, address) == 2, "HTRcvFrame.address");
static_assert(offsetof(HTRcvFrame, command) == 7, "HTRcvFrame.command");
static_assert(offsetof(HTRcvFrame, data) == 8, "HTRcvFrame.data");
static_assert(offsetof(HTRcvFrame, byteCount) == 264, "HTRcvFrame.byteCount");
static_assert(offsetof(HTRcvFrame, status) == 266, "HTRcvFrame.status");
static_assert(sizeof(HTRcvFrame) == 268, "HTRcvFrame size");

#ifdef __cplusplus
}
#endif

#endif
