// Init: the board ID, the calibration from the EEPROM with its validity test
// and defaults, the idle converter lines and the outputs at zero. And the
// EEPROM test of ZB302 and ZB301.
#include <array>

#include "board.h"
#include "morvelsdk.h"
#include "os_services.h"
#include "zbboardsdk.h"

namespace varn::boards {
namespace {

// The board SDK's EEPROM bus: clock and data lines and the device code.
constexpr int kEepromClockLine = 11;
constexpr int kEepromDataLine = 87;
constexpr int kEepromDeviceCode = 17;
// A value at or above this (a missing field reads 10.0) is invalid.
constexpr double kInvalidFrom = 10.0;

// Stores value, or the default when it is invalid; the result bit when invalid.
int store(float value, float fallback, int flag, float& target) {
  if (static_cast<double>(value) >= kInvalidFrom) {
    target = fallback;
    return flag;
  }
  target = value;
  return 0;
}

int loadCalibration(Calibration& calibration) {
  int result = 0;
  for (const CalibrationRecord& record : kBoard.inputRecords) {
    const auto set = static_cast<std::size_t>(record.set);
    const auto channel = static_cast<std::size_t>(record.channel);
    result |= store(readField(record.gainAt, Field::Gain, false), kBoard.defaultGain,
                    record.gainFlag, calibration.inputGain[set][channel]);
    result |= store(readField(record.offsetAt, Field::Offset, false), kBoard.defaultOffset,
                    record.offsetFlag, calibration.inputOffset[set][channel]);
  }
  for (const CalibrationRecord& record : kBoard.outputRecords) {
    const auto channel = static_cast<std::size_t>(record.channel);
    result |= store(readField(record.gainAt, Field::Gain, true), kBoard.defaultGain,
                    record.gainFlag, calibration.outputGain[channel]);
    result |= store(readField(record.offsetAt, Field::Offset, false), kBoard.defaultOffset,
                    record.offsetFlag, calibration.outputOffset[channel]);
  }
  return result;
}

void writeAdc(BoardState& state, uint8_t set, uint8_t clear) {
  state.adcShadow = static_cast<uint8_t>((state.adcShadow | set) & ~clear);
  _qor_outp(kRegAdc, state.adcShadow);
}

// Chip selects high; the ADC clock at its idle level, the DAC clocks high.
void idleLines(BoardState& state) {
  if constexpr (kBoard.idlesClockHigh) {
    writeAdc(state, kAdcCs | kAdcSclk, 0);
  } else {
    writeAdc(state, kAdcCs, kAdcSclk);
    constexpr std::array<uint32_t, kMaxOutputs> kDacRegisters{kRegDac0, kRegDac1};
    for (std::size_t dac = 0; dac < kDacRegisters.size(); ++dac) {
      state.dacShadow[dac] = static_cast<uint8_t>(state.dacShadow[dac] | kDacCs | kDacSclk);
      _qor_outp(kDacRegisters[dac], state.dacShadow[dac]);
    }
  }
}

}  // namespace

int initBoard(BoardState& state) {
  int result = 0;
  if (_qor_inp(kRegBoardId) != kBoardId) result |= kBoard.idFlag;
  state.settleDelay = kSetDelayAtInit;
  ZEE_Init(kEepromClockLine, kEepromDataLine, kEepromDeviceCode, kBoard.eepromPageWrite);
  // A board whose ADC clock idles high gets its lines idle before the slow
  // EEPROM reads; the others after them.
  if constexpr (kBoard.idlesClockHigh) idleLines(state);
  if constexpr (kBoard.readsInputType) state.inputType = _qor_inp(kRegAiType);
  result |= loadCalibration(state.calibration);
  if constexpr (!kBoard.idlesClockHigh) idleLines(state);
  if constexpr (kBoard.clearsOutputs) writeOutputs(state, 0);
  for (int channel = 0; channel < kBoard.analogOutputs; ++channel) {
    analogOut(state, channel, 0.0f);
  }
  return result;
}

void setDelay(BoardState& state, int delay) {
  if (delay >= 0 && delay <= kBoard.maxSettleDelay) state.settleDelay = delay;
}

// ZB301's test writes a pattern over the whole EEPROM first (destroying the
// calibration); ZB302's only reads. Both read every byte, ZB301 a second
// time when all of them held the pattern.
void testEeprom() {
  constexpr uint8_t kPattern = 0x42;
  constexpr int kWriteStep = 15;
  constexpr uint32_t kSettleMs = 10;
  std::array<uint8_t, 16> pattern{};
  pattern.fill(kPattern);
  const auto readAll = [] {
    int differing = 0;
    for (int block = 0; block < ZEE_BLOCK_COUNT; ++block) {
      for (int address = 0; address < ZEE_BLOCK_SIZE; ++address) {
        differing += ZEE_RandomRead(block, address) != kPattern;
      }
    }
    return differing;
  };
  if constexpr (kBoard.eepromTestWrites) {
    ZEE_WriteEnable();
    for (int block = 0; block < ZEE_BLOCK_COUNT; ++block) {
      for (int address = 0; address < ZEE_BLOCK_SIZE; address += kWriteStep) {
        ZEE_MultiWrite(block, address, static_cast<int>(pattern.size()), pattern.data());
      }
    }
    ZEE_WriteProtect();
    os_Sleep(kSettleMs);
    if (readAll() == 0) readAll();
  } else {
    os_Sleep(kSettleMs);
    readAll();
  }
}

}  // namespace varn::boards
