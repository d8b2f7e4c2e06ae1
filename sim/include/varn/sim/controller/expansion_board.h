// The expansion board of a CE-line controller (ZB302K, ZB302 or ZB301): its
// registers in the I/O space from 0x1000 (digital I/O, input type, board ID,
// the serial lines of the DACs and the ADC), its digital inputs and outputs,
// the voltages at its analog inputs, its serial converters, and its serial
// EEPROM of 8 blocks of 256 bytes that the board SDK reads and writes.
//
// The converters are register-level models that follow their lines write by
// write, as the chips follow their pins:
// - the ADC converts the selected channel when its chip select falls, and
//   shifts the 12-bit count out MSB first on its data line (bit 0 of the ADC
//   register), one bit per falling clock edge after the board's lead-in
//   clocks; before and after them the line reads 0;
// - each DAC shifts its data line in on every rising clock edge while its chip
//   select is low, into a shift register that keeps its bits between frames,
//   and latches the code from the register's last frame-length bits when
//   chip select rises.
// A frame clocked with a pulse too many or too few therefore reads or sets a
// wrong value, as it would on the board.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "varn/sim/controller/io_space.h"
#include "varn/sim/export.h"

namespace varn::sim {

enum class BoardModel { ZB302K, ZB302, ZB301 };

struct BoardTraits {
  BoardModel model;
  std::string_view name;
  int analogInputs;
  int analogOutputs;
  bool inputTypeRegister;  // REG_AI_TYPE answers
  // The converters' range: count 0 is low volts, count 4095 low + span.
  float lowVolts;
  float spanVolts;
  int adcLeadClocks;  // clocks after chip select before the count's first bit is out
  int dacFrameBits;   // bits a DAC frame holds: the code in the middle, zeros around it
  int dacCodeShift;   // the code's position in the frame (zero bits after it)
  // Calibration records in the EEPROM's calibration block: the analog input
  // records come first (record 0 on), the analog output records from
  // firstOutputRecord, one per output.
  int inputRecords;
  int firstOutputRecord;
};
const BoardTraits& boardTraits(BoardModel model);
std::optional<BoardModel> boardModelFromName(std::string_view name);

class VARN_SIM_API BoardEeprom {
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

class VARN_SIM_API ExpansionBoard : public RegisterModel {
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
  static constexpr int kCountMax = 4095;  // 12-bit converters
  // Lines of the converter registers.
  static constexpr uint8_t kDataLine = 0x01;  // DAC data in; ADC data out (read)
  static constexpr uint8_t kChipSelect = 0x02;
  static constexpr uint8_t kClock = 0x04;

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

  // The converters' transfer: the count of volts (rounded to the nearest
  // count, held to 0 to 4095), and the volts of a count.
  int countFor(float volts) const;
  float voltsFor(int count) const;

  // ---- ADC ----
  // Channel select register (0 to 7).
  int selectedChannel() const;
  // Conversions started (chip select falls).
  uint64_t conversions() const;

  // ---- DACs: dac 0 (register 0x022) and 1 (0x020, boards with two) ----
  // The code the DAC latched last (0 before any frame) and its output volts.
  int dacCode(int dac) const;
  float dacVoltage(int dac) const;
  // Frames latched so far, and the clock pulses of the latest one.
  uint64_t dacFrames(int dac) const;
  int dacFrameClocks(int dac) const;

 private:
  struct Adc {
    uint8_t lines = kChipSelect;  // chip select idles high until written
    int channel = 0;
    int count = 0;   // of the conversion in progress
    int clocks = 0;  // falling clock edges since chip select fell
    bool converting = false;
    uint64_t conversions = 0;
  };
  struct Dac {
    uint8_t lines = kChipSelect;
    uint32_t shift = 0;  // the shift register, latest bit in bit 0
    int clocks = 0;      // rising clock edges of the frame in progress
    int code = 0;
    int frameClocks = 0;
    uint64_t frames = 0;
  };
  void adcLines(uint8_t lines);
  uint8_t adcDataOut() const;
  void dacLines(Dac& dac, uint8_t lines);
  const Dac* dacAt(int dac) const;

  const BoardTraits& traits_;
  BoardEeprom eeprom_;
  mutable std::mutex mutex_;
  uint32_t inputs_ = 0;
  uint32_t outputs_ = 0;
  uint8_t id_ = kBoardId;
  uint8_t inputType_ = 0;
  std::array<float, kMaxAnalogInputs> voltages_{};
  std::array<uint8_t, kWindow> written_{};
  Adc adc_;
  std::array<Dac, 2> dacs_{};
};

}  // namespace varn::sim
