// The K650 PWM module behind its libraries.
#include "varn/sim/controller/library_modules.h"

#include "library_request.h"
#include "qor_errors.h"

namespace varn::sim {

using namespace library_request;

// Passes the module name "K650" to LibraryModule.
PwmSlotModule::PwmSlotModule() : LibraryModule("K650") {}

// Any nonzero code from beginLocked is returned before the channel is checked. The lambda edits a
// copy, which is stored only if the lambda returns true, so a rejected argument yields
// QOR_ERR_ARGUMENT and leaves the channel untouched.
int PwmSlotModule::withChannel(const std::string& text, int channel, auto change) {
  std::lock_guard lock(mutex_);
  if (int code = beginLocked(text); code != QOR_OK) return code;
  if (!inRange(channel, channels_)) return QOR_ERR_CHANNEL_RANGE;
  Channel updated = channels_[static_cast<size_t>(channel)];
  if (!change(updated)) return QOR_ERR_ARGUMENT;
  channels_[static_cast<size_t>(channel)] = updated;
  return QOR_OK;
}

int PwmSlotModule::init() {
  std::lock_guard lock(mutex_);
  const int code = initLocked(request("Init"));
  // Only a successful init stops the channels; their other settings are kept.
  if (code == QOR_OK) {
    for (Channel& channel : channels_) channel.running = false;
  }
  return code;
}

int PwmSlotModule::getDI(uint32_t& inputs, uint32_t& running) {
  std::lock_guard lock(mutex_);
  if (int code = beginLocked(request("GetDI")); code != QOR_OK) return code;
  inputs = inputs_;
  running = 0;
  for (size_t i = 0; i < channels_.size(); ++i) {
    // Bit i of running is set when channel i is running.
    if (channels_[i].running) running |= uint32_t{1} << i;
  }
  return QOR_OK;
}

int PwmSlotModule::setDutyDeci(int channel, uint32_t frequencyHz, uint32_t dutyDeci) {
  return withChannel(request("SetPWMDuty_Deci", channel, frequencyHz, dutyDeci), channel,
                     [&](Channel& c) {
                       if (frequencyHz < 1 || frequencyHz > kMaxFrequencyHz) return false;
                       if (dutyDeci > kMaxDutyDeci) return false;
                       // The period is counted in microseconds, so 1 kHz gives 1000.
                       const uint32_t period = 1'000'000u / frequencyHz;
                       c.frequencyHz = frequencyHz;
                       c.dutyDeci = dutyDeci;
                       // The 64-bit product avoids overflow. At 1 kHz with dutyDeci 250 this gives
                       // 250 high and 750 low.
                       c.highCount = static_cast<uint32_t>(uint64_t{period} * dutyDeci / 1000u);
                       c.lowCount = period - c.highCount;
                       return true;
                     });
}

int PwmSlotModule::setDutyCount(int channel, uint32_t highCount, uint32_t lowCount) {
  return withChannel(request("SetPWMDutyCount", channel, highCount, lowCount), channel,
                     [&](Channel& c) {
                       // The 64-bit sum cannot wrap, and a zero period is rejected before the
                       // divisions. For example, 300 high and 700 low give 1000 Hz and dutyDeci
                       // 300.
                       const uint64_t period = uint64_t{highCount} + lowCount;
                       if (period == 0) return false;
                       c.highCount = highCount;
                       c.lowCount = lowCount;
                       c.frequencyHz = static_cast<uint32_t>(1'000'000u / period);
                       c.dutyDeci = static_cast<uint32_t>(uint64_t{highCount} * 1000u / period);
                       return true;
                     });
}

int PwmSlotModule::setCountMode(int channel, uint8_t mode) {
  return withChannel(request("SetPWMCountMode", channel, static_cast<int>(mode)), channel,
                     [&](Channel& c) {
                       // Only modes 0 and 1 are accepted.
                       if (mode > 1) return false;
                       c.countMode = mode;
                       return true;
                     });
}

int PwmSlotModule::setBurstCount(int channel, uint32_t periods) {
  return withChannel(request("SetBurstCount", channel, periods), channel, [&](Channel& c) {
    // A burst of zero periods is rejected.
    if (periods == 0) return false;
    c.burstCount = periods;
    return true;
  });
}

int PwmSlotModule::start(int channel) {
  return withChannel(request("PWM_Start", channel), channel, [](Channel& c) {
    c.running = true;
    return true;
  });
}

int PwmSlotModule::stop(int channel) {
  return withChannel(request("PWM_Stop", channel), channel, [](Channel& c) {
    c.running = false;
    return true;
  });
}

int PwmSlotModule::setSync(int channel, uint32_t enable) {
  return withChannel(request("SetSyncChannel", channel, enable), channel, [&](Channel& c) {
    c.sync = enable != 0;
    return true;
  });
}

int PwmSlotModule::syncStart() {
  std::lock_guard lock(mutex_);
  if (int code = beginLocked(request("Sync_Start")); code != QOR_OK) return code;
  for (Channel& channel : channels_) {
    // Only channels flagged through setSync start; all other channels keep their state.
    if (channel.sync) channel.running = true;
  }
  return QOR_OK;
}

int PwmSlotModule::syncStop() {
  std::lock_guard lock(mutex_);
  if (int code = beginLocked(request("Sync_Stop")); code != QOR_OK) return code;
  for (Channel& channel : channels_) {
    if (channel.sync) channel.running = false;
  }
  return QOR_OK;
}

int PwmSlotModule::setHardwareTrigger(int channel, uint32_t enable) {
  return withChannel(request("SetHardwareTrigChannel", channel, enable), channel, [&](Channel& c) {
    c.hardwareTrigger = enable != 0;
    return true;
  });
}

void PwmSlotModule::setInputs(uint32_t inputs) {
  std::lock_guard lock(mutex_);
  // Keeps only the low kInputs bits.
  inputs_ = inputs & ((uint32_t{1} << kInputs) - 1u);
}

PwmSlotModule::Channel PwmSlotModule::channel(int channel) const {
  std::lock_guard lock(mutex_);
  // An out-of-range channel returns a default Channel rather than an error.
  return inRange(channel, channels_) ? channels_[static_cast<size_t>(channel)] : Channel{};
}

}  // namespace varn::sim
