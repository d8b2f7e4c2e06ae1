/* Host driver interface: the records the host runtime shares with a Varn
 * driver build and the nine exports it calls.
 *
 * The driver is built for two controller lines. Both builds export the same
 * nine names; they differ in the host character type (CE: 16-bit char16_t,
 * x86: 8-bit char) and in the layout of the settings and value records. This
 * header therefore gives both record layouts and one function-pointer type per
 * export and build, which the host resolves with dlsym. Each driver build
 * declares its exports itself with its own host character type.
 *
 * Exports, in parameter order (HostChar is char16_t or char, Settings and
 * Value the build's records; status is always set to 0 first):
 *
 *   int32_t UDrvOpen(void* reserved, const Settings* settings,
 *                    HostChar* version, int32_t* status);
 *       1 success; 0 failure with *status set. version receives the version
 *       text and must hold UDRV_VERSION_CAPACITY host characters.
 *   int32_t UDrvClose(void);
 *       result of the last port close performed.
 *   int32_t UDrvGetType(const HostChar* header);
 *       UDRV_TYPE_INTEGER, UDRV_TYPE_REAL or UDRV_TYPE_TEXT.
 *   int32_t UDrvValidHeader(HostChar* header);
 *       always 0; the x86 build may rewrite the header in place (to "AI"),
 *       so the buffer must be writable and hold at least 3 characters.
 *   int32_t UDrvValidAddress(const HostChar* header, const HostChar* address);
 *       always 0; the driver reads neither argument.
 *   int32_t UDrvReadGroupStart(const HostChar* station, const HostChar* header,
 *                              const HostChar* const* addresses, int32_t count,
 *                              int32_t* status);
 *       addresses holds count text pointers, one per tag.
 *   int32_t UDrvReadGroupFinish(Value* values, int32_t count, int32_t* status);
 *       values is an array of count records (stride UDRV_VALUE_STRIDE_*).
 *   int32_t UDrvWriteItemStart(const HostChar* station, const HostChar* header,
 *                              const HostChar* address, const Value* value,
 *                              int32_t* status);
 *   int32_t UDrvWriteItemFinish(int32_t* status);
 *       *status := 0, result 1.
 *
 * The settings record belongs to the host; the driver reads only the fields
 * named below and only during UDrvOpen. The reserved members keep every field
 * at the offset the host writes it; their content is never read. */
#ifndef VARN_HOST_DRIVER_H
#define VARN_HOST_DRIVER_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifndef VARN_STATIC_ASSERT
#ifdef __cplusplus
#define VARN_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define VARN_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Value types of the value record, also the classes UDrvGetType returns. */
#define UDRV_TYPE_INTEGER 1
#define UDRV_TYPE_REAL 2
#define UDRV_TYPE_TEXT 3

#define UDRV_VALUE_STRIDE_CE 176 /* bytes between value records, CE build */
#define UDRV_VALUE_STRIDE_X86 96 /* bytes between value records, x86 build */
#define UDRV_TEXT_CHARS_CE 83    /* longest text of a CE value record, terminator excluded */
#define UDRV_TEXT_CHARS_X86 87   /* longest text of an x86 value record, terminator excluded */
#define UDRV_VERSION_CAPACITY 32 /* host characters the version buffer of UDrvOpen holds */
#define UDRV_PREFIX_CHARS_CE 82  /* room of the CE port-name prefix, terminator included */
#define UDRV_PREFIX_USED_CE 4    /* leading prefix characters the driver uses */
#define UDRV_CHECKSUM_ON '1'     /* checksum flag character that turns the module checksum on */

/* Parity codes of the settings record. */
#define UDRV_PARITY_EVEN 0
#define UDRV_PARITY_ODD 1
#define UDRV_PARITY_NONE 2
#define UDRV_PARITY_SPACE 3
#define UDRV_PARITY_MARK 4

/* ---- communication settings, CE build (544 bytes: time-out plus 4 spare) ---- */

