/*
 * Simulates analog and digital expansion boards as a byte register window, taking the differences
 * between models from a traits table. It also holds a block-organized board EEPROM behind a bus
 * set-up call. The ADC and DAC are driven by bit-banged chip-select, clock and data lines written
 * to their registers: adcLines and dacLines track the line transitions, and adcDataOut feeds the
 * conversion result back one bit per clock. Test-side accessors set input voltages and digital
 * inputs, and read back DAC codes, frame counts and the last byte written to each offset. Every
 * access locks mutex_.
 */
#include "varn/sim/controller/expansion_board.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "qor_errors.h"

namespace varn::sim {
namespace {

// clang-format off
constexpr std::array<BoardTraits, 3> kBoards{{
    // model, name, analog inputs, analog outputs, input-type register, low volts, span volts,
    // ADC lead-in clocks, DAC frame bits, DAC code shift, input records, first output record
    {BoardModel::ZB302K, "ZB302K", 8, 2, true,  -10.0f, 20.0f, 2, 16, 2, 12, 12},
    {BoardModel::ZB302,  "ZB302",  8, 2, false, -10.0f, 20.0f, 3, 16, 2, 1,  2},
    {BoardModel::ZB301,  "ZB301",  8, 1, false, -5.0f,  10.0f, 3, 12, 0, 2,  2},
}};
// clang-format on

constexpr int kCountBits = 12;

bool high(uint8_t lines, uint8_t line) {
  return (lines & line) != 0;
}

constexpr int kMaxGpioLine = 127;
constexpr int kMaxDeviceCode = 127;

}  // namespace

// An unknown model falls back to the first table entry, ZB302K.
const BoardTraits& boardTraits(BoardModel model) {
  for (const auto& entry : kBoards) {
    if (entry.model == model) return entry;
  }
  return kBoards[0];
}

// Names must match exactly; any other name gives no model.
std::optional<BoardModel> boardModelFromName(std::string_view name) {
  for (const auto& entry : kBoards) {
    if (entry.name == name) return entry.model;
  }
  return std::nullopt;
}

// ---- BoardEeprom ----

void BoardEeprom::load(int block, int address, const std::vector<uint8_t>& bytes) {
  // Loading is a test-side setup that throws when the bytes overrun the block; unlike read and
  // write, it never wraps.
  if (block < 0 || block >= kBlocks || address < 0 ||
      address + static_cast<int64_t>(bytes.size()) > kBlockSize) {
    throw std::out_of_range("EEPROM bytes at block " + std::to_string(block) + " address " +
                            std::to_string(address) + " do not fit in the block");
  }
  std::lock_guard lock(mutex_);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes_[index(block, address) + i] = bytes[i];
  }
}

uint8_t BoardEeprom::byte(int block, int address) const {
  // Out-of-range addresses read as kErased instead of failing.
  if (block < 0 || block >= kBlocks || address < 0 || address >= kBlockSize) return kErased;
  std::lock_guard lock(mutex_);
  return bytes_[index(block, address)];
}

std::vector<uint8_t> BoardEeprom::block(int block) const {
  if (block < 0 || block >= kBlocks) return {};
  std::lock_guard lock(mutex_);
  const auto first = bytes_.begin() + static_cast<std::ptrdiff_t>(index(block, 0));
  return {first, first + kBlockSize};
}

int BoardEeprom::setUpBus(int clockLine, int dataLine, int deviceCode, bool pageWrite) {
  // Clock and data must be distinct lines in 0 to 127, and the device code must be in 0 to 127;
  // otherwise the bus state is left untouched.
  if (clockLine < 0 || clockLine > kMaxGpioLine || dataLine < 0 || dataLine > kMaxGpioLine ||
      clockLine == dataLine || deviceCode < 0 || deviceCode > kMaxDeviceCode) {
    return QOR_ERR_ARGUMENT;
  }
  std::lock_guard lock(mutex_);
  busReady_ = true;
  pageWrite_ = pageWrite;
  // A freshly set-up bus is write-protected, so setWriteProtected(false) must come before any
  // write can succeed.
  writeProtected_ = true;
  return QOR_OK;
}

bool BoardEeprom::busReady() const {
  std::lock_guard lock(mutex_);
  return busReady_;
}

bool BoardEeprom::pageWrite() const {
  std::lock_guard lock(mutex_);
  return pageWrite_;
}

bool BoardEeprom::writeProtected() const {
  std::lock_guard lock(mutex_);
  return writeProtected_;
}

int BoardEeprom::setWriteProtected(bool on) {
  std::lock_guard lock(mutex_);
  if (!busReady_) return QOR_ERR_NOT_STARTED;
  writeProtected_ = on;
  return QOR_OK;
}

