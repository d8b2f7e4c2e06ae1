// The exports of libZB301.
#include "exports_support.h"

// The exports are the library's interface; everything else stays hidden.
#pragma GCC visibility push(default)
#include "zb301.h"
#pragma GCC visibility pop

using varn::boards::BoardState;
using varn::boards::Field;
using varn::boards::withBoard;
namespace board = varn::boards;

extern "C" {

// Start-up runs under the library lock on the shared state; if the lock cannot be taken, the call
// returns 0.
int ZB301_Init(void) {
  return withBoard([](BoardState& state) { return board::initBoard(state); });
}
// A constant, so no lock is taken.
int ZB301_GetLibVersion(void) {
  return board::kLibVersion;
}
void ZB301_SetDelay(int delay) {
  withBoard([=](BoardState& state) { board::setDelay(state, delay); });
}
int ZB301_GetDelay(void) {
  return withBoard([](BoardState& state) { return state.settleDelay; });
}

// The mode picks the input calibration record; an out-of-range mode or an absent field reads as
// 10.0, and NaN means the lock failed.
float ZB301_Read_AD_CalibrationGain(int mode) {
  return withBoard([=](BoardState&) { return board::readInputField(mode, Field::Gain); });
}
float ZB301_Read_AD_CalibrationOffset(int mode) {
  return withBoard([=](BoardState&) { return board::readInputField(mode, Field::Offset); });
}
// Record 0 is the board's only output record.
float ZB301_Read_DA_CalibrationGain(void) {
  return withBoard([](BoardState&) { return board::readOutputField(0, Field::Gain); });
}
float ZB301_Read_DA_CalibrationOffset(void) {
  return withBoard([](BoardState&) { return board::readOutputField(0, Field::Offset); });
}

float ZB301_AnalogIn(int channel, int mode) {
  return withBoard([=](BoardState& state) { return board::analogIn(state, channel, mode); });
}
// Returns 0 without touching the board when volts is null, otherwise 1 after storing the reading,
// which is NaN if the lock could not be taken.
int ZB301_ReadAi(int channel, int mode, float* volts) {
  if (volts == nullptr) return 0;
  *volts = withBoard([=](BoardState& state) { return board::analogIn(state, channel, mode); });
  return 1;
}
// The lead wait before the conversion comes from the board's traits, not from the caller.
int ZB301_AnalogInHex(void) {
  return withBoard([](BoardState& state) {
    return board::readConverter(state, static_cast<unsigned>(board::kBoard.leadWait));
  });
}
float ZB301_AnalogInHexToFloat(int count, int mode) {
  return withBoard([=](BoardState& state) { return board::countToVolts(state, count, 0, mode); });
}
void ZB301_AnanlogInSetChannel(int channel) {
  withBoard([=](BoardState&) { board::selectChannel(channel); });
}

void ZB301_AnalogOut(float volts) {
  withBoard([=](BoardState& state) { board::analogOut(state, 0, volts); });
}

// The DIO register is read inverted, so a set bit is an input that is on.
int ZB301_Read_All_DI(void) {
  return withBoard([](BoardState&) { return board::readInputs(); });
}
int ZB301_Read_One_DI(int channel) {
  return withBoard([=](BoardState&) { return board::readInput(channel); });
}
void ZB301_Write_All_DO(int value) {
  withBoard([=](BoardState& state) { board::writeOutputs(state, value); });
}
// Any non-zero on sets the bit, and the register is rewritten from the whole image.
void ZB301_Write_One_DO(int channel, int on) {
  withBoard([=](BoardState& state) { board::writeOutput(state, channel, on != 0); });
}
// Returns the library's image, not a register read, so it shows only what this library last wrote.
int ZB301_Read_All_DO(void) {
  return withBoard([](BoardState& state) { return static_cast<int>(state.doImage); });
}
int ZB301_Read_One_DO(int channel) {
  return withBoard([=](BoardState& state) { return board::outputBit(state, channel); });
}

// No lock is taken: the busy wait touches no board state, so other threads' calls proceed
// meanwhile.
void usWait(unsigned int microseconds) {
  board::waitMicroseconds(microseconds);
}
// Does nothing.
void Cslow(void) {}
// The EEPROM test holds the lock, so no other export interleaves with it.
void Test_EEPROM(void) {
  withBoard([](BoardState&) { board::testEeprom(); });
}

}  // extern "C"
