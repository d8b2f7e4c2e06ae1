// The K610, K620 and K620F analog input modules behind their libraries.
#include "varn/sim/controller/library_modules.h"

#include <array>
#include <stdexcept>

#include "library_request.h"
#include "qor_errors.h"

namespace varn::sim {

using namespace library_request;

namespace {

// Pairs each analog input family with the name its LibraryModule is built with.
struct FamilyName {
  AnalogInputFamily family;
  const char* name;
};
constexpr std::array<FamilyName, 3> kFamilyNames{{
    {AnalogInputFamily::K610, "K610"},
    {AnalogInputFamily::K620, "K620"},
    {AnalogInputFamily::K620F, "K620F"},
}};

// A linear search of the three entries; a family value not in the table falls back to "K610".
std::string familyName(AnalogInputFamily family) {
  for (const auto& entry : kFamilyNames) {
    if (entry.family == family) return entry.name;
  }
  return "K610";
}

}  // namespace

AnalogInputSlotModule::AnalogInputSlotModule(AnalogInputFamily family, int channels)
    : LibraryModule(familyName(family)), family_(family) {
  // A channel count outside 1 to kMaxChannels throws before any state is built; each channel then
  // starts at 0.0 and with last type -1, which stands for no successful read yet.
  if (channels < 1 || channels > kMaxChannels) {
    throw std::invalid_argument("analog input slot module: channels must be 1 to 16");
  }
  values_.assign(static_cast<size_t>(channels), 0.0f);
  lastTypes_.assign(static_cast<size_t>(channels), -1);
}

int AnalogInputSlotModule::init() {
  std::lock_guard lock(mutex_);
  return initLocked(request("Init"));
}

int AnalogInputSlotModule::read(int channel, int typeCode, float& value) {
  std::lock_guard lock(mutex_);
  // A code from beginLocked wins over the channel and type checks; value is written only when all
  // three pass, and is left untouched on any failure.
  if (int code = beginLocked(request("ReadAI", channel, typeCode)); code != QOR_OK) return code;
  if (!inRange(channel, values_)) return QOR_ERR_CHANNEL_RANGE;
  if (typeCode < 0 || typeCode > kTypeCodeMax) return QOR_ERR_ARGUMENT;
  // Only a successful read records its type code, and lastTypeCode reports it afterwards.
  lastTypes_[static_cast<size_t>(channel)] = typeCode;
  value = values_[static_cast<size_t>(channel)];
  return QOR_OK;
}

void AnalogInputSlotModule::setValue(int channel, float value) {
  std::lock_guard lock(mutex_);
  // A channel out of range is ignored without error.
  if (inRange(channel, values_)) values_[static_cast<size_t>(channel)] = value;
}

float AnalogInputSlotModule::value(int channel) const {
  std::lock_guard lock(mutex_);
  return inRange(channel, values_) ? values_[static_cast<size_t>(channel)] : 0.0f;
}

int AnalogInputSlotModule::lastTypeCode(int channel) const {
  std::lock_guard lock(mutex_);
  // Gives -1 both for a channel out of range and for one never read successfully.
  return inRange(channel, lastTypes_) ? lastTypes_[static_cast<size_t>(channel)] : -1;
}

}  // namespace varn::sim
