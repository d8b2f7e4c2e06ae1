// The controller behind the platform libraries, as they call it. A PC has no
// slots, no front panel and no expansion board: the controller SDK, the board
// SDK, the outside module libraries and the OS services reach whatever
// controller the process has through one backend table (varn_backend.h), and
// through nothing else. Backend is the C++ face of one open instance of such
// a table: each method is one call through the table.
//
// Every operation that can fail returns QOR_OK or a qor_errors.h code, which
// the platform libraries record as the caller's last error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "varn_backend.h"

// The interface's names leave libvarn_controller.so; everything else stays inside.
#define VARN_CONTROLLER_API __attribute__((visibility("default")))

namespace varn::controller {

enum class SlotBus { Parallel = VARN_BUS_PARALLEL, Serial = VARN_BUS_SERIAL };

// What the point operations of the SDK may ask of a point module in a slot
// (VarnPointModule's counts and flags).
struct PointCapabilities {
  int digital = 0;
  int inputs = 0;
  int outputs = 0;
  int analogInputs = 0;
  int analogOutputs = 0;
  int counters = 0;
  int multiFunction = 0;
};

struct PointModule {
  SlotBus bus = SlotBus::Parallel;
  PointCapabilities can;
};

using InterruptRoutine = VarnInterruptRoutine;

class Backend;

// One connection to the controller's serial slot bus; disconnected when it
// goes. It keeps its backend instance open.
class VARN_CONTROLLER_API SlotBusLink {
 public:
  SlotBusLink(std::shared_ptr<const Backend> backend, VarnSlotBusLink* link, int descriptor);
  ~SlotBusLink();
  SlotBusLink(const SlotBusLink&) = delete;
  SlotBusLink& operator=(const SlotBusLink&) = delete;

  // The near end, handed over once (-1 afterwards); the caller closes it.
  int takeDescriptor();

 private:
  std::shared_ptr<const Backend> backend_;
  VarnSlotBusLink* link_;
  int descriptor_;
};

// One open backend instance: closed (table->close) when the last user lets
// go of it. Made by the registry only, from a table it has checked.
class VARN_CONTROLLER_API Backend final : public std::enable_shared_from_this<Backend> {
 public:
  Backend(const VarnBackendTable& table, VarnBackendInstance* instance)
      : table_(table), instance_(instance) {}
  ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  const VarnBackendTable& table() const { return table_; }
  VarnBackendInstance* instance() const { return instance_; }

  // ---- slots ----
  int firstSlot() const { return table_.slots.first_slot(instance_); }
  int slotCount() const { return table_.slots.slot_count(instance_); }
  // The name of the module in the slot; "" for an empty slot.
  int moduleName(int slot, std::string& name) const;
  int pointModule(int slot, PointModule& module) const;
  int parallelExchange(int slot, std::string_view command, std::string& reply) const;
  // Port name that reaches the serial slot bus ("COM0"), "" when none does.
  std::string backplanePort() const;
  int connectSlotBus(std::unique_ptr<SlotBusLink>& link) const;
  int selectSlot(int slot) const { return table_.slots.select_slot(instance_, slot); }

  // ---- I/O space and slot registers ----
  int ioRead(uint32_t offset, uint8_t& value) const {
    return table_.io.read(instance_, offset, &value);
  }
  int ioWrite(uint32_t offset, uint8_t value) const {
    return table_.io.write(instance_, offset, value);
  }
  int slotBase(int slot, uint32_t& base) const {
    return table_.io.slot_base(instance_, slot, &base);
  }

  // ---- slot interrupts ----
  int setInterruptTrigger(int slot, int trigger) const {
    return table_.interrupts.set_trigger(instance_, slot, trigger);
  }
  int setInterruptRoutine(int slot, InterruptRoutine routine) const {
    return table_.interrupts.set_routine(instance_, slot, routine);
  }
  int setInterruptPriority(int slot, int priority) const {
    return table_.interrupts.set_priority(instance_, slot, priority);
  }
  int enableInterrupt(int slot, bool enable) const {
    return table_.interrupts.enable(instance_, slot, enable ? 1 : 0);
  }

  // ---- front panel, message box, GPIO ----
  int setLed(int led, bool on) const { return table_.panel.set_led(instance_, led, on ? 1 : 0); }
  int setBacklight(bool on) const { return table_.panel.set_backlight(instance_, on ? 1 : 0); }
  int beep(uint16_t onTimeMs, uint16_t count) const {
    return table_.panel.beep(instance_, onTimeMs, count);
  }
  int stopBuzzer() const { return table_.panel.stop_buzzer(instance_); }
  int buzzerTone(int& frequencyHz, int& dutyPercent) const {
    return table_.panel.buzzer_tone(instance_, &frequencyHz, &dutyPercent);
  }
  int setBuzzerTone(int frequencyHz, int dutyPercent) const {
    return table_.panel.set_buzzer_tone(instance_, frequencyHz, dutyPercent);
  }
  void refreshScreen() const { table_.panel.refresh_screen(instance_); }
  void messageBox(const char* caption, const char* text) const {
    table_.panel.message_box(instance_, caption, text);
  }
  int setGpioLine(uint32_t line, bool high) const {
    return table_.panel.set_gpio_line(instance_, line, high ? 1 : 0);
  }
  int gpioLine(uint32_t line, bool& high) const;

  // ---- the expansion board's EEPROM ----
  int eepromSetUp(int clockLine, int dataLine, int deviceCode, bool pageWrite) const {
    return table_.eeprom.set_up(instance_, clockLine, dataLine, deviceCode, pageWrite ? 1 : 0);
  }
  int eepromRead(int block, int address, int count, uint8_t* data) const {
    return table_.eeprom.read(instance_, block, address, count, data);
  }
  int eepromWrite(int block, int address, int count, const uint8_t* data) const {
    return table_.eeprom.write(instance_, block, address, count, data);
  }
  int eepromProtect(bool on) const { return table_.eeprom.protect(instance_, on ? 1 : 0); }

  // ---- time ----
  uint32_t tickMs() const { return table_.time.tick_ms(instance_); }
  void sleepMs(uint32_t ms) const { table_.time.sleep_ms(instance_, ms); }

 private:
  const VarnBackendTable& table_;
  VarnBackendInstance* instance_;
};

}  // namespace varn::controller
