#include "no_controller.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "qor_errors.h"
#include "varn/controller/machine_time.h"

namespace varn::controller {

SlotBusLink::~SlotBusLink() = default;
Backend::~Backend() = default;

int NoController::moduleName(int, std::string& name) {
  name.clear();
  return QOR_ERR_NO_CONTROLLER;
}
int NoController::pointModule(int, PointModule&) {
  return QOR_ERR_NO_CONTROLLER;
}
int NoController::parallelExchange(int, std::string_view, std::string& reply) {
  reply.clear();
  return QOR_ERR_NO_CONTROLLER;
}
int NoController::connectSlotBus(std::unique_ptr<SlotBusLink>&) {
  return QOR_ERR_NO_CONTROLLER;
}
int NoController::selectSlot(int) {
  return QOR_ERR_NO_CONTROLLER;
}
int NoController::ioRead(uint32_t, uint8_t&) {
  return QOR_ERR_NO_CONTROLLER;
}
int NoController::ioWrite(uint32_t, uint8_t) {
  return QOR_ERR_NO_CONTROLLER;
}
int NoController::slotBase(int, uint32_t&) {
  return QOR_ERR_NO_CONTROLLER;
}
int NoController::setInterruptTrigger(int, int) {
  return QOR_ERR_NO_CONTROLLER;
}
int NoController::setInterruptRoutine(int, InterruptRoutine) {
  return QOR_ERR_NO_CONTROLLER;
}
int NoController::setInterruptPriority(int, int) {
  return QOR_ERR_NO_CONTROLLER;
}
int NoController::enableInterrupt(int, bool) {
  return QOR_ERR_NO_CONTROLLER;
}
int NoController::setLed(int, bool) {
  return QOR_ERR_NO_CONTROLLER;
}
int NoController::setBacklight(bool) {
  return QOR_ERR_NO_CONTROLLER;
}
int NoController::beep(uint16_t, uint16_t) {
  return QOR_ERR_NO_CONTROLLER;
}
int NoController::stopBuzzer() {
  return QOR_ERR_NO_CONTROLLER;
}
int NoController::buzzerTone(int&, int&) {
  return QOR_ERR_NO_CONTROLLER;
}
int NoController::setBuzzerTone(int, int) {
  return QOR_ERR_NO_CONTROLLER;
}
int NoController::setGpioLine(uint32_t, bool) {
  return QOR_ERR_NO_CONTROLLER;
}
int NoController::gpioLine(uint32_t, bool& high) {
  high = false;
  return QOR_ERR_NO_CONTROLLER;
}
int NoController::eepromSetUp(int, int, int, bool) {
  return QOR_ERR_NO_CONTROLLER;
}
int NoController::eepromRead(int, int, int, uint8_t*) {
  return QOR_ERR_NO_CONTROLLER;
}
int NoController::eepromWrite(int, int, int, const uint8_t*) {
  return QOR_ERR_NO_CONTROLLER;
}
int NoController::eepromProtect(bool) {
  return QOR_ERR_NO_CONTROLLER;
}

// Writes "caption: text" to standard error; waits for Enter only when a
// person can press it (standard input is a terminal), so a service or a
// script never hangs on a message.
void NoController::messageBox(std::string_view caption, std::string_view text) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data());
  if (::isatty(STDIN_FILENO) == 1) {
    std::fputs("(press Enter)", stderr);
    std::fflush(stderr);
    int c = 0;
    while ((c = std::getchar()) != EOF && c != '\n') {
    }
  }
}

uint32_t NoController::tickMs() {
  return machineTickMs();
}

void NoController::sleepMs(uint32_t ms) {
  machineSleepMs(ms);
}

uint32_t machineTickMs() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now).count());  // wraps
}

void machineSleepMs(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace varn::controller
