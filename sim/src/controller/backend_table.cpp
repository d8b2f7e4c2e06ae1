// The simulator's backend table: each operation calls the SimulatedBackend
// that is the instance. No exception leaves through the table: an operation
// that throws fails with QOR_ERR_DEVICE.
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "qor_errors.h"
#include "varn/sim/controller/controller_backend.h"
#include "varn/sim/plant/plant.h"

namespace varn::sim {
namespace {

using Self = VarnBackendInstance*;

// The opaque instance handle is the SimulatedBackend pointer that open created; this only holds
// for handles returned by open and not yet passed to close.
SimulatedBackend& simulated(Self self) {
  return *reinterpret_cast<SimulatedBackend*>(self);
}

// Wraps each operation that returns a code, so that any exception becomes QOR_ERR_DEVICE; being
// noexcept, nothing unwinds through the C table.
template <class Action>
int guard(Action action) noexcept {
  try {
    return action();
  } catch (...) {
    return QOR_ERR_DEVICE;
  }
}

// For the operations with no return code: an exception is swallowed, since there is no code to
// report it with.
template <class Action>
void guardVoid(Action action) noexcept {
  try {
    action();
  } catch (...) {
  }
}

// text, NUL-terminated, into out; tooLong when it does not fit.
int copyText(const std::string& text, char* out, size_t size, int tooLong) {
  // The text needs room for its NUL as well: with size 8, a 7-character text fits and an
  // 8-character one returns tooLong with out emptied.
  if (out == nullptr || size == 0) return QOR_ERR_ARGUMENT;
  if (text.size() >= size) {
    out[0] = '\0';
    return tooLong;
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  return QOR_OK;
}

// config is the plant file path. The message is first set empty so that a caller never reads stale
// text. Each failure returns nullptr: a missing path and a load error write their reason, while a
// plant without a controller leaves the message empty.
Self open(const char* config, char* message, size_t size) {
  auto report = [&](const char* text) {
    if (message != nullptr && size > 0) std::snprintf(message, size, "%s", text);
  };
  report("");
  if (config == nullptr || config[0] == '\0') {
    report("the simulated controller needs a plant file: VARN_PLANT is not set");
    return nullptr;
  }
  try {
    auto controller = loadPlantFile(config).controller;
    // A plant without a [controller] section gives a process without one.
    if (!controller) return nullptr;
    // The handle owns the new backend until close deletes it.
    return reinterpret_cast<Self>(new SimulatedBackend(std::move(controller)));
  } catch (const std::exception& error) {
    report(error.what());
    return nullptr;
  }
}

// Deletes the backend behind the handle, which must not be used afterwards.
void close(Self self) {
  delete &simulated(self);
}

// An empty slot gives QOR_OK with an empty name; a backend error empties the buffer when there is
// one; a name too long for it gives QOR_ERR_ARGUMENT.
int moduleName(Self self, int slot, char* name, size_t size) {
  return guard([&] {
    std::string text;
    if (int rc = simulated(self).moduleName(slot, text); rc != QOR_OK) {
      if (name != nullptr && size > 0) name[0] = '\0';
      return rc;
    }
    return copyText(text, name, size, QOR_ERR_ARGUMENT);
  });
}

// Fills the C struct in its field order, with the bus as an int32; module is written only on
// success.
int pointModule(Self self, int slot, VarnPointModule* module) {
  return guard([&] {
    if (module == nullptr) return static_cast<int>(QOR_ERR_ARGUMENT);
    controller::PointModule found;
    if (int rc = simulated(self).pointModule(slot, found); rc != QOR_OK) return rc;
    *module = {static_cast<int32_t>(found.bus),
               found.can.digital,
               found.can.inputs,
               found.can.outputs,
               found.can.analogInputs,
               found.can.analogOutputs,
               found.can.counters,
               found.can.multiFunction};
    return static_cast<int>(QOR_OK);
  });
}

int parallelExchange(Self self, int slot, const char* command, size_t length, char* reply,
                     size_t size) {
  return guard([&] {
    // A null command is accepted only with length 0, where it becomes an empty view.
    if (command == nullptr && length > 0) return static_cast<int>(QOR_ERR_ARGUMENT);
    std::string text;
    const int rc = simulated(self).parallelExchange(slot, std::string_view(command, length), text);
    if (rc != QOR_OK) {
      if (reply != nullptr && size > 0) reply[0] = '\0';
      return rc;
    }
    // A reply that does not fit gives QOR_ERR_REPLY_TOO_LONG with the buffer emptied.
    return copyText(text, reply, size, QOR_ERR_REPLY_TOO_LONG);
  });
}

int backplanePort(Self self, char* name, size_t size) {
  return guard(
      [&] { return copyText(simulated(self).backplanePort(), name, size, QOR_ERR_ARGUMENT); });
}

// The caller gets the client end of a socket pair plus a link that owns the serving connection
// until disconnectSlotBus. The descriptor is taken before release, so deleting the connection
// later leaves it open for the caller.
int connectSlotBus(Self self, VarnSlotBusLink** link, int* descriptor) {
  return guard([&] {
    if (link == nullptr || descriptor == nullptr) return static_cast<int>(QOR_ERR_ARGUMENT);
    auto connection = simulated(self).connectSlotBus();
    *descriptor = connection->takeDescriptor();
    *link = reinterpret_cast<VarnSlotBusLink*>(connection.release());
    return static_cast<int>(QOR_OK);
  });
}

void disconnectSlotBus(Self, VarnSlotBusLink* link) {
  // Deleting the connection stops its server; its client end was already taken, so only the
  // serving end goes.
  guardVoid([&] { delete reinterpret_cast<SlotBusConnection*>(link); });
}

// Every entry that returns a code goes through guard, and the void panel ones through guardVoid;
// open, close, first_slot, slot_count, tick_ms and sleep_ms call through directly.
constexpr VarnBackendTable kTable{
    .magic = VARN_BACKEND_MAGIC,
    .size = sizeof(VarnBackendTable),
    .version = VARN_BACKEND_VERSION,
    .reserved = 0,
    .open = open,
    .close = close,
    .slots = {
        .first_slot = [](Self self) { return simulated(self).firstSlot(); },
        .slot_count = [](Self self) { return simulated(self).slotCount(); },
        .module_name = moduleName,
        .point_module = pointModule,
        .parallel_exchange = parallelExchange,
        .backplane_port = backplanePort,
        .connect_slot_bus = connectSlotBus,
        .disconnect_slot_bus = disconnectSlotBus,
        .select_slot =
            [](Self self, int slot) {
              return guard([&] { return simulated(self).selectSlot(slot); });
            },
    },
    .io = {
        .read =
            [](Self self, uint32_t offset, uint8_t* value) {
              // The controller's I/O map decides whether an offset is mapped; an unmapped offset
              // gives QOR_ERR_IO_OFFSET.
              return guard([&] { return simulated(self).ioRead(offset, *value); });
            },
        .write =
            [](Self self, uint32_t offset, uint8_t value) {
              return guard([&] { return simulated(self).ioWrite(offset, value); });
            },
        .slot_base =
            [](Self self, int slot, uint32_t* base) {
              return guard([&] { return simulated(self).slotBase(slot, *base); });
            },
    },
    .interrupts = {
        .set_trigger =
            [](Self self, int slot, int trigger) {
              return guard([&] { return simulated(self).setInterruptTrigger(slot, trigger); });
            },
        .set_routine =
            [](Self self, int slot, VarnInterruptRoutine routine) {
              return guard([&] { return simulated(self).setInterruptRoutine(slot, routine); });
            },
        .set_priority =
            [](Self self, int slot, int priority) {
              return guard([&] { return simulated(self).setInterruptPriority(slot, priority); });
            },
        .enable =
            [](Self self, int slot, int enable) {
              // C int flags turn into bool by != 0, so any nonzero value means on, here and in the
              // panel and EEPROM entries below.
              return guard([&] { return simulated(self).enableInterrupt(slot, enable != 0); });
            },
    },
    .panel = {
        .set_led =
            [](Self self, int led, int on) {
              return guard([&] { return simulated(self).setLed(led, on != 0); });
            },
        .set_backlight =
            [](Self self, int on) {
              return guard([&] { return simulated(self).setBacklight(on != 0); });
            },
        .beep =
            [](Self self, uint16_t onTimeMs, uint16_t count) {
              return guard([&] { return simulated(self).beep(onTimeMs, count); });
            },
        .stop_buzzer =
            [](Self self) { return guard([&] { return simulated(self).stopBuzzer(); }); },
        .buzzer_tone =
            [](Self self, int* frequencyHz, int* dutyPercent) {
              return guard([&] { return simulated(self).buzzerTone(*frequencyHz, *dutyPercent); });
            },
        .set_buzzer_tone =
            [](Self self, int frequencyHz, int dutyPercent) {
              return guard([&] { return simulated(self).setBuzzerTone(frequencyHz, dutyPercent); });
            },
        .refresh_screen = [](Self self) { guardVoid([&] { simulated(self).refreshScreen(); }); },
        .message_box =
            [](Self self, const char* caption, const char* text) {
              // A null caption or text is shown as an empty string.
              guardVoid([&] {
                simulated(self).messageBox(caption != nullptr ? caption : "",
                                           text != nullptr ? text : "");
              });
            },
        .set_gpio_line =
            [](Self self, uint32_t line, int high) {
              return guard([&] { return simulated(self).setGpioLine(line, high != 0); });
            },
        .gpio_line =
            [](Self self, uint32_t line, int* high) {
              // *high is written whatever the result; after a failed lookup it reads 0, as level
              // starts false.
              return guard([&] {
                bool level = false;
                const int rc = simulated(self).gpioLine(line, level);
                *high = level ? 1 : 0;
                return rc;
              });
            },
    },
    .eeprom = {
        .set_up =
            [](Self self, int clockLine, int dataLine, int deviceCode, int pageWrite) {
              return guard([&] {
                return simulated(self).eepromSetUp(clockLine, dataLine, deviceCode, pageWrite != 0);
              });
            },
        .read =
            [](Self self, int block, int address, int count, uint8_t* data) {
              return guard([&] { return simulated(self).eepromRead(block, address, count, data); });
            },
        .write =
            [](Self self, int block, int address, int count, const uint8_t* data) {
              return guard(
                  [&] { return simulated(self).eepromWrite(block, address, count, data); });
            },
        .protect =
            [](Self self, int on) {
              return guard([&] { return simulated(self).eepromProtect(on != 0); });
            },
    },
    .time = {
        .tick_ms = [](Self self) { return simulated(self).tickMs(); },
        .sleep_ms = [](Self self, uint32_t ms) { simulated(self).sleepMs(ms); },
    },
};

}  // namespace

// The same static table for every call, valid for the life of the process.
const VarnBackendTable& simulatorBackendTable() {
  return kTable;
}

}  // namespace varn::sim

// The library's backend entry: the registry loads it for VARN_PLANT, or when
// VARN_CONTROLLER names this library.
extern "C" __attribute__((visibility("default"))) const VarnBackendTable* varn_GetBackendTable() {
  // Returns the address of that one static table.
  return &varn::sim::simulatorBackendTable();
}
