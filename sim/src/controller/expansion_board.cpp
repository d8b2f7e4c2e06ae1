#include "varn/sim/controller/expansion_board.h"

#include <stdexcept>
#include <string>

#include "qor_errors.h"

namespace varn::sim {
namespace {

constexpr std::array<BoardTraits, 3> kBoards{{
    {BoardModel::ZB302K, "ZB302K", 8, 2, true},
    {BoardModel::ZB302, "ZB302", 8, 2, false},
    {BoardModel::ZB301, "ZB301", 8, 1, false},
}};

constexpr int kMaxGpioLine = 127;
constexpr int kMaxDeviceCode = 127;

}  // namespace

const BoardTraits& boardTraits(BoardModel model) {
  for (const auto& entry : kBoards) {
    if (entry.model == model) return entry;
  }
  return kBoards[0];
}

std::optional<BoardModel> boardModelFromName(std::string_view name) {
  for (const auto& entry : kBoards) {
    if (entry.name == name) return entry.model;
  }
  return std::nullopt;
}

// ---- BoardEeprom ----

void BoardEeprom::load(int block, int address, const std::vector<uint8_t>& bytes) {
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
  if (clockLine < 0 || clockLine > kMaxGpioLine || dataLine < 0 || dataLine > kMaxGpioLine ||
      clockLine == dataLine || deviceCode < 0 || deviceCode > kMaxDeviceCode) {
    return QOR_ERR_ARGUMENT;
  }
  std::lock_guard lock(mutex_);
  busReady_ = true;
  pageWrite_ = pageWrite;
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
    case kRegAiType:
      return traits_.inputTypeRegister ? inputType_ : IoSpace::kIdleByte;
    case kRegAdc:
      return 0x00;  // ADC data out idles low
    case kRegBoardId:
      return id_;
    default:
      return IoSpace::kIdleByte;
  }
}

void ExpansionBoard::write(uint32_t offset, uint8_t value) {
  std::lock_guard lock(mutex_);
  if (offset < written_.size()) written_[offset] = value;
  if (offset == kRegDio) outputs_ = value & 0x0Fu;
}

uint32_t ExpansionBoard::inputs() const {
  std::lock_guard lock(mutex_);
  return inputs_;
}

void ExpansionBoard::setInputs(uint32_t inputs) {
  std::lock_guard lock(mutex_);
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
  if (offset >= kWindow) return 0;
  std::lock_guard lock(mutex_);
  return written_[offset];
}

}  // namespace varn::sim
