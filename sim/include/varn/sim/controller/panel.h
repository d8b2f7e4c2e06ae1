// The controller's own devices: the front panel (display backlight and
// screen, two LEDs, buzzer) and the processor's GPIO output lines. Tests read
// their state; the SDK and the OS services drive them.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "varn/sim/export.h"

namespace varn::sim {

class VARN_SIM_API Panel {
 public:
  static constexpr int kLeds = 2;
  static constexpr int kMinFrequencyHz = 20;
  static constexpr int kMaxFrequencyHz = 20000;
  static constexpr int kDefaultFrequencyHz = 2000;
  static constexpr int kDefaultDutyPercent = 50;

  struct Beep {
    uint16_t onTimeMs = 0;
    uint16_t count = 0;  // 0: until stopped
  };

  explicit Panel(bool fitted) : fitted_(fitted) {}

  // A controller without a panel refuses every panel operation.
  bool fitted() const;
  void setFitted(bool fitted);

  bool backlight() const;
  void setBacklight(bool on);
  // led 0 or 1; false for another index (nothing changes).
  bool led(int index) const;
  bool setLed(int index, bool on);

  // Starts a beep sequence (count beeps of onTimeMs on and as long off).
  void beep(Beep beep);
  void stopBuzzer();
  // The latest sequence started, and how many were started.
  Beep lastBeep() const;
  uint64_t beepCount() const;
  // True while the latest sequence is sounding: started, not stopped, not
  // over, and with a non-zero on time.
  bool buzzerSounding() const;

  int frequencyHz() const;
  int dutyPercent() const;
  // False for a frequency outside kMinFrequencyHz to kMaxFrequencyHz or a
  // duty outside 0 to 100; nothing changes then.
  bool setFrequencyDuty(int frequencyHz, int dutyPercent);

  // Screen refreshes asked for (the SDK's pause between register writes).
  void refreshScreen();
  uint64_t screenRefreshes() const;

  // Message boxes shown on the screen, oldest first (the latest kMessageCapacity).
  struct Message {
    std::string caption;
    std::string text;
    bool operator==(const Message&) const = default;
  };
  static constexpr size_t kMessageCapacity = 256;
  void showMessage(std::string caption, std::string text);
  std::vector<Message> messages() const;

 private:
  using Clock = std::chrono::steady_clock;
  mutable std::mutex mutex_;
  bool fitted_;
  bool backlight_ = false;
  std::array<bool, kLeds> leds_{};
  Beep beep_;
  uint64_t beeps_ = 0;
  bool sounding_ = false;
  Clock::time_point beepStart_{};
  int frequencyHz_ = kDefaultFrequencyHz;
  int dutyPercent_ = kDefaultDutyPercent;
  uint64_t refreshes_ = 0;
  std::deque<Message> messages_;
};

class VARN_SIM_API GpioBank {
 public:
  static constexpr uint32_t kLines = 128;  // lines 0 to 127, banks of 32
  static constexpr size_t kLogCapacity = 4096;

  struct Change {
    uint32_t line;
    bool high;
    bool operator==(const Change&) const = default;
  };

  // False for a line outside the bank; nothing changes then.
  bool set(uint32_t line, bool high);
  // Level last driven (low at start); false outside the bank.
  bool get(uint32_t line) const;
  // Every drive of a line, oldest first (the latest kLogCapacity).
  std::vector<Change> log() const;
  void clearLog();

 private:
  mutable std::mutex mutex_;
  std::array<bool, kLines> levels_{};
  std::deque<Change> log_;
};

}  // namespace varn::sim