// Called by read and write with mutex_ already held. Argument errors are reported before the
// not-started error.
int BoardEeprom::check(int block, int address, int count, const void* data) const {
  if (block < 0 || block >= kBlocks || address < 0 || address >= kBlockSize || count < 0 ||
      count > kBlockSize || data == nullptr) {
    return QOR_ERR_ARGUMENT;
  }
  return busReady_ ? QOR_OK : QOR_ERR_NOT_STARTED;
}

int BoardEeprom::read(int block, int address, int count, uint8_t* data) const {
  std::lock_guard lock(mutex_);
  if (int code = check(block, address, count, data); code != QOR_OK) return code;
  for (int i = 0; i < count; ++i) {
    // Addresses wrap within the block: address kBlockSize - 1 with count 2 reads the last byte,
    // then byte 0.
    data[i] = bytes_[index(block, (address + i) % kBlockSize)];
  }
  return QOR_OK;
}

int BoardEeprom::write(int block, int address, int count, const uint8_t* data) {
  std::lock_guard lock(mutex_);
  if (int code = check(block, address, count, data); code != QOR_OK) return code;
  if (writeProtected_) return QOR_ERR_DEVICE;
  for (int i = 0; i < count; ++i) {
    bytes_[index(block, (address + i) % kBlockSize)] = data[i];
  }
  // writes_ counts successful write calls, not bytes.
  ++writes_;
  return QOR_OK;
}

uint64_t BoardEeprom::writeCount() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

// ---- ExpansionBoard ----

ExpansionBoard::ExpansionBoard(BoardModel model) : traits_(boardTraits(model)) {}

uint8_t ExpansionBoard::read(uint32_t offset) {
  std::lock_guard lock(mutex_);
  switch (offset) {
    case kRegDio:
      // Inputs inverted in the low nibble; the unused data lines float high.
      return static_cast<uint8_t>(0xF0u | (~inputs_ & 0x0Fu));
    // Only boards with an input-type register, which in the table is ZB302K, read it back; the
    // others read idle.
    case kRegAiType:
      return traits_.inputTypeRegister ? inputType_ : IoSpace::kIdleByte;
    case kRegAdc:
      return adcDataOut();
    case kRegBoardId:
      return id_;
    default:
      return IoSpace::kIdleByte;
  }
}

void ExpansionBoard::write(uint32_t offset, uint8_t value) {
  std::lock_guard lock(mutex_);
  // Every byte inside the window is recorded for lastWritten, even at offsets that have no
  // register.
  if (offset < written_.size()) written_[offset] = value;
  switch (offset) {
    case kRegDio:
      outputs_ = value & 0x0Fu;
      break;
    case kRegAdcChannel:
      adc_.channel = value & (kMaxAnalogInputs - 1);
      break;
    case kRegAdc:
      adcLines(value);
      break;
    case kRegDac0:
      dacLines(dacs_[0], value);
      break;
    case kRegDac1:
      // Single-output boards such as ZB301 ignore writes to the second DAC.
      if (traits_.analogOutputs > 1) dacLines(dacs_[1], value);
      break;
    default:
      break;
  }
}

// A falling chip select samples the selected channel; each falling clock
// edge while it is low moves the data line on by one bit.
void ExpansionBoard::adcLines(uint8_t lines) {
  const uint8_t before = adc_.lines;
  adc_.lines = lines;
  // The voltage is sampled at the falling chip select, so changing it mid-frame does not alter the
  // bits being shifted out.
  if (high(before, kChipSelect) && !high(lines, kChipSelect)) {
    adc_.count = countFor(voltages_[static_cast<size_t>(adc_.channel)]);
    adc_.clocks = 0;
    adc_.converting = true;
    ++adc_.conversions;
    return;
  }
  if (high(lines, kChipSelect)) {
    adc_.converting = false;
    return;
  }
  // Only falling clock edges with chip select held low advance the bit position.
  if (high(before, kClock) && !high(lines, kClock)) ++adc_.clocks;
}

uint8_t ExpansionBoard::adcDataOut() const {
  if (!adc_.converting) return 0;  // the data line idles low
  // The count goes out MSB first after adcLeadClocks clocks. On ZB302, with 3 lead clocks, clock 3
  // shows bit 11 and clock 14 shows bit 0; later clocks read 0.
  const int bit = adc_.clocks - traits_.adcLeadClocks;
  if (bit < 0 || bit >= kCountBits) return 0;
  return static_cast<uint8_t>((adc_.count >> (kCountBits - 1 - bit)) & 1);
}

