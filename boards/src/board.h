// The board access frame shared by the three libraries: the board registers
// in the controller's I/O space, the library's one state, and the operations
// the exports are made of. Every function takes the state it works on; the
// exports (zb302k.cpp, zb302.cpp, zb301.cpp) hold the library's lock and pass
// the state in.
#pragma once

#include <array>
#include <cstdint>

#include "this_board.h"

namespace varn::boards {

// Board registers: byte offsets in the I/O space.
inline constexpr uint32_t kRegDio = 0x1000;
inline constexpr uint32_t kRegAiType = 0x1004;
inline constexpr uint32_t kRegDac1 = 0x1020;
inline constexpr uint32_t kRegDac0 = 0x1022;
inline constexpr uint32_t kRegAdc = 0x1024;
inline constexpr uint32_t kRegAdcChannel = 0x1026;
inline constexpr uint32_t kRegBoardId = 0x1102;
inline constexpr uint8_t kBoardId = 9;

// Lines of the serial converter registers.
inline constexpr uint8_t kDacDin = 0x01;
inline constexpr uint8_t kDacCs = 0x02;
inline constexpr uint8_t kDacSclk = 0x04;
inline constexpr uint8_t kAdcDout = 0x01;  // read
inline constexpr uint8_t kAdcCs = 0x02;
inline constexpr uint8_t kAdcSclk = 0x04;

inline constexpr int kInputChannels = 8;
inline constexpr int kInputSets = 2;
inline constexpr int kMaxOutputs = 2;
inline constexpr int kCountMax = 4095;  // 12-bit converters
inline constexpr int kDigitalChannels = 4;

struct Calibration {
  // [set][channel]; boards with one entry for every channel use channel 0.
  std::array<std::array<float, kInputChannels>, kInputSets> inputGain{};
  std::array<std::array<float, kInputChannels>, kInputSets> inputOffset{};
  std::array<float, kMaxOutputs> outputGain{};
  std::array<float, kMaxOutputs> outputOffset{};
};

// Everything the library keeps, one instance per loaded library.
struct BoardState {
  uint8_t adcShadow = 0;                         // last byte written to the ADC register
  std::array<uint8_t, kMaxOutputs> dacShadow{};  // per DAC register
  uint32_t doImage = 0;                          // outputs as last written
  int settleDelay = kBoard.initialSettleDelay;
  int lastChannel = 0;  // channel of the previous analog read
  int inputType = 0;    // input-type register at Init (ZB302K)
  Calibration calibration;
};

// ---- start-up and calibration (board_init.cpp, calibration.cpp) ----

int initBoard(BoardState& state);
void setDelay(BoardState& state, int delay);

enum class Field { Gain, Offset };
// The value of an 8-character calibration field: a gain field starts with "0"
// and holds the gain times 100, an offset field starts with "+" or "-". 10.0
// for a field that fails its first-character test, does not convert, or
// converts to a value that is not finite (and, where the board says so, for an
// output gain of 0).
float fieldValue(const uint8_t* text, Field field, bool isOutputGain);
// Reads and converts the field at address of the calibration block; a failed
// read is a missing field.
float readField(int address, Field field, bool isOutputGain);
// Calibration readers of the exports: the record's field as read now; 10.0
// for a record the board does not have.
float readInputField(int record, Field field);
float readOutputField(int channel, Field field);

// ---- analog input (analog_input.cpp) ----

// One conversion after a lead-in wait of leadWait microseconds.
int readConverter(BoardState& state, unsigned leadWait);
void selectChannel(int channel);
// The input-type register as it reads now.
int readInputType();
// Volts at channel with calibration set (ZB301's input mode; ignored by the
// others); NaN without any register access for a channel or set outside the
// board's, and for a channel the board EEPROM holds no calibration for in the
// selected set (ZB302K input type 1, channels 4 to 7).
float analogIn(BoardState& state, int channel, int set);
// The count in volts with the set's calibration, clamped where the board
// clamps; NaN for a set outside the board's or a channel without calibration.
float countToVolts(const BoardState& state, int count, int channel, int set);

// ---- analog output (analog_output.cpp) ----

// The DAC code of volts with the channel's calibration: 0 to 4095, or -1
// when the output has no gain to divide by or volts is NaN.
int dacCode(const Calibration& calibration, int channel, float volts);
// Sets output channel to volts; nothing is written for a channel the board
// does not have or when dacCode gives no code.
void analogOut(BoardState& state, int channel, float volts);

// ---- digital I/O (digital_io.cpp) ----

int readInputs();
int readInput(int channel);
void writeOutputs(BoardState& state, int value);
void writeOutput(BoardState& state, int channel, bool on);
int outputBit(const BoardState& state, int channel);

// ---- EEPROM test (board_init.cpp) ----

void testEeprom();

// ---- time base (wait.cpp) ----

// Busy-waits microseconds on the calling thread, timed by the steady clock.
void waitMicroseconds(unsigned microseconds);

}  // namespace varn::boards
