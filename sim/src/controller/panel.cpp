/*
 * Holds the state of a front panel and a GPIO bank for the simulator, each behind its object's
 * mutex. Setters record the backlight, LEDs, buzzer pattern, frequency and duty, screen refresh
 * count and messages, and getters read them back. Out-of-range indices and values are rejected by
 * returning false instead of throwing. The GPIO change log and the message list are bounded and
 * drop their oldest entry once over capacity.
 */
#include "varn/sim/controller/panel.h"

namespace varn::sim {

bool Panel::fitted() const {
  std::lock_guard lock(mutex_);
  return fitted_;
}

void Panel::setFitted(bool fitted) {
  std::lock_guard lock(mutex_);
  fitted_ = fitted;
}

bool Panel::backlight() const {
  std::lock_guard lock(mutex_);
  return backlight_;
}

void Panel::setBacklight(bool on) {
  std::lock_guard lock(mutex_);
  backlight_ = on;
}

bool Panel::led(int index) const {
  // The index is checked before locking. An invalid index reads as false, which looks the same as
  // an LED that is off.
  if (index < 0 || index >= kLeds) return false;
  std::lock_guard lock(mutex_);
  return leds_[static_cast<size_t>(index)];
}

bool Panel::setLed(int index, bool on) {
  if (index < 0 || index >= kLeds) return false;
  std::lock_guard lock(mutex_);
  leds_[static_cast<size_t>(index)] = on;
  return true;
}

// Each beep replaces the previous pattern, restarts the timing from now and is counted.
void Panel::beep(Beep beep) {
  std::lock_guard lock(mutex_);
  beep_ = beep;
  ++beeps_;
  sounding_ = true;
  beepStart_ = Clock::now();
}

void Panel::stopBuzzer() {
  std::lock_guard lock(mutex_);
  sounding_ = false;
}

Panel::Beep Panel::lastBeep() const {
  std::lock_guard lock(mutex_);
  return beep_;
}

uint64_t Panel::beepCount() const {
  std::lock_guard lock(mutex_);
  return beeps_;
}

bool Panel::buzzerSounding() const {
  std::lock_guard lock(mutex_);
  // A zero on-time never sounds. A count of 0 sounds until stopBuzzer().
  if (!sounding_ || beep_.onTimeMs == 0) return false;
  if (beep_.count == 0) return true;
  // count beeps, each onTimeMs on and as long off.
  const auto length = std::chrono::milliseconds(2LL * beep_.onTimeMs * beep_.count);
  return Clock::now() - beepStart_ < length;
}

int Panel::frequencyHz() const {
  std::lock_guard lock(mutex_);
  return frequencyHz_;
}

int Panel::dutyPercent() const {
  std::lock_guard lock(mutex_);
  return dutyPercent_;
}

bool Panel::setFrequencyDuty(int frequencyHz, int dutyPercent) {
  // Both values are validated before either is stored, so a rejected call keeps the old pair.
  if (frequencyHz < kMinFrequencyHz || frequencyHz > kMaxFrequencyHz) return false;
  if (dutyPercent < 0 || dutyPercent > 100) return false;
  std::lock_guard lock(mutex_);
  frequencyHz_ = frequencyHz;
  dutyPercent_ = dutyPercent;
  return true;
}

void Panel::refreshScreen() {
  std::lock_guard lock(mutex_);
  ++refreshes_;
}

uint64_t Panel::screenRefreshes() const {
  std::lock_guard lock(mutex_);
  return refreshes_;
}

// Every accepted call is logged, even when the level does not change.
bool GpioBank::set(uint32_t line, bool high) {
  if (line >= kLines) return false;
  std::lock_guard lock(mutex_);
  levels_[line] = high;
  log_.push_back({line, high});
  if (log_.size() > kLogCapacity) log_.pop_front();
  return true;
}

bool GpioBank::get(uint32_t line) const {
  if (line >= kLines) return false;
  std::lock_guard lock(mutex_);
  return levels_[line];
}

std::vector<GpioBank::Change> GpioBank::log() const {
  std::lock_guard lock(mutex_);
  return {log_.begin(), log_.end()};
}

void GpioBank::clearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

void Panel::showMessage(std::string caption, std::string text) {
  std::lock_guard lock(mutex_);
  messages_.push_back({std::move(caption), std::move(text)});
  // Keeps at most kMessageCapacity messages, dropping the oldest.
  if (messages_.size() > kMessageCapacity) messages_.pop_front();
}

std::vector<Panel::Message> Panel::messages() const {
  std::lock_guard lock(mutex_);
  return {messages_.begin(), messages_.end()};
}

}  // namespace varn::sim
