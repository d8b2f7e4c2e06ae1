/*
 * Builds one constant backend table for a process with no controller. Its open gives no instance
 * and close does nothing; first_slot and slot_count report zero, and backplane_port succeeds with
 * an empty name. The other slot, register, interrupt, panel and EEPROM entries fail with
 * QOR_ERR_NO_CONTROLLER, except that disconnect_slot_bus and refresh_screen do nothing. The time
 * entries forward to the machine's tick and sleep, and message_box writes to standard error. Text
 * and level outputs are cleared before the failure is returned, so a caller that ignores the code
 * reads an empty or low value.
 */
#include "no_controller.h"

#include <unistd.h>

#include <cstdio>

#include "qor_errors.h"
#include "varn/controller/machine_time.h"

namespace varn::controller {
namespace {

using Self = VarnBackendInstance*;

// The instance is ignored, so the lambdas of other signatures call it with nullptr, and
// stop_buzzer takes it directly because its signature is just the instance.
int none(Self) {
  return QOR_ERR_NO_CONTROLLER;
}

// Writes "caption: text" to standard error; waits for Enter only when a
// person can press it (standard input is a terminal), so a service or a
// script never hangs on a message.
void messageBox(Self, const char* caption, const char* text) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
  if (::isatty(STDIN_FILENO) == 1) {
    std::fputs("(press Enter)", stderr);
    std::fflush(stderr);
    int c = 0;
    // EOF also ends the wait, so a terminal that closes its input does not leave the loop
    // spinning.
    while ((c = std::getchar()) != EOF && c != '\n') {
    }
  }
}

// Designated initializers must follow the struct's member order; magic, size and version are what
// checkBackendTable compares against the current version.
constexpr VarnBackendTable kTable{
    .magic = VARN_BACKEND_MAGIC,
    .size = sizeof(VarnBackendTable),
    .version = VARN_BACKEND_VERSION,
    .reserved = 0,
    .open = [](const char*, char*, size_t) -> Self { return nullptr; },
    .close = [](Self) {},
    .slots =
        {
            .first_slot = [](Self) { return 0; },
            .slot_count = [](Self) { return 0; },
            .module_name =
                [](Self, int, char* name, size_t size) {
                  // A size of zero writes nothing, since the buffer has no room even for a
                  // terminator.
                  if (name != nullptr && size > 0) name[0] = '\0';
                  // The cast fixes the lambda's return type at int so that it converts to the
                  // table's function pointer.
                  return static_cast<int>(QOR_ERR_NO_CONTROLLER);
                },
            .point_module = [](Self, int, VarnPointModule*) { return none(nullptr); },
            .parallel_exchange =
                [](Self, int, const char*, size_t, char* reply, size_t size) {
                  if (reply != nullptr && size > 0) reply[0] = '\0';
                  return static_cast<int>(QOR_ERR_NO_CONTROLLER);
                },
            .backplane_port =
                [](Self, char* name, size_t size) {
                  if (name != nullptr && size > 0) name[0] = '\0';
                  // Succeeding with an empty name makes Backend::backplanePort return an empty
                  // string rather than failing.
                  return static_cast<int>(QOR_OK);
                },
            .connect_slot_bus = [](Self, VarnSlotBusLink**, int*) { return none(nullptr); },
            .disconnect_slot_bus = [](Self, VarnSlotBusLink*) {},
            .select_slot = [](Self, int) { return none(nullptr); },
        },
    .io =
        {
            .read = [](Self, uint32_t, uint8_t*) { return none(nullptr); },
            .write = [](Self, uint32_t, uint8_t) { return none(nullptr); },
            .slot_base = [](Self, int, uint32_t*) { return none(nullptr); },
        },
    .interrupts =
        {
            .set_trigger = [](Self, int, int) { return none(nullptr); },
            .set_routine = [](Self, int, VarnInterruptRoutine) { return none(nullptr); },
            .set_priority = [](Self, int, int) { return none(nullptr); },
            .enable = [](Self, int, int) { return none(nullptr); },
        },
    .panel =
        {
            .set_led = [](Self, int, int) { return none(nullptr); },
            .set_backlight = [](Self, int) { return none(nullptr); },
            .beep = [](Self, uint16_t, uint16_t) { return none(nullptr); },
            .stop_buzzer = none,
            .buzzer_tone = [](Self, int*, int*) { return none(nullptr); },
            .set_buzzer_tone = [](Self, int, int) { return none(nullptr); },
            .refresh_screen = [](Self) {},
            .message_box = messageBox,
            .set_gpio_line = [](Self, uint32_t, int) { return none(nullptr); },
            .gpio_line =
                [](Self, uint32_t, int* high) {
                  // Setting the level to 0 lets Backend::gpioLine and other callers read low even
                  // if they skip the code.
                  if (high != nullptr) *high = 0;
                  return static_cast<int>(QOR_ERR_NO_CONTROLLER);
                },
        },
    .eeprom =
        {
            .set_up = [](Self, int, int, int, int) { return none(nullptr); },
            .read = [](Self, int, int, int, uint8_t*) { return none(nullptr); },
            .write = [](Self, int, int, int, const uint8_t*) { return none(nullptr); },
            .protect = [](Self, int) { return none(nullptr); },
        },
    .time =
        {
            .tick_ms = [](Self) { return machineTickMs(); },
            .sleep_ms = [](Self, uint32_t ms) { machineSleepMs(ms); },
        },
};

}  // namespace

// The table is static, so the reference stays valid for the life of the program.
const VarnBackendTable& noControllerTable() {
  return kTable;
}

}  // namespace varn::controller
