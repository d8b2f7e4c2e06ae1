// The simulated controller as the platform's controller backend: every
// platform library (controller SDK, board SDK, module libraries, OS services)
// reaches the Controller through this one object.
#pragma once

#include <memory>

#include "varn/controller/backend.h"
#include "varn/sim/controller/controller.h"

namespace varn::sim {

class SimulatedBackend final : public controller::Backend {
 public:
  // std::invalid_argument for a null controller.
  explicit SimulatedBackend(std::shared_ptr<Controller> controller);

  const std::shared_ptr<Controller>& simulated() const { return controller_; }

  int firstSlot() const override;
  int slotCount() const override;
  int moduleName(int slot, std::string& name) override;
  int pointModule(int slot, controller::PointModule& module) override;
  int parallelExchange(int slot, std::string_view command, std::string& reply) override;
  std::string backplanePort() const override;
  int connectSlotBus(std::unique_ptr<controller::SlotBusLink>& link) override;
  int selectSlot(int slot) override;
  int ioRead(uint32_t offset, uint8_t& value) override;
  int ioWrite(uint32_t offset, uint8_t value) override;
  int slotBase(int slot, uint32_t& base) override;
  int setInterruptTrigger(int slot, int trigger) override;
  int setInterruptRoutine(int slot, controller::InterruptRoutine routine) override;
  int setInterruptPriority(int slot, int priority) override;
  int enableInterrupt(int slot, bool enable) override;
  int setLed(int led, bool on) override;
  int setBacklight(bool on) override;
  int beep(uint16_t onTimeMs, uint16_t count) override;
  int stopBuzzer() override;
  int buzzerTone(int& frequencyHz, int& dutyPercent) override;
  int setBuzzerTone(int frequencyHz, int dutyPercent) override;
  void refreshScreen() override;
  int setGpioLine(uint32_t line, bool high) override;
  int gpioLine(uint32_t line, bool& high) override;
  int eepromSetUp(int clockLine, int dataLine, int deviceCode, bool pageWrite) override;
  int eepromRead(int block, int address, int count, uint8_t* data) override;
  int eepromWrite(int block, int address, int count, const uint8_t* data) override;
  int eepromProtect(bool on) override;
  void messageBox(std::string_view caption, std::string_view text) override;
  uint32_t tickMs() override;
  void sleepMs(uint32_t ms) override;

 private:
  // QOR_OK for a slot the controller has, QOR_ERR_SLOT_RANGE otherwise.
  int checkSlot(int slot) const;
  template <class Action>
  int onPanel(Action action);
  template <class Action>
  int onEeprom(Action action);

  std::shared_ptr<Controller> controller_;
};

}  // namespace varn::sim
