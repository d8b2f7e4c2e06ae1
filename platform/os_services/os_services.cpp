// libos_services: sleeping, the millisecond tick, re-entrant critical
// sections, the message box with a replaceable handler, and the GPIO output
// lines. Time, the default message box and the GPIO lines are the controller
// backend's.
#include "os_services.h"

#include <pthread.h>

#include <atomic>
#include <new>

#include "qor_errors.h"
#include "varn/controller/registry.h"

namespace {

static_assert(sizeof(pthread_mutex_t) <= OS_CRITICAL_SECTION_SIZE,
              "the lock must fit in OsCriticalSection");
static_assert(alignof(pthread_mutex_t) <= alignof(OsCriticalSection),
              "OsCriticalSection must be aligned for the lock");

pthread_mutex_t* lockOf(OsCriticalSection* section) {
  return std::launder(reinterpret_cast<pthread_mutex_t*>(section->storage.bytes));
}

std::atomic<OsMessageBoxHandler> gMessageBoxHandler{nullptr};

// Runs action on the controller backend; none when it throws (nothing is
// thrown across the C boundary).
template <class Action, class Result>
Result onBackend(Action action, Result none) noexcept {
  try {
    return action(*varn::controller::backend());
  } catch (...) {
    return none;
  }
}

}  // namespace

extern "C" {

void os_Sleep(uint32_t ms) {
  onBackend(
      [&](varn::controller::Backend& backend) {
        backend.sleepMs(ms);
        return 0;
      },
      0);
}

uint32_t os_GetTickCount(void) {
  return onBackend([](varn::controller::Backend& backend) { return backend.tickMs(); },
                   uint32_t{0});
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
  const char* shownCaption = caption != nullptr ? caption : "";
  const char* shownText = text != nullptr ? text : "";
  if (const OsMessageBoxHandler handler = gMessageBoxHandler.load()) {
    handler(shownCaption, shownText);
    return;
  }
  onBackend(
      [&](varn::controller::Backend& backend) {
        backend.messageBox(shownCaption, shownText);
        return 0;
      },
      0);
}

OsMessageBoxHandler os_SetMessageBoxHandler(OsMessageBoxHandler handler) {
  return gMessageBoxHandler.exchange(handler);
}

int os_SetGpioLine(uint32_t line) {
  return onBackend(
      [&](varn::controller::Backend& backend) {
        return backend.setGpioLine(line, true) == QOR_OK ? 1 : 0;
      },
      0);
}

int os_ClearGpioLine(uint32_t line) {
  return onBackend(
      [&](varn::controller::Backend& backend) {
        return backend.setGpioLine(line, false) == QOR_OK ? 1 : 0;
      },
      0);
}

int os_GetGpioLine(uint32_t line) {
  return onBackend(
      [&](varn::controller::Backend& backend) {
        bool high = false;
        return backend.gpioLine(line, high) == QOR_OK ? (high ? 1 : 0) : -1;
      },
      -1);
}

}  // extern "C"
