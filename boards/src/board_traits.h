// What differs between the three expansion boards, as one table of per-board
// data. Each library is built from the same sources with one of these traits
// objects (this_board.h); the code branches on them with `if constexpr`.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace varn::boards {

// One calibration record of the board EEPROM: where its two fields lie in the
// calibration block, which calibration entry they load, and the Init result
// bit each sets when it is invalid.
struct CalibrationRecord {
  int set;      // inputs: calibration set (ZB302K input type, ZB301 input mode); outputs: 0
  int channel;  // inputs: channel (ZB302K; the others share one entry); outputs: the channel
  int gainAt;   // byte address of the gain field in the calibration block
  int offsetAt;
  int gainFlag;
  int offsetFlag;
};

// How a board picks the input calibration set of a read.
enum class InputSets {
  ByInputType,  // set 1 when the input-type register read 1 at Init, else set 0; per channel
  Single,       // one record for every channel
  ByInputMode,  // the caller's input mode 0 or 1; one record per mode for every channel
};

// How the DAC code is computed from a voltage.
enum class DacArithmetic {
  LiftedDouble,  // ZB302K: +0.003 V, the difference in double, the quotient in single precision
  Single,        // difference and quotient in single precision
};

struct BoardTraits {
  // Start-up.
  int idFlag;                    // Init result bit for a board ID other than 9
  int eepromPageWrite;           // last argument of ZEE_Init
  bool readsInputType;           // the input-type register is read at Init
  bool idlesClockHigh;           // ADC clock idles high, set before the calibration is read
  bool clearsOutputs;            // Init switches the digital outputs off
  int initialSettleDelay;        // before the first Init
  int maxSettleDelay;            // SetDelay accepts 0 to this
  float defaultGain;             // replaces an invalid gain, volts per count
  float defaultOffset;           // replaces an invalid offset, volts
  bool zeroOutputGainIsMissing;  // an output gain field converting to 0 reads as missing
  bool eepromTestWrites;         // Test_EEPROM writes a pattern over the EEPROM first

  // Calibration records, in the order Init reads them.
  std::span<const CalibrationRecord> inputRecords;
  std::span<const CalibrationRecord> outputRecords;
  InputSets inputSets;

  // Analog input: the ADC frame and the conversion to volts.
  bool settlesInLeadWait;  // the settling wait is the lead-in wait of the frame (ZB302K)
  int settledLeadWait;     // lead-in wait on a channel change when settlesInLeadWait
  int leadWait;            // lead-in wait after chip select
  int gapWait;             // wait after the first two clock pulses
  int pulsesAfterGap;      // further lead-in pulses after that wait
  int bitWait;             // wait after each clock edge of a data bit (0: none)
  float clampVolts;        // results are clamped to +-clampVolts (0: not clamped)

  // Analog output: the DAC frame.
  int analogOutputs;
  DacArithmetic dacArithmetic;
  int dacLeadZeros;   // zero bits clocked before the 12 code bits
  int dacTrailZeros;  // and after them
  int latchGpioLine;  // GPIO line driven high after each frame (-1: none)
  int latchWait;      // wait after driving it
};

inline constexpr int kLibVersion = 0x0101;
inline constexpr int kSetDelayAtInit = 125;

