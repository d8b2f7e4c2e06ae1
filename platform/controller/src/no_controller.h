// The backend of a process without a controller: no slots, and every slot,
// register, panel, GPIO and board operation fails with QOR_ERR_NO_CONTROLLER.
// Time and the message box are the machine's own.
#pragma once

#include "varn/controller/backend.h"

namespace varn::controller {

class NoController final : public Backend {
 public:
  int firstSlot() const override { return 0; }
  int slotCount() const override { return 0; }
  int moduleName(int slot, std::string& name) override;
  int pointModule(int slot, PointModule& module) override;
  int parallelExchange(int slot, std::string_view command, std::string& reply) override;
  std::string backplanePort() const override { return {}; }
  int connectSlotBus(std::unique_ptr<SlotBusLink>& link) override;
  int selectSlot(int slot) override;
  int ioRead(uint32_t offset, uint8_t& value) override;
  int ioWrite(uint32_t offset, uint8_t value) override;
  int slotBase(int slot, uint32_t& base) override;
  int setInterruptTrigger(int slot, int trigger) override;
  int setInterruptRoutine(int slot, InterruptRoutine routine) override;
  int setInterruptPriority(int slot, int priority) override;
  int enableInterrupt(int slot, bool enable) override;
  int setLed(int led, bool on) override;
  int setBacklight(bool on) override;
  int beep(uint16_t onTimeMs, uint16_t count) override;
  int stopBuzzer() override;
  int buzzerTone(int& frequencyHz, int& dutyPercent) override;
  int setBuzzerTone(int frequencyHz, int dutyPercent) override;
  void refreshScreen() override {}
  int setGpioLine(uint32_t line, bool high) override;
  int gpioLine(uint32_t line, bool& high) override;
  int eepromSetUp(int clockLine, int dataLine, int deviceCode, bool pageWrite) override;
  int eepromRead(int block, int address, int count, uint8_t* data) override;
  int eepromWrite(int block, int address, int count, const uint8_t* data) override;
  int eepromProtect(bool on) override;
  void messageBox(std::string_view caption, std::string_view text) override;
  uint32_t tickMs() override;
  void sleepMs(uint32_t ms) override;
};

}  // namespace varn::controller
