// The controller behind the platform libraries. A PC has no slots, no front
// panel and no expansion board: the controller SDK, the board SDK, the outside
// module libraries and the OS services reach whatever controller the process
// has through this one interface, and through nothing else. The simulated
// controller is one implementation (libvarn_sim.so), "no controller" another;
// a port to real controller hardware would be a third.
//
// Every operation that can fail returns QOR_OK or a qor_errors.h code, which
// the platform libraries record as the caller's last error. Implementations
// are called from any thread, also from several at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The interface's names leave libvarn_controller.so; everything else stays inside.
#define VARN_CONTROLLER_API __attribute__((visibility("default")))

namespace varn::controller {

enum class SlotBus { Parallel, Serial };

// What the point operations of the SDK may ask of a module that speaks the
// Varn point commands at address 00 in a slot: counts are 0 for what the
// module does not have, flags 0 or 1.
struct PointCapabilities {
  int digital = 0;  // digital word reads
  int inputs = 0;   // digital inputs, each with its DI counter
  int outputs = 0;  // digital outputs
  int analogInputs = 0;
  int analogOutputs = 0;
  int counters = 0;
  int multiFunction = 0;  // the multi-function (K7502M) commands
};

struct PointModule {
  SlotBus bus = SlotBus::Parallel;
  PointCapabilities can;
};

// Routine run when a slot's module raises its interrupt (the slot number as
// argument), on a thread of the controller's, one call at a time per slot.
using InterruptRoutine = void (*)(int slot);

// One connection to the controller's serial slot bus. The SDK reads and
// writes the descriptor as it would a serial device; the far end answers as
// the module of the routed slot. The connection lasts as long as the object.
class VARN_CONTROLLER_API SlotBusLink {
 public:
  virtual ~SlotBusLink();
  // The near end, handed over once (-1 afterwards); the caller closes it.
  virtual int takeDescriptor() = 0;
};

class VARN_CONTROLLER_API Backend {
 public:
  virtual ~Backend();

  // ---- slots ----

  // Slots are numbered firstSlot() to firstSlot() + slotCount() - 1.
  virtual int firstSlot() const = 0;
  virtual int slotCount() const = 0;
  bool hasSlot(int slot) const {
    return slotCount() > 0 && slot >= firstSlot() && slot < firstSlot() + slotCount();
  }
  // Name of the module in the slot, at most 19 characters; "" for an empty slot.
  virtual int moduleName(int slot, std::string& name) = 0;

  // ---- point modules on the parallel and the serial slot bus ----

  // The point module in the slot: QOR_ERR_NO_MODULE for an empty slot,
  // QOR_ERR_WRONG_MODULE for a module that is not a point module.
  virtual int pointModule(int slot, PointModule& module) = 0;
  // One command line (no checksum, no terminator) to the parallel-bus point
  // module in the slot; the reply line as a line reader hands it over.
  virtual int parallelExchange(int slot, std::string_view command, std::string& reply) = 0;

  // ---- the serial slot bus ----

  // Port name that reaches the serial slot bus ("COM0"), "" when none does.
  virtual std::string backplanePort() const = 0;
  virtual int connectSlotBus(std::unique_ptr<SlotBusLink>& link) = 0;
  // Routes the serial slot bus to the slot until the next call.
  virtual int selectSlot(int slot) = 0;

  // ---- I/O space and slot registers (one byte each) ----

  virtual int ioRead(uint32_t offset, uint8_t& value) = 0;
  virtual int ioWrite(uint32_t offset, uint8_t value) = 0;
  // I/O offset of register 0 of the module in the slot.
  virtual int slotBase(int slot, uint32_t& base) = 0;

  // ---- slot interrupts ----

  // trigger: QOR_TRIGGER_LEVEL or QOR_TRIGGER_EDGE (checked by the caller).
  virtual int setInterruptTrigger(int slot, int trigger) = 0;
  // Null removes the routine.
  virtual int setInterruptRoutine(int slot, InterruptRoutine routine) = 0;
  virtual int setInterruptPriority(int slot, int priority) = 0;
  // Enabling a slot without a routine fails with QOR_ERR_ARGUMENT.
  virtual int enableInterrupt(int slot, bool enable) = 0;

  // ---- front panel ----

  virtual int setLed(int led, bool on) = 0;
  virtual int setBacklight(bool on) = 0;
  virtual int beep(uint16_t onTimeMs, uint16_t count) = 0;
  virtual int stopBuzzer() = 0;
  virtual int buzzerTone(int& frequencyHz, int& dutyPercent) = 0;
  virtual int setBuzzerTone(int frequencyHz, int dutyPercent) = 0;
  // A short, bounded pause that touches no module.
  virtual void refreshScreen() = 0;

  // ---- processor GPIO lines ----

  virtual int setGpioLine(uint32_t line, bool high) = 0;
  virtual int gpioLine(uint32_t line, bool& high) = 0;

  // ---- the expansion board's EEPROM (8 blocks of 256 bytes) ----

  virtual int eepromSetUp(int clockLine, int dataLine, int deviceCode, bool pageWrite) = 0;
  virtual int eepromRead(int block, int address, int count, uint8_t* data) = 0;
  virtual int eepromWrite(int block, int address, int count, const uint8_t* data) = 0;
  virtual int eepromProtect(bool on) = 0;

  // ---- the modal message box ----

  // Shows caption and text and returns once they are acknowledged. Must not
  // block a process that has no one to acknowledge it.
  virtual void messageBox(std::string_view caption, std::string_view text) = 0;

  // ---- time ----

  // Milliseconds from a monotonic clock; wraps after 2^32.
  virtual uint32_t tickMs() = 0;
  virtual void sleepMs(uint32_t ms) = 0;
};

}  // namespace varn::controller
