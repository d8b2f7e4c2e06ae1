// The K630 analog output module behind its library.
#include "varn/sim/controller/library_modules.h"

#include "library_request.h"
#include "qor_errors.h"

namespace varn::sim {

using namespace library_request;

AnalogOutputSlotModule::AnalogOutputSlotModule() : LibraryModule("K630") {}

int AnalogOutputSlotModule::init() {
  std::lock_guard lock(mutex_);
  return initLocked(request("Initial"));
}

// Shared by voltageOut and currentOut: name is the request passed to beginLocked, and [low, high]
// is inclusive. Checks run as library state, then channel, then range, and mode and value are
// stored together only when all pass, so a failure leaves the stored output unchanged.
int AnalogOutputSlotModule::drive(const char* name, int channel, Mode mode, float value, float low,
                                  float high) {
  std::lock_guard lock(mutex_);
  if (int code = beginLocked(request(name, channel, value)); code != QOR_OK) return code;
  if (!inRange(channel, outputs_)) return QOR_ERR_CHANNEL_RANGE;
  if (!(value >= low && value <= high)) return QOR_ERR_ARGUMENT;  // NaN fails too
  outputs_[static_cast<size_t>(channel)] = {mode, value};
  return QOR_OK;
}

int AnalogOutputSlotModule::voltageOut(int channel, float volts) {
  return drive("VoltageOut", channel, Mode::Voltage, volts, kMinVolts, kMaxVolts);
}

int AnalogOutputSlotModule::currentOut(int channel, float milliamps) {
  return drive("CurrentOut", channel, Mode::Current, milliamps, kMinMilliamps, kMaxMilliamps);
}

AnalogOutputSlotModule::Output AnalogOutputSlotModule::output(int channel) const {
  std::lock_guard lock(mutex_);
  // A channel out of range gives a default-constructed Output rather than an error.
  return inRange(channel, outputs_) ? outputs_[static_cast<size_t>(channel)] : Output{};
}

}  // namespace varn::sim
