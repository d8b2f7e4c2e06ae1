/*
 * Simulates a digital I/O register block that is read and written one byte at a time at even
 * offsets. The 16-bit outputs and configuration words are split into low and high bytes. The
 * inputs are kept as logical signals and read back inverted. write counts output and configuration
 * byte writes, while the direct setters change the state without counting. Every method takes the
 * same mutex, so bus accesses and test-side setters may come from different threads.
 */
#include "varn/sim/controller/universal_dio_model.h"

namespace varn::sim {
namespace {

constexpr uint32_t kRegOutputsLow = 0;
constexpr uint32_t kRegOutputsHighInputsLow = 2;  // write: outputs 8-15; read: raw inputs 0-7
constexpr uint32_t kRegInputsHigh = 4;
constexpr uint32_t kRegReadBackLow = 6;
constexpr uint32_t kRegReadBackHigh = 8;
constexpr uint32_t kRegConfigLow = 10;
constexpr uint32_t kRegConfigHigh = 12;
constexpr uint32_t kRegFirmware = 14;
// Read from any offset the switch does not name, including the write-only offset 0 and odd
// offsets.
constexpr uint8_t kIdleByte = 0xFF;

uint8_t low(uint16_t word) {
  return static_cast<uint8_t>(word & 0xFF);
}
uint8_t high(uint16_t word) {
  return static_cast<uint8_t>(word >> 8);
}
void setLow(uint16_t& word, uint8_t value) {
  word = static_cast<uint16_t>((word & 0xFF00) | value);
}
void setHigh(uint16_t& word, uint8_t value) {
  // The shift promotes value to int, and the cast trims the result back to 16 bits.
  word = static_cast<uint16_t>((word & 0x00FF) | value << 8);
}

}  // namespace

uint8_t UniversalDioModel::read(uint32_t offset) {
  std::lock_guard lock(mutex_);
  // Inputs read as the inverse of signals_. For example, signals 0x0001 gives raw 0xFFFE, so
  // offset 2 reads 0xFE and offset 4 reads 0xFF.
  const auto rawInputs = static_cast<uint16_t>(~signals_);
  switch (offset) {
    // Offset 2 is shared: a read returns the low input byte, while a write sets the high output
    // byte.
    case kRegOutputsHighInputsLow:
      return low(rawInputs);
    case kRegInputsHigh:
      return high(rawInputs);
    case kRegReadBackLow:
      return low(outputs_);
    case kRegReadBackHigh:
      return high(outputs_);
    case kRegConfigLow:
      return low(config_);
    case kRegConfigHigh:
      return high(config_);
    case kRegFirmware:
      return firmware_;
    default:
      return kIdleByte;
  }
}

void UniversalDioModel::write(uint32_t offset, uint8_t value) {
  std::lock_guard lock(mutex_);
  switch (offset) {
    case kRegOutputsLow:
      setLow(outputs_, value);
      // The counters count byte writes, so a full 16-bit output update counts two.
      ++outputWrites_;
      break;
    case kRegOutputsHighInputsLow:
      setHigh(outputs_, value);
      ++outputWrites_;
      break;
    case kRegConfigLow:
      setLow(config_, value);
      ++configWrites_;
      break;
    case kRegConfigHigh:
      setHigh(config_, value);
      ++configWrites_;
      break;
    // Writes to input, read-back or firmware offsets are dropped and leave the counters unchanged.
    default:
      break;
  }
}

uint16_t UniversalDioModel::signals() const {
  std::lock_guard lock(mutex_);
  return signals_;
}

// Stores logical signals; read() applies the inversion.
void UniversalDioModel::setSignals(uint16_t signals) {
  std::lock_guard lock(mutex_);
  signals_ = signals;
}

uint16_t UniversalDioModel::outputs() const {
  std::lock_guard lock(mutex_);
  return outputs_;
}

// Does not bump outputWrites_, unlike a bus write.
void UniversalDioModel::setOutputs(uint16_t outputs) {
  std::lock_guard lock(mutex_);
  outputs_ = outputs;
}

uint16_t UniversalDioModel::config() const {
  std::lock_guard lock(mutex_);
  return config_;
}

void UniversalDioModel::setConfig(uint16_t config) {
  std::lock_guard lock(mutex_);
  config_ = config;
}

uint8_t UniversalDioModel::firmware() const {
  std::lock_guard lock(mutex_);
  return firmware_;
}

void UniversalDioModel::setFirmware(uint8_t version) {
  std::lock_guard lock(mutex_);
  firmware_ = version;
}

uint64_t UniversalDioModel::outputWrites() const {
  std::lock_guard lock(mutex_);
  return outputWrites_;
}

uint64_t UniversalDioModel::configWrites() const {
  std::lock_guard lock(mutex_);
  return configWrites_;
}

}  // namespace varn::sim
