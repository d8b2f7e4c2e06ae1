// Analog output: the DAC code of a voltage with the output calibration, and
// the DAC's serial frame clocked bit by bit through the channel's register.
#include <array>
#include <cmath>
#include <limits>

#include "board.h"
#include "morvelsdk.h"
#include "os_services.h"

namespace varn::boards {
namespace {

constexpr int kCodeBits = 12;
constexpr double kLift = 0.003;  // ZB302K's code is lifted by 3 mV
constexpr double kRound = 0.5;
constexpr std::array<uint32_t, kMaxOutputs> kDacRegisters{kRegDac0, kRegDac1};

// A double narrowed to float; beyond the float range it becomes an infinity
// rather than an undefined conversion.
float toFloat(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// The code a rounded quotient truncates to, held to the converter's range: a
// voltage above the calibrated range gives the top code, not its low 12 bits.
int clampedCode(double rounded) {
  if (!(rounded >= 0.0)) return 0;
  if (rounded >= kCountMax + 1.0) return kCountMax;
  return static_cast<int>(rounded);
}

// Changes bits in the channel's DAC shadow and writes the whole shadow byte.
void writeDac(BoardState& state, std::size_t dac, uint8_t set, uint8_t clear) {
  state.dacShadow[dac] = static_cast<uint8_t>((state.dacShadow[dac] | set) & ~clear);
  _qor_outp(kDacRegisters[dac], state.dacShadow[dac]);
}

void sendFrame(BoardState& state, std::size_t dac, int code) {
  writeDac(state, dac, 0, kDacDin);
  writeDac(state, dac, 0, kDacSclk);
  writeDac(state, dac, 0, kDacCs);
  // The code between its lead and trail zero bits, MSB first; each bit is on
  // the data line before its clock pulse.
  const uint32_t word = static_cast<uint32_t>(code) << kBoard.dacTrailZeros;
  const int bits = kBoard.dacLeadZeros + kCodeBits + kBoard.dacTrailZeros;
  for (int n = bits - 1; n >= 0; --n) {
    if ((word >> n) & 1u) {
      writeDac(state, dac, kDacDin, 0);
    } else {
      writeDac(state, dac, 0, kDacDin);
    }
    writeDac(state, dac, kDacSclk, 0);
    writeDac(state, dac, 0, kDacSclk);
  }
  writeDac(state, dac, kDacCs, 0);
  if constexpr (kBoard.latchGpioLine >= 0) {
    os_SetGpioLine(static_cast<uint32_t>(kBoard.latchGpioLine));
    waitMicroseconds(static_cast<unsigned>(kBoard.latchWait));
  }
}

}  // namespace

int dacCode(const Calibration& calibration, int channel, float volts) {
  const auto index = static_cast<std::size_t>(channel);
  const float gain = calibration.outputGain[index];
  const float offset = calibration.outputOffset[index];
  // No code without a gain to divide by (before Init, or a zero gain field).
  if (std::isnan(volts) || gain == 0.0f || !std::isfinite(gain)) return -1;
  if constexpr (kBoard.dacArithmetic == DacArithmetic::LiftedDouble) {
    const double lifted = static_cast<double>(volts) + kLift - static_cast<double>(offset);
    const float quotient = toFloat(lifted) / gain;
    return clampedCode(static_cast<double>(quotient) + kRound);
  } else {
    const float quotient = (volts - offset) / gain;
    return clampedCode(static_cast<double>(toFloat(static_cast<double>(quotient) + kRound)));
  }
}

void analogOut(BoardState& state, int channel, float volts) {
  if (channel < 0 || channel >= kBoard.analogOutputs) return;
  const int code = dacCode(state.calibration, channel, volts);
  if (code < 0) return;
  sendFrame(state, static_cast<std::size_t>(channel), code);
}

}  // namespace varn::boards
