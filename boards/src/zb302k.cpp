// The exports of libZB302K.
#include "exports_support.h"

// The exports are the library's interface; everything else stays hidden.
#pragma GCC visibility push(default)
#include "zb302k.h"
#pragma GCC visibility pop

using varn::boards::BoardState;
using varn::boards::Field;
using varn::boards::withBoard;
namespace board = varn::boards;

extern "C" {

// Start-up runs under the library lock on the shared state; if the lock cannot be taken, the call
// returns 0.
int ZB302K_Init(void) {
  return withBoard([](BoardState& state) { return board::initBoard(state); });
}
int ZB302K_GetLibVersion(void) {
  return board::kLibVersion;
}
void ZB302K_SetDelay(int delay) {
  withBoard([=](BoardState& state) { board::setDelay(state, delay); });
}
int ZB302K_GetDelay(void) {
  return withBoard([](BoardState& state) { return state.settleDelay; });
}

// The record is bounds-checked against the board's input records; outside them, or when the field
// is absent, the result is 10.0.
float ZB302K_Read_AD_CalibrationGain(int record) {
  return withBoard([=](BoardState&) { return board::readInputField(record, Field::Gain); });
}
float ZB302K_Read_AD_CalibrationOffset(int record) {
  return withBoard([=](BoardState&) { return board::readInputField(record, Field::Offset); });
}
// The channel indexes the output records; a channel out of range reads as 10.0.
float ZB302K_Read_DA_CalibrationGain(int channel) {
  return withBoard([=](BoardState&) { return board::readOutputField(channel, Field::Gain); });
}
float ZB302K_Read_DA_CalibrationOffset(int channel) {
  return withBoard([=](BoardState&) { return board::readOutputField(channel, Field::Offset); });
}

float ZB302K_AnalogIn(int channel) {
  return withBoard([=](BoardState& state) { return board::analogIn(state, channel, 0); });
}
// A zero or negative wait becomes 0, and this is worked out before the lock is taken; a positive
// wait replaces the traits' lead wait.
int ZB302K_AnalogInHex(int wait) {
  const unsigned leadWait = wait > 0 ? static_cast<unsigned>(wait) : 0u;
  return withBoard([=](BoardState& state) { return board::readConverter(state, leadWait); });
}
void ZB302K_AnanlogInSetChannel(int channel) {
  withBoard([=](BoardState&) { board::selectChannel(channel); });
}
// Reads the input type under the lock; a failed lock gives 0.
int ZB302K_GetAnanlogInType(void) {
  return withBoard([](BoardState&) { return board::readInputType(); });
}

void ZB302K_AnalogOut(int channel, float volts) {
  withBoard([=](BoardState& state) { board::analogOut(state, channel, volts); });
}
// Its argument is ignored; AnalogOut carries the channel itself.
void ZB302K_AnanlogOutSetChannel(int) {}

int ZB302K_Read_All_DI(void) {
  return withBoard([](BoardState&) { return board::readInputs(); });
}
int ZB302K_Read_One_DI(int channel) {
  return withBoard([=](BoardState&) { return board::readInput(channel); });
}
void ZB302K_Write_All_DO(int value) {
  withBoard([=](BoardState& state) { board::writeOutputs(state, value); });
}
// Any non-zero on sets the bit, and the register is rewritten from the whole image.
void ZB302K_Write_One_DO(int channel, int on) {
  withBoard([=](BoardState& state) { board::writeOutput(state, channel, on != 0); });
}
// Reports the library's image of the outputs, not the register.
int ZB302K_Read_All_DO(void) {
  return withBoard([](BoardState& state) { return static_cast<int>(state.doImage); });
}
int ZB302K_Read_One_DO(int channel) {
  return withBoard([=](BoardState& state) { return board::outputBit(state, channel); });
}

// No lock: the busy wait touches no board state.
void usWait(unsigned int microseconds) {
  board::waitMicroseconds(microseconds);
}

}  // extern "C"
