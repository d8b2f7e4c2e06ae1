/*
 * Maps the backend table's operations onto a Controller and turns each outcome into a QOR code: a
 * slot out of range gives QOR_ERR_SLOT_RANGE, an empty slot QOR_ERR_NO_MODULE, a module of the
 * wrong kind QOR_ERR_WRONG_MODULE, and a bad value QOR_ERR_ARGUMENT. Panel operations run through
 * onPanel and EEPROM operations through onEeprom, which refuse when no panel is fitted or no board
 * is mounted. moduleName and parallelExchange clear their output first, so a failure leaves it
 * empty.
 */
#include "varn/sim/controller/controller_backend.h"

#include <cstdio>
#include <stdexcept>

#include "qor_errors.h"
#include "varn/controller/machine_time.h"

namespace varn::sim {

SimulatedBackend::SimulatedBackend(std::shared_ptr<Controller> controller)
    : controller_(std::move(controller)) {
  // A null controller throws here; every method below then uses controller_ without checking it.
  if (!controller_) throw std::invalid_argument("SimulatedBackend: null controller");
}

int SimulatedBackend::checkSlot(int slot) const {
  return controller_->hasSlot(slot) ? QOR_OK : QOR_ERR_SLOT_RANGE;
}

int SimulatedBackend::firstSlot() const {
  return controller_->firstSlot();
}
int SimulatedBackend::slotCount() const {
  return controller_->slotCount();
}

int SimulatedBackend::moduleName(int slot, std::string& name) {
  name.clear();
  if (int rc = checkSlot(slot); rc != QOR_OK) return rc;
  // An empty slot is not an error here: the result is QOR_OK with an empty name.
  if (const auto module = controller_->module(slot)) name = module->name();
  return QOR_OK;
}

int SimulatedBackend::pointModule(int slot, controller::PointModule& module) {
  if (int rc = checkSlot(slot); rc != QOR_OK) return rc;
  // module is written only when the slot holds a point module; on any failure it is left as it
  // was.
  const auto found = controller_->module(slot);
  if (!found) return QOR_ERR_NO_MODULE;
  const auto* point = dynamic_cast<const PointSlotModule*>(found.get());
  if (point == nullptr) return QOR_ERR_WRONG_MODULE;
  module.bus = point->bus();
  module.can = point->capabilities();
  return QOR_OK;
}

int SimulatedBackend::parallelExchange(int slot, std::string_view command, std::string& reply) {
  reply.clear();
  if (int rc = checkSlot(slot); rc != QOR_OK) return rc;
  const auto found = controller_->module(slot);
  if (!found) return QOR_ERR_NO_MODULE;
  auto* point = dynamic_cast<PointSlotModule*>(found.get());
  // Only point modules on the parallel bus exchange here; those on the serial bus are reached
  // through connectSlotBus.
  if (point == nullptr || point->bus() != SlotBus::Parallel) return QOR_ERR_WRONG_MODULE;
  return point->exchange(command, reply);
}

std::string SimulatedBackend::backplanePort() const {
  return controller_->backplanePort();
}

std::unique_ptr<SlotBusConnection> SimulatedBackend::connectSlotBus() {
  // Each call builds a new connection with its own server and socket pair, all sharing the one
  // controller.
  return std::make_unique<SlotBusConnection>(controller_);
}

int SimulatedBackend::selectSlot(int slot) {
  return controller_->selectSlot(slot) ? QOR_OK : QOR_ERR_SLOT_RANGE;
}

int SimulatedBackend::ioRead(uint32_t offset, uint8_t& value) {
  return controller_->io().read(offset, value) ? QOR_OK : QOR_ERR_IO_OFFSET;
}

int SimulatedBackend::ioWrite(uint32_t offset, uint8_t value) {
  return controller_->io().write(offset, value) ? QOR_OK : QOR_ERR_IO_OFFSET;
}

// Once the slot checks out, its base comes from the static Controller::slotBase.
int SimulatedBackend::slotBase(int slot, uint32_t& base) {
  if (int rc = checkSlot(slot); rc != QOR_OK) return rc;
  base = Controller::slotBase(slot);
  return QOR_OK;
}

int SimulatedBackend::setInterruptTrigger(int slot, int trigger) {
  if (int rc = checkSlot(slot); rc != QOR_OK) return rc;
  // The int trigger is passed on as an InterruptService::Trigger.
  controller_->interrupts().setTrigger(slot, static_cast<InterruptService::Trigger>(trigger));
  return QOR_OK;
}

int SimulatedBackend::setInterruptRoutine(int slot, controller::InterruptRoutine routine) {
  if (int rc = checkSlot(slot); rc != QOR_OK) return rc;
  controller_->interrupts().setRoutine(slot, routine);
  return QOR_OK;
}

int SimulatedBackend::setInterruptPriority(int slot, int priority) {
  if (int rc = checkSlot(slot); rc != QOR_OK) return rc;
  controller_->interrupts().setPriority(slot, priority);
  return QOR_OK;
}

int SimulatedBackend::enableInterrupt(int slot, bool enable) {
  if (int rc = checkSlot(slot); rc != QOR_OK) return rc;
  InterruptService& service = controller_->interrupts();
  // Enabling needs a routine set first through setInterruptRoutine; disabling is always accepted.
  if (enable && !service.state(slot).hasRoutine) return QOR_ERR_ARGUMENT;
  service.setEnabled(slot, enable);
  return QOR_OK;
}

// A controller without a front panel refuses every panel operation.
template <class Action>
int SimulatedBackend::onPanel(Action action) {
  // Without a fitted panel the action never runs and the result is QOR_ERR_DEVICE.
  Panel& panel = controller_->panel();
  return panel.fitted() ? action(panel) : QOR_ERR_DEVICE;
}

int SimulatedBackend::setLed(int led, bool on) {
  return onPanel([&](Panel& panel) { return panel.setLed(led, on) ? QOR_OK : QOR_ERR_ARGUMENT; });
}

int SimulatedBackend::setBacklight(bool on) {
  return onPanel([&](Panel& panel) {
    panel.setBacklight(on);
    return QOR_OK;
  });
}

int SimulatedBackend::beep(uint16_t onTimeMs, uint16_t count) {
  return onPanel([&](Panel& panel) {
    panel.beep({onTimeMs, count});
    return QOR_OK;
  });
}

int SimulatedBackend::stopBuzzer() {
  return onPanel([](Panel& panel) {
    panel.stopBuzzer();
    return QOR_OK;
  });
}

int SimulatedBackend::buzzerTone(int& frequencyHz, int& dutyPercent) {
  return onPanel([&](Panel& panel) {
    frequencyHz = panel.frequencyHz();
    dutyPercent = panel.dutyPercent();
    return QOR_OK;
  });
}

int SimulatedBackend::setBuzzerTone(int frequencyHz, int dutyPercent) {
  return onPanel([&](Panel& panel) {
    return panel.setFrequencyDuty(frequencyHz, dutyPercent) ? QOR_OK : QOR_ERR_ARGUMENT;
  });
}

void SimulatedBackend::refreshScreen() {
  // This bypasses onPanel, so it reaches the panel even when none is fitted; messageBox does the
  // same.
  controller_->panel().refreshScreen();
}

int SimulatedBackend::setGpioLine(uint32_t line, bool high) {
  return controller_->gpio().set(line, high) ? QOR_OK : QOR_ERR_ARGUMENT;
}

int SimulatedBackend::gpioLine(uint32_t line, bool& high) {
  // The line is checked here against GpioBank::kLines, so high is left untouched on error;
  // setGpioLine relies on the result of gpio().set instead.
  if (line >= GpioBank::kLines) return QOR_ERR_ARGUMENT;
  high = controller_->gpio().get(line);
  return QOR_OK;
}

// The EEPROM of the mounted board; QOR_ERR_NO_MODULE without a board.
template <class Action>
int SimulatedBackend::onEeprom(Action action) {
  // The board is held as a shared_ptr copy, so it stays alive for the action even if setBoard
  // replaces it meanwhile.
  const auto board = controller_->board();
  return board ? action(board->eeprom()) : QOR_ERR_NO_MODULE;
}

int SimulatedBackend::eepromSetUp(int clockLine, int dataLine, int deviceCode, bool pageWrite) {
  return onEeprom([&](BoardEeprom& eeprom) {
    return eeprom.setUpBus(clockLine, dataLine, deviceCode, pageWrite);
  });
}

int SimulatedBackend::eepromRead(int block, int address, int count, uint8_t* data) {
  return onEeprom([&](BoardEeprom& eeprom) { return eeprom.read(block, address, count, data); });
}

int SimulatedBackend::eepromWrite(int block, int address, int count, const uint8_t* data) {
  return onEeprom([&](BoardEeprom& eeprom) { return eeprom.write(block, address, count, data); });
}

int SimulatedBackend::eepromProtect(bool on) {
  return onEeprom([&](BoardEeprom& eeprom) { return eeprom.setWriteProtected(on); });
}

// Nobody sits at a simulated controller: the message is logged and counts
// as acknowledged at once.
void SimulatedBackend::messageBox(std::string_view caption, std::string_view text) {
  // The message is recorded on the panel whether or not one is fitted, then written to stderr; %.*
  // takes explicit lengths, as string_views need not end in a NUL.
  controller_->panel().showMessage(std::string(caption), std::string(text));
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data());
}

// The simulated controller runs on the machine's clock.
uint32_t SimulatedBackend::tickMs() {
  return controller::machineTickMs();
}

void SimulatedBackend::sleepMs(uint32_t ms) {
  // Blocks the calling thread on the machine's clock for ms milliseconds.
  controller::machineSleepMs(ms);
}

}  // namespace varn::sim