// ZB302K: input type 0 channels 0 to 7, input type 1 channels 0 to 3, then the
// two outputs; any invalid input field sets 0x01, any output field 0x02.
// clang-format off
inline constexpr std::array<CalibrationRecord, 12> kZB302KInputs{{
    // set, channel, gain at, offset at, gain flag, offset flag
    {0, 0,   0,   8, 0x01, 0x01},
    {0, 1,  16,  24, 0x01, 0x01},
    {0, 2,  32,  40, 0x01, 0x01},
    {0, 3,  48,  56, 0x01, 0x01},
    {0, 4,  64,  72, 0x01, 0x01},
    {0, 5,  80,  88, 0x01, 0x01},
    {0, 6,  96, 104, 0x01, 0x01},
    {0, 7, 112, 120, 0x01, 0x01},
    {1, 0, 128, 136, 0x01, 0x01},
    {1, 1, 144, 152, 0x01, 0x01},
    {1, 2, 160, 168, 0x01, 0x01},
    {1, 3, 176, 184, 0x01, 0x01},
}};
inline constexpr std::array<CalibrationRecord, 2> kZB302KOutputs{{
    {0, 0, 192, 200, 0x02, 0x02},
    {0, 1, 208, 216, 0x02, 0x02},
}};
inline constexpr std::array<CalibrationRecord, 1> kZB302Inputs{{{0, 0, 0, 8, 0x01, 0x02}}};
inline constexpr std::array<CalibrationRecord, 2> kZB302Outputs{{
    {0, 0, 32, 40, 0x04, 0x08},
    {0, 1, 48, 56, 0x10, 0x20},
}};
inline constexpr std::array<CalibrationRecord, 2> kZB301Inputs{{
    {0, 0, 0, 8, 0x01, 0x02},
    {1, 0, 16, 24, 0x01, 0x02},
}};
inline constexpr std::array<CalibrationRecord, 1> kZB301Outputs{{{0, 0, 32, 40, 0x04, 0x08}}};

inline constexpr BoardTraits kZB302K{
    .idFlag = 0x80, .eepromPageWrite = 1, .readsInputType = true, .idlesClockHigh = false,
    .clearsOutputs = false, .initialSettleDelay = 140, .maxSettleDelay = 2000,
    .defaultGain = 20.0f / 4095.0f, .defaultOffset = 0.0f, .zeroOutputGainIsMissing = false,
    .eepromTestWrites = false,
    .inputRecords = kZB302KInputs, .outputRecords = kZB302KOutputs,
    .inputSets = InputSets::ByInputType,
    .settlesInLeadWait = true, .settledLeadWait = 4000, .leadWait = 120, .gapWait = 4,
    .pulsesAfterGap = 0, .bitWait = 0, .clampVolts = 0.0f,
    .analogOutputs = 2, .dacArithmetic = DacArithmetic::LiftedDouble, .dacLeadZeros = 2,
    .dacTrailZeros = 2, .latchGpioLine = -1, .latchWait = 0,
};

inline constexpr BoardTraits kZB302{
    .idFlag = 0x80, .eepromPageWrite = 1, .readsInputType = false, .idlesClockHigh = false,
    .clearsOutputs = true, .initialSettleDelay = 140, .maxSettleDelay = 2000,
    .defaultGain = 20.0f / 4095.0f, .defaultOffset = 0.0f, .zeroOutputGainIsMissing = false,
    .eepromTestWrites = false,
    .inputRecords = kZB302Inputs, .outputRecords = kZB302Outputs,
    .inputSets = InputSets::Single,
    .settlesInLeadWait = false, .settledLeadWait = 0, .leadWait = 110, .gapWait = 4,
    .pulsesAfterGap = 1, .bitWait = 4, .clampVolts = 10.0f,
    .analogOutputs = 2, .dacArithmetic = DacArithmetic::Single, .dacLeadZeros = 2,
    .dacTrailZeros = 2, .latchGpioLine = -1, .latchWait = 0,
};

inline constexpr BoardTraits kZB301{
    .idFlag = 0x10, .eepromPageWrite = 0, .readsInputType = false, .idlesClockHigh = true,
    .clearsOutputs = true, .initialSettleDelay = 0, .maxSettleDelay = 20,
    .defaultGain = 10.0f / 4095.0f, .defaultOffset = -5.0f, .zeroOutputGainIsMissing = true,
    .eepromTestWrites = true,
    .inputRecords = kZB301Inputs, .outputRecords = kZB301Outputs,
    .inputSets = InputSets::ByInputMode,
    .settlesInLeadWait = false, .settledLeadWait = 0, .leadWait = 110, .gapWait = 1,
    .pulsesAfterGap = 1, .bitWait = 1, .clampVolts = 5.0f,
    .analogOutputs = 1, .dacArithmetic = DacArithmetic::Single, .dacLeadZeros = 0,
    .dacTrailZeros = 0, .latchGpioLine = 86, .latchWait = 20,
};
// clang-format on

}  // namespace varn::boards
