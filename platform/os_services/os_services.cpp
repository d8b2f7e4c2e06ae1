// libos_services: sleeping, the millisecond tick, re-entrant critical
// sections, the message box with a replaceable handler, and the GPIO output
// lines of the simulated controller.
#include "os_services.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <new>
#include <thread>

#include "varn/sim/controller/controller_registry.h"

namespace {

static_assert(sizeof(pthread_mutex_t) <= OS_CRITICAL_SECTION_SIZE,
              "the lock must fit in OsCriticalSection");
static_assert(alignof(pthread_mutex_t) <= alignof(OsCriticalSection),
              "OsCriticalSection must be aligned for the lock");

pthread_mutex_t* lockOf(OsCriticalSection* section) {
  return std::launder(reinterpret_cast<pthread_mutex_t*>(section->storage.bytes));
}

// Writes "caption: text" to standard error; waits for Enter only when a
// person can press it (standard input is a terminal).
void defaultMessageBox(const char* caption, const char* text) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
  if (::isatty(STDIN_FILENO) == 1) {
    std::fputs("(press Enter)", stderr);
    std::fflush(stderr);
    int c = 0;
    while ((c = std::getchar()) != EOF && c != '\n') {
    }
  }
}

std::atomic<OsMessageBoxHandler> gMessageBoxHandler{nullptr};

// The controller's GPIO lines; none without a controller (or when the
// simulator fails: nothing is thrown across the C boundary).
template <class Action>
int onGpio(Action action, int none) noexcept {
  try {
    const auto controller = varn::sim::installedController();
    return controller ? action(controller->gpio()) : none;
  } catch (...) {
    return none;
  }
}

}  // namespace

extern "C" {

void os_Sleep(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint32_t os_GetTickCount(void) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now).count());  // wraps
}

void os_InitializeCriticalSection(OsCriticalSection* section) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(new (section->storage.bytes) pthread_mutex_t, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

void os_EnterCriticalSection(OsCriticalSection* section) {
  pthread_mutex_lock(lockOf(section));
}

void os_LeaveCriticalSection(OsCriticalSection* section) {
  pthread_mutex_unlock(lockOf(section));
}

void os_DeleteCriticalSection(OsCriticalSection* section) {
  pthread_mutex_destroy(lockOf(section));
}

void os_MessageBox(const char* caption, const char* text) {
  const OsMessageBoxHandler handler = gMessageBoxHandler.load();
  (handler != nullptr ? handler : defaultMessageBox)(caption != nullptr ? caption : "",
                                                     text != nullptr ? text : "");
}

OsMessageBoxHandler os_SetMessageBoxHandler(OsMessageBoxHandler handler) {
  return gMessageBoxHandler.exchange(handler);
}

int os_SetGpioLine(uint32_t line) {
  return onGpio([&](varn::sim::GpioBank& gpio) { return gpio.set(line, true) ? 1 : 0; }, 0);
}

int os_ClearGpioLine(uint32_t line) {
  return onGpio([&](varn::sim::GpioBank& gpio) { return gpio.set(line, false) ? 1 : 0; }, 0);
}

int os_GetGpioLine(uint32_t line) {
  return onGpio(
      [&](varn::sim::GpioBank& gpio) {
        return line < varn::sim::GpioBank::kLines ? (gpio.get(line) ? 1 : 0) : -1;
      },
      -1);
}

}  // extern "C"
