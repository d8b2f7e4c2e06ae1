// The simulated controller as the platform's controller backend: every
// platform library (controller SDK, board SDK, module libraries, OS services)
// reaches the Controller through this one object, one instance of the
// simulator's backend table (simulatorBackendTable, varn_GetBackendTable).
#pragma once

#include <memory>

#include "varn/controller/backend.h"
#include "varn/sim/controller/controller.h"
#include "varn_backend.h"

namespace varn::sim {

class SimulatedBackend final {
 public:
  // std::invalid_argument for a null controller.
  explicit SimulatedBackend(std::shared_ptr<Controller> controller);

  const std::shared_ptr<Controller>& simulated() const { return controller_; }

  int firstSlot() const;
  int slotCount() const;
  int moduleName(int slot, std::string& name);
  int pointModule(int slot, controller::PointModule& module);
  int parallelExchange(int slot, std::string_view command, std::string& reply);
  std::string backplanePort() const;
  // A new connection to the serial slot bus (std::system_error when none can be made).
  std::unique_ptr<SlotBusConnection> connectSlotBus();
  int selectSlot(int slot);
  int ioRead(uint32_t offset, uint8_t& value);
  int ioWrite(uint32_t offset, uint8_t value);
  int slotBase(int slot, uint32_t& base);
  int setInterruptTrigger(int slot, int trigger);
  int setInterruptRoutine(int slot, controller::InterruptRoutine routine);
  int setInterruptPriority(int slot, int priority);
  int enableInterrupt(int slot, bool enable);
  int setLed(int led, bool on);
  int setBacklight(bool on);
  int beep(uint16_t onTimeMs, uint16_t count);
  int stopBuzzer();
  int buzzerTone(int& frequencyHz, int& dutyPercent);
  int setBuzzerTone(int frequencyHz, int dutyPercent);
  void refreshScreen();
  int setGpioLine(uint32_t line, bool high);
  int gpioLine(uint32_t line, bool& high);
  int eepromSetUp(int clockLine, int dataLine, int deviceCode, bool pageWrite);
  int eepromRead(int block, int address, int count, uint8_t* data);
  int eepromWrite(int block, int address, int count, const uint8_t* data);
  int eepromProtect(bool on);
  void messageBox(std::string_view caption, std::string_view text);
  uint32_t tickMs();
  void sleepMs(uint32_t ms);

 private:
  // QOR_OK for a slot the controller has, QOR_ERR_SLOT_RANGE otherwise.
  int checkSlot(int slot) const;
  template <class Action>
  int onPanel(Action action);
  template <class Action>
  int onEeprom(Action action);

  std::shared_ptr<Controller> controller_;
};

// The simulator's backend table: its instances are SimulatedBackend objects.
const VarnBackendTable& simulatorBackendTable();

}  // namespace varn::sim
