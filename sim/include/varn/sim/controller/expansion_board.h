// The expansion board of a CE-line controller (ZB302K, ZB302 or ZB301): its
// registers in the I/O space from 0x1000 (digital I/O, input type, board ID,
// the serial lines of the DACs and the ADC), its digital inputs and outputs,
// the voltages at its analog inputs, and its serial EEPROM of 8 blocks of 256
// bytes that the board SDK reads and writes.
//
// The ADC and DAC lines are plain latches here: the board keeps the latest
// byte written to each register and every access is in the I/O space's log,
// from which a converter model decodes the bit-banged frames.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "varn/sim/controller/io_space.h"

namespace varn::sim {

enum class BoardModel { ZB302K, ZB302, ZB301 };

struct BoardTraits {
  BoardModel model;
  std::string_view name;
  int analogInputs;
  int analogOutputs;
  bool inputTypeRegister;  // REG_AI_TYPE answers
};
const BoardTraits& boardTraits(BoardModel model);
std::optional<BoardModel> boardModelFromName(std::string_view name);

class BoardEeprom {
 public:
  static constexpr int kBlocks = 8;
  static constexpr int kBlockSize = 256;
  static constexpr uint8_t kErased = 0xFF;

  BoardEeprom() { bytes_.fill(kErased); }

  // Test side: contents, regardless of the write protection. Bytes that do
  // not fit in the block are an error (std::out_of_range), nothing wraps.
  void load(int block, int address, const std::vector<uint8_t>& bytes);
  uint8_t byte(int block, int address) const;
  std::vector<uint8_t> block(int block) const;

  // Board SDK side; each returns QOR_OK or a qor_errors.h code.
  // Sets up the bus (GPIO lines 0 to 127, device code 0 to 127) and
  // write-protects the part.
  int setUpBus(int clockLine, int dataLine, int deviceCode, bool pageWrite);
  bool busReady() const;
  bool pageWrite() const;
  bool writeProtected() const;
  // Needs the bus (QOR_ERR_NOT_STARTED otherwise).
  int setWriteProtected(bool on);
  // count bytes from address of block, wrapping within the block: block 0 to
  // 7, address 0 to 255, count 0 to 256, data not null (QOR_ERR_ARGUMENT);
  // QOR_ERR_NOT_STARTED before setUpBus; writes QOR_ERR_DEVICE while
  // write-protected, storing nothing.
  int read(int block, int address, int count, uint8_t* data) const;
  int write(int block, int address, int count, const uint8_t* data);
  // Write operations stored so far.
  uint64_t writeCount() const;

 private:
  int check(int block, int address, int count, const void* data) const;
  size_t index(int block, int address) const {
    return static_cast<size_t>(block) * kBlockSize + static_cast<size_t>(address);
  }
  mutable std::mutex mutex_;
  std::array<uint8_t, kBlocks * kBlockSize> bytes_{};
  bool busReady_ = false;
  bool pageWrite_ = false;
  bool writeProtected_ = true;
  uint64_t writes_ = 0;
};

class ExpansionBoard : public RegisterModel {
 public:
  static constexpr uint32_t kBase = 0x1000;  // I/O offset of the board's window
  static constexpr uint32_t kWindow = 0x200;
  // Register offsets from kBase.
  static constexpr uint32_t kRegDio = 0x000;
  static constexpr uint32_t kRegAiType = 0x004;
  static constexpr uint32_t kRegDac1 = 0x020;
  static constexpr uint32_t kRegDac0 = 0x022;
  static constexpr uint32_t kRegAdc = 0x024;
  static constexpr uint32_t kRegAdcChannel = 0x026;
  static constexpr uint32_t kRegBoardId = 0x102;
  static constexpr int kDigitalInputs = 4;
  static constexpr int kDigitalOutputs = 4;
  static constexpr int kMaxAnalogInputs = 8;
  static constexpr uint8_t kBoardId = 9;

  explicit ExpansionBoard(BoardModel model);

  uint8_t read(uint32_t offset) override;
  void write(uint32_t offset, uint8_t value) override;

  const BoardTraits& traits() const { return traits_; }
  BoardEeprom& eeprom() { return eeprom_; }

  // Digital inputs, bit n = input n (the register reads them inverted).
  uint32_t inputs() const;
  void setInputs(uint32_t inputs);
  // Outputs as last written to the DIO register, bit n = output n.
  uint32_t outputs() const;
  uint8_t id() const;
  void setId(uint8_t id);
  uint8_t inputType() const;
  void setInputType(uint8_t type);
  // Volts at analog input channel 0 to 7 (others: ignored, 0).
  float inputVoltage(int channel) const;
  void setInputVoltage(int channel, float volts);
  // Latest byte written to a register (offset from kBase), 0 before any.
  uint8_t lastWritten(uint32_t offset) const;

 private:
  const BoardTraits& traits_;
  BoardEeprom eeprom_;
  mutable std::mutex mutex_;
  uint32_t inputs_ = 0;
  uint32_t outputs_ = 0;
  uint8_t id_ = kBoardId;
  uint8_t inputType_ = 0;
  std::array<float, kMaxAnalogInputs> voltages_{};
  std::array<uint8_t, kWindow> written_{};
};

}  // namespace varn::sim