typedef struct UDrvSettingsCE {
  int32_t portIndex; /* serial port number minus one */
  int32_t baudRate;
  int16_t dataBits;
  uint8_t reserved10[2];
  int32_t stopBitCode; /* 1 or 2; other values keep the previous stop bits */
  int32_t parityCode;  /* UDRV_PARITY_* */
  uint8_t reserved20[188];
  char16_t checksumFlag; /* UDRV_CHECKSUM_ON (low 8 bits) turns the checksum on */
  uint8_t reserved210[162];
  char16_t portPrefix[UDRV_PREFIX_CHARS_CE]; /* device-name prefix, NUL-terminated; "" = COM */
  int32_t timeoutMs;                         /* reply time-out of the remote line */
  uint8_t reserved540[4];
} UDrvSettingsCE;

/* ---- communication settings, x86 build (296 bytes: time-out plus 6 spare) ---- */

typedef struct UDrvSettingsX86 {
  int32_t portIndex; /* serial port number minus one; only the low 8 bits are read */
  int32_t baudRate;
  int16_t dataBits;
  uint8_t reserved10[2];
  int32_t stopBitCode;
  int32_t parityCode;
  uint8_t reserved20[105];
  char checksumFlag; /* UDRV_CHECKSUM_ON turns the checksum on */
  uint8_t reserved126[162];
  int16_t timeoutMs;
  uint8_t reserved290[6];
} UDrvSettingsX86;

/* ---- value records: type at 0, value at 8, fixed stride ---- */

typedef struct UDrvValueCE {
  int32_t type;         /* UDRV_TYPE_* */
  uint8_t reserved4[4]; /* keeps the value at 8 on every ABI (i386 aligns double to 4) */
  union {
    int32_t integer;                       /* UDRV_TYPE_INTEGER */
    double real;                           /* UDRV_TYPE_REAL */
    char16_t text[UDRV_TEXT_CHARS_CE + 1]; /* UDRV_TYPE_TEXT, NUL-terminated */
  } value;
} UDrvValueCE;

typedef struct UDrvValueX86 {
  int32_t type;
  uint8_t reserved4[4];
  union {
    int32_t integer;
    double real;
    char text[UDRV_TEXT_CHARS_X86 + 1];
  } value;
} UDrvValueX86;

/* ---- layout checks: every field the driver reads, and the strides ---- */

VARN_STATIC_ASSERT(sizeof(char16_t) == 2, "CE host characters are 16-bit");
VARN_STATIC_ASSERT(offsetof(UDrvSettingsCE, portIndex) == 0, "CE port index at 0");
VARN_STATIC_ASSERT(offsetof(UDrvSettingsCE, baudRate) == 4, "CE baud rate at 4");
VARN_STATIC_ASSERT(offsetof(UDrvSettingsCE, dataBits) == 8, "CE data bits at 8");
VARN_STATIC_ASSERT(offsetof(UDrvSettingsCE, stopBitCode) == 12, "CE stop-bit code at 12");
VARN_STATIC_ASSERT(offsetof(UDrvSettingsCE, parityCode) == 16, "CE parity code at 16");
VARN_STATIC_ASSERT(offsetof(UDrvSettingsCE, checksumFlag) == 208, "CE checksum flag at 208");
VARN_STATIC_ASSERT(offsetof(UDrvSettingsCE, portPrefix) == 372, "CE port prefix at 372");
VARN_STATIC_ASSERT(offsetof(UDrvSettingsCE, portPrefix) +
                           sizeof(((UDrvSettingsCE*)0)->portPrefix) ==
                       536,
                   "CE port prefix ends where the time-out starts");
VARN_STATIC_ASSERT(offsetof(UDrvSettingsCE, timeoutMs) == 536, "CE time-out at 536");
VARN_STATIC_ASSERT(sizeof(UDrvSettingsCE) == 544, "CE settings record is 544 bytes");

VARN_STATIC_ASSERT(offsetof(UDrvSettingsX86, portIndex) == 0, "x86 port index at 0");
VARN_STATIC_ASSERT(offsetof(UDrvSettingsX86, baudRate) == 4, "x86 baud rate at 4");
VARN_STATIC_ASSERT(offsetof(UDrvSettingsX86, dataBits) == 8, "x86 data bits at 8");
VARN_STATIC_ASSERT(offsetof(UDrvSettingsX86, stopBitCode) == 12, "x86 stop-bit code at 12");
VARN_STATIC_ASSERT(offsetof(UDrvSettingsX86, parityCode) == 16, "x86 parity code at 16");
VARN_STATIC_ASSERT(offsetof(UDrvSettingsX86, checksumFlag) == 125, "x86 checksum flag at 125");
VARN_STATIC_ASSERT(offsetof(UDrvSettingsX86, timeoutMs) == 288, "x86 time-out at 288");
VARN_STATIC_ASSERT(sizeof(UDrvSettingsX86) == 296, "x86 settings record is 296 bytes");

