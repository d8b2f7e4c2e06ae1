/* Operating-system services the libraries need: sleeping, a millisecond tick,
 * critical sections, a modal message box and the processor's GPIO output
 * lines. One small interface so that the libraries stay free of OS calls and
 * tests can observe what they do. */
#ifndef VARN_OS_SERVICES_H
#define VARN_OS_SERVICES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
/* These names are exports of the library that implements them. */
#pragma GCC visibility push(default)

/* ---- time ---- */

/* Blocks the calling thread for at least ms milliseconds; 0 yields once. */
void os_Sleep(uint32_t ms);
/* Milliseconds since an arbitrary start, from a monotonic clock. Wraps after
 * 2^32 ms (about 49.7 days): compare ticks by unsigned subtraction. */
uint32_t os_GetTickCount(void);

/* ---- critical sections ---- */

/* Room for the OS lock inside; the implementation checks that its lock fits.
 * 64 bytes hold a pthread mutex on every Linux ABI. */
#define OS_CRITICAL_SECTION_SIZE 64

/* A lock owned by one thread at a time. Re-entrant: the owning thread may enter
 * it again and must leave it as often. Lives in caller storage (for example a
 * library's static state); never copy or move one after initialising it. */
typedef struct OsCriticalSection {
  union {
    unsigned char bytes[OS_CRITICAL_SECTION_SIZE];
    uint64_t alignWord; /* alignment of the lock inside */
    void* alignPointer;
  } storage;
} OsCriticalSection;

/* Makes section ready for use; it starts unowned. */
void os_InitializeCriticalSection(OsCriticalSection* section);
/* Waits until section is free (or owned by the caller), then owns it. */
void os_EnterCriticalSection(OsCriticalSection* section);
/* Gives up one level of ownership; the caller must own section. */
void os_LeaveCriticalSection(OsCriticalSection* section);
/* Releases what initialising took; section must be unowned and unused after. */
void os_DeleteCriticalSection(OsCriticalSection* section);

/* ---- modal message box ---- */

/* Shows caption and text (UTF-8, NUL-terminated) and returns when the user
 * has acknowledged them. Called with the message box's context: error (stop)
 * icon, one OK button, no owner window. */
typedef void (*OsMessageBoxHandler)(const char* caption, const char* text);

/* Shows an error message box with an OK button through the installed handler
 * and blocks the calling thread until it returns. Without a handler the
 * controller shows it; a process without a controller writes "caption: text"
 * to standard error and, only when standard input is a terminal, waits for
 * Enter. */
void os_MessageBox(const char* caption, const char* text);
/* Installs handler for every later os_MessageBox and returns the one it
 * replaces; null reinstalls the default. Safe to call from any thread. */
OsMessageBoxHandler os_SetMessageBoxHandler(OsMessageBoxHandler handler);

/* ---- processor GPIO output lines ---- */

#define OS_GPIO_LINE_COUNT 128 /* lines 0 to 127, in banks of 32 */

/* Drives output line high, leaving every other line as it is (like a write of
 * bit line % 32 to the output-set register of bank line / 32). 1 on success, 0
 * for a line outside 0 to OS_GPIO_LINE_COUNT - 1. */
int os_SetGpioLine(uint32_t line);
/* Drives output line low, leaving every other line as it is. 1 or 0 as above. */
int os_ClearGpioLine(uint32_t line);
/* Level last driven on line: 1 high, 0 low (also the state at start), -1 for a
 * line outside the range. */
int os_GetGpioLine(uint32_t line);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif
