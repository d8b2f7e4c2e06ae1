// The K670 QLINK station module behind its library.
#include "varn/sim/controller/library_modules.h"

#include <stdexcept>

#include "library_request.h"
#include "qor_errors.h"

namespace varn::sim {

using namespace library_request;

namespace {
bool validPart(int part) {
  return part >= 0 && part <= QlinkSlotModule::kMaxAddressPart;
}
}  // namespace

// Passes the module name "K670" to LibraryModule.
QlinkSlotModule::QlinkSlotModule() : LibraryModule("K670") {}

int QlinkSlotModule::init() {
  std::lock_guard lock(mutex_);
  return initLocked(request("Init"));
}

int QlinkSlotModule::readBit(int part1, int part2, int bit) {
  std::lock_guard lock(mutex_);
  // Returns the bit value rather than an error code. A failed begin, a bad bit or an unknown
  // station all read as 0.
  if (beginLocked(request("ReadDIBit", part1, part2, bit)) != QOR_OK) return 0;
  if (bit < 0 || bit >= kBits) return 0;
  const auto station = stations_.find({part1, part2});
  if (station == stations_.end()) return 0;
  return (station->second.inputs >> bit) & 1;
}

int QlinkSlotModule::writeBit(int part1, int part2, int bit, int value) {
  std::lock_guard lock(mutex_);
  if (int code = beginLocked(request("WriteDOBit", part1, part2, bit, value)); code != QOR_OK) {
    return code;
  }
  // Arguments are checked only after beginLocked has succeeded.
  if (!validPart(part1) || !validPart(part2) || bit < 0 || bit >= kBits) return QOR_ERR_ARGUMENT;
  const auto station = stations_.find({part1, part2});
  // An unknown station is reported as a timeout, as a silent station would be.
  if (station == stations_.end()) return QOR_ERR_TIMEOUT;
  // For example, bit 3 gives mask 0x0008.
  const auto mask = static_cast<uint16_t>(1u << bit);
  station->second.outputs = static_cast<uint16_t>(value != 0 ? (station->second.outputs | mask)
                                                             : (station->second.outputs & ~mask));
  return QOR_OK;
}

void QlinkSlotModule::addStation(int part1, int part2, uint16_t inputs) {
  if (!validPart(part1) || !validPart(part2)) {
    throw std::invalid_argument("QLINK station address parts must be 0 to 255");
  }
  std::lock_guard lock(mutex_);
  // Adding an existing station replaces its inputs and clears its outputs.
  stations_[{part1, part2}] = Station{inputs, 0};
}

bool QlinkSlotModule::hasStation(int part1, int part2) const {
  std::lock_guard lock(mutex_);
  return stations_.count({part1, part2}) != 0;
}

void QlinkSlotModule::setStationInputs(int part1, int part2, uint16_t inputs) {
  std::lock_guard lock(mutex_);
  const auto station = stations_.find({part1, part2});
  // An unknown station is silently ignored.
  if (station != stations_.end()) station->second.inputs = inputs;
}

uint16_t QlinkSlotModule::stationOutputs(int part1, int part2) const {
  std::lock_guard lock(mutex_);
  const auto station = stations_.find({part1, part2});
  // An unknown station reads as 0.
  return station == stations_.end() ? 0 : station->second.outputs;
}

}  // namespace varn::sim