VARN_STATIC_ASSERT(offsetof(UDrvValueCE, type) == 0, "CE value type at 0");
VARN_STATIC_ASSERT(offsetof(UDrvValueCE, value) == 8, "CE value at 8");
VARN_STATIC_ASSERT(sizeof(((UDrvValueCE*)0)->value.text) == 168, "CE text holds 84 characters");
VARN_STATIC_ASSERT(sizeof(UDrvValueCE) == UDRV_VALUE_STRIDE_CE, "CE value stride 176");
VARN_STATIC_ASSERT(offsetof(UDrvValueX86, type) == 0, "x86 value type at 0");
VARN_STATIC_ASSERT(offsetof(UDrvValueX86, value) == 8, "x86 value at 8");
VARN_STATIC_ASSERT(sizeof(((UDrvValueX86*)0)->value.text) == 88, "x86 text holds 88 characters");
VARN_STATIC_ASSERT(sizeof(UDrvValueX86) == UDRV_VALUE_STRIDE_X86, "x86 value stride 96");

/* ---- export signatures, one set per build, for dlsym ---- */

typedef int32_t (*UDrvOpenFnCE)(void* reserved, const UDrvSettingsCE* settings, char16_t* version,
                                int32_t* status);
typedef int32_t (*UDrvCloseFnCE)(void);
typedef int32_t (*UDrvGetTypeFnCE)(const char16_t* header);
typedef int32_t (*UDrvValidHeaderFnCE)(char16_t* header);
typedef int32_t (*UDrvValidAddressFnCE)(const char16_t* header, const char16_t* address);
typedef int32_t (*UDrvReadGroupStartFnCE)(const char16_t* station, const char16_t* header,
                                          const char16_t* const* addresses, int32_t count,
                                          int32_t* status);
typedef int32_t (*UDrvReadGroupFinishFnCE)(UDrvValueCE* values, int32_t count, int32_t* status);
typedef int32_t (*UDrvWriteItemStartFnCE)(const char16_t* station, const char16_t* header,
                                          const char16_t* address, const UDrvValueCE* value,
                                          int32_t* status);
typedef int32_t (*UDrvWriteItemFinishFnCE)(int32_t* status);

typedef int32_t (*UDrvOpenFnX86)(void* reserved, const UDrvSettingsX86* settings, char* version,
                                 int32_t* status);
typedef int32_t (*UDrvCloseFnX86)(void);
typedef int32_t (*UDrvGetTypeFnX86)(const char* header);
typedef int32_t (*UDrvValidHeaderFnX86)(char* header);
typedef int32_t (*UDrvValidAddressFnX86)(const char* header, const char* address);
typedef int32_t (*UDrvReadGroupStartFnX86)(const char* station, const char* header,
                                           const char* const* addresses, int32_t count,
                                           int32_t* status);
typedef int32_t (*UDrvReadGroupFinishFnX86)(UDrvValueX86* values, int32_t count, int32_t* status);
typedef int32_t (*UDrvWriteItemStartFnX86)(const char* station, const char* header,
                                           const char* address, const UDrvValueX86* value,
                                           int32_t* status);
typedef int32_t (*UDrvWriteItemFinishFnX86)(int32_t* status);

/* Export names, identical in both builds. */
#define UDRV_EXPORT_OPEN "UDrvOpen"
#define UDRV_EXPORT_CLOSE "UDrvClose"
#define UDRV_EXPORT_GET_TYPE "UDrvGetType"
#define UDRV_EXPORT_VALID_HEADER "UDrvValidHeader"
#define UDRV_EXPORT_VALID_ADDRESS "UDrvValidAddress"
#define UDRV_EXPORT_READ_GROUP_START "UDrvReadGroupStart"
#define UDRV_EXPORT_READ_GROUP_FINISH "UDrvReadGroupFinish"
#define UDRV_EXPORT_WRITE_ITEM_START "UDrvWriteItemStart"
#define UDRV_EXPORT_WRITE_ITEM_FINISH "UDrvWriteItemFinish"

#ifdef __cplusplus
}
#endif

#endif