// A rising clock edge while chip select is low shifts the data line in; a
// rising chip select latches the code from the frame's bits in the register.
void ExpansionBoard::dacLines(Dac& dac, uint8_t lines) {
  const uint8_t before = dac.lines;
  dac.lines = lines;
  // Data is shifted in only on a rising clock edge with chip select low both before and after this
  // write.
  if (!high(before, kChipSelect) && !high(lines, kChipSelect) && !high(before, kClock) &&
      high(lines, kClock)) {
    dac.shift = (dac.shift << 1) | (lines & kDataLine);
    ++dac.clocks;
  }
  if (high(before, kChipSelect) && !high(lines, kChipSelect)) dac.clocks = 0;
  if (!high(before, kChipSelect) && high(lines, kChipSelect)) {
    // The code is the frame's bits above dacCodeShift, masked to kCountMax. On ZB301 the shift is
    // 0, so the last bits clocked in form the code.
    dac.code = static_cast<int>((dac.shift >> traits_.dacCodeShift) & kCountMax);
    // frameClocks keeps the clock count of the last complete frame, so it can be checked against
    // the model's DAC frame bits.
    dac.frameClocks = dac.clocks;
    ++dac.frames;
  }
}

const ExpansionBoard::Dac* ExpansionBoard::dacAt(int dac) const {
  if (dac < 0 || dac >= traits_.analogOutputs) return nullptr;
  return &dacs_[static_cast<size_t>(dac)];
}

int ExpansionBoard::countFor(float volts) const {
  // Maps lowVolts to 0 and lowVolts + spanVolts to kCountMax. On ZB302 (-10 V low, 20 V span), 0 V
  // gives kCountMax / 2, rounded.
  const double scaled = (static_cast<double>(volts) - traits_.lowVolts) * kCountMax /
                        static_cast<double>(traits_.spanVolts);
  if (!(scaled > 0.0)) return 0;  // NaN too
  // Values above full scale hold at kCountMax.
  return static_cast<int>(std::lround(std::min(scaled, static_cast<double>(kCountMax))));
}

float ExpansionBoard::voltsFor(int count) const {
  // The inverse of countFor, with out-of-range codes first held to the range 0 to kCountMax.
  const int held = std::clamp(count, 0, kCountMax);
  return static_cast<float>(traits_.lowVolts + static_cast<double>(held) *
                                                   static_cast<double>(traits_.spanVolts) /
                                                   kCountMax);
}

int ExpansionBoard::selectedChannel() const {
  std::lock_guard lock(mutex_);
  return adc_.channel;
}

uint64_t ExpansionBoard::conversions() const {
  std::lock_guard lock(mutex_);
  return adc_.conversions;
}

int ExpansionBoard::dacCode(int dac) const {
  std::lock_guard lock(mutex_);
  const Dac* found = dacAt(dac);
  return found != nullptr ? found->code : 0;
}

float ExpansionBoard::dacVoltage(int dac) const {
  // voltsFor uses only the fixed traits, so it can run after dacCode has released the lock.
  return voltsFor(dacCode(dac));
}

uint64_t ExpansionBoard::dacFrames(int dac) const {
  std::lock_guard lock(mutex_);
  const Dac* found = dacAt(dac);
  return found != nullptr ? found->frames : 0;
}

int ExpansionBoard::dacFrameClocks(int dac) const {
  std::lock_guard lock(mutex_);
  const Dac* found = dacAt(dac);
  return found != nullptr ? found->frameClocks : 0;
}

uint32_t ExpansionBoard::inputs() const {
  std::lock_guard lock(mutex_);
  return inputs_;
}

void ExpansionBoard::setInputs(uint32_t inputs) {
  std::lock_guard lock(mutex_);
  // Bits at or above kDigitalInputs are dropped.
  inputs_ = inputs & ((1u << kDigitalInputs) - 1u);
}

uint32_t ExpansionBoard::outputs() const {
  std::lock_guard lock(mutex_);
  return outputs_;
}

uint8_t ExpansionBoard::id() const {
  std::lock_guard lock(mutex_);
  return id_;
}

void ExpansionBoard::setId(uint8_t id) {
  std::lock_guard lock(mutex_);
  id_ = id;
}

uint8_t ExpansionBoard::inputType() const {
  std::lock_guard lock(mutex_);
  return inputType_;
}

void ExpansionBoard::setInputType(uint8_t type) {
  std::lock_guard lock(mutex_);
  inputType_ = type;
}

float ExpansionBoard::inputVoltage(int channel) const {
  // Out-of-range channels read 0 V here and are ignored by setInputVoltage.
  if (channel < 0 || channel >= kMaxAnalogInputs) return 0.0f;
  std::lock_guard lock(mutex_);
  return voltages_[static_cast<size_t>(channel)];
}

void ExpansionBoard::setInputVoltage(int channel, float volts) {
  if (channel < 0 || channel >= kMaxAnalogInputs) return;
  std::lock_guard lock(mutex_);
  voltages_[static_cast<size_t>(channel)] = volts;
}

uint8_t ExpansionBoard::lastWritten(uint32_t offset) const {
  // Offsets outside the window read 0.
  if (offset >= kWindow) return 0;
  std::lock_guard lock(mutex_);
  return written_[offset];
}

}  // namespace varn::sim
