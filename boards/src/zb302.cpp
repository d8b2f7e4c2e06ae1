// The exports of libZB302.
#include "exports_support.h"

// The exports are the library's interface; everything else stays hidden.
#pragma GCC visibility push(default)
#include "zb302.h"
#pragma GCC visibility pop

using varn::boards::BoardState;
using varn::boards::Field;
using varn::boards::withBoard;
namespace board = varn::boards;

extern "C" {

// Start-up runs under the library lock on the shared state; if the lock cannot be taken, the call
// returns 0.
int ZB302_Init(void) {
  return withBoard([](BoardState& state) { return board::initBoard(state); });
}
// A constant, so no lock is taken.
int ZB302_GetLibVersion(void) {
  return board::kLibVersion;
}
void ZB302_SetDelay(int delay) {
  withBoard([=](BoardState& state) { board::setDelay(state, delay); });
}
int ZB302_GetDelay(void) {
  return withBoard([](BoardState& state) { return state.settleDelay; });
}

// Input calibration always reads record 0; an absent field reads as 10.0, and NaN means the lock
// failed.
float ZB302_Read_AD_CalibrationGain(void) {
  return withBoard([](BoardState&) { return board::readInputField(0, Field::Gain); });
}
float ZB302_Read_AD_CalibrationOffset(void) {
  return withBoard([](BoardState&) { return board::readInputField(0, Field::Offset); });
}
// The channel indexes the output records; a channel out of range reads as 10.0.
float ZB302_Read_DA_CalibrationGain(int channel) {
  return withBoard([=](BoardState&) { return board::readOutputField(channel, Field::Gain); });
}
float ZB302_Read_DA_CalibrationOffset(int channel) {
  return withBoard([=](BoardState&) { return board::readOutputField(channel, Field::Offset); });
}

// The mode is fixed at 0, so it uses the same conversion path as the other boards.
float ZB302_AnalogIn(int channel) {
  return withBoard([=](BoardState& state) { return board::analogIn(state, channel, 0); });
}
// Nothing reports a null pointer; it is ignored. After a failed lock, *volts receives NaN.
void ZB302_ReadAi(int channel, float* volts) {
  if (volts == nullptr) return;
  *volts = withBoard([=](BoardState& state) { return board::analogIn(state, channel, 0); });
}
// The lead wait comes from the board's traits, not from the caller.
int ZB302_AnalogInHex(void) {
  return withBoard([](BoardState& state) {
    return board::readConverter(state, static_cast<unsigned>(board::kBoard.leadWait));
  });
}
float ZB302_AnalogInHexToFloat(int count) {
  return withBoard([=](BoardState& state) { return board::countToVolts(state, count, 0, 0); });
}
// Only selects the input; the conversion is read separately by AnalogInHex.
void ZB302_AnanlogInSetChannel(int channel) {
  withBoard([=](BoardState&) { board::selectChannel(channel); });
}

void ZB302_AnalogOut(int channel, float volts) {
  withBoard([=](BoardState& state) { board::analogOut(state, channel, volts); });
}
// Its argument is ignored; the output channel goes with each AnalogOut call instead.
void ZB302_AnanlogOutSetChannel(int) {}

int ZB302_Read_All_DI(void) {
  return withBoard([](BoardState&) { return board::readInputs(); });
}
int ZB302_Read_One_DI(int channel) {
  return withBoard([=](BoardState&) { return board::readInput(channel); });
}
void ZB302_Write_All_DO(int value) {
  withBoard([=](BoardState& state) { board::writeOutputs(state, value); });
}
// Any non-zero on sets the bit, and the register is rewritten from the whole image.
void ZB302_Write_One_DO(int channel, int on) {
  withBoard([=](BoardState& state) { board::writeOutput(state, channel, on != 0); });
}
// Reports the library's image of the outputs, not the register.
int ZB302_Read_All_DO(void) {
  return withBoard([](BoardState& state) { return static_cast<int>(state.doImage); });
}
int ZB302_Read_One_DO(int channel) {
  return withBoard([=](BoardState& state) { return board::outputBit(state, channel); });
}

// No lock, so a long wait does not hold up other threads.
void usWait(unsigned int microseconds) {
  board::waitMicroseconds(microseconds);
}
// Does nothing.
void Cslow(void) {}
void Test_EEPROM(void) {
  withBoard([](BoardState&) { board::testEeprom(); });
}

}  // extern "C"
