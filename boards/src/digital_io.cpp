// Digital I/O on the DIO register: four inputs read inverted, four outputs
// written whole from the library's image of them.
#include "board.h"
#include "morvelsdk.h"

namespace varn::boards {
namespace {

constexpr uint32_t kChannelMask = (1u << kDigitalChannels) - 1u;

// Bit channel of word; 0 for a channel outside a 32-bit word.
int bitOf(uint32_t word, int channel) {
  if (channel < 0 || channel >= 32) return 0;
  return static_cast<int>((word >> channel) & 1u);
}

}  // namespace

int readInputs() {
  // A register bit of 0 is an input that is on.
  return static_cast<int>(kChannelMask - (_qor_inp(kRegDio) & kChannelMask));
}

int readInput(int channel) {
  return bitOf(static_cast<uint32_t>(readInputs()), channel);
}

void writeOutputs(BoardState& state, int value) {
  state.doImage = static_cast<uint32_t>(value) & kChannelMask;
  _qor_outp(kRegDio, static_cast<uint8_t>(state.doImage));
}

// The register is written even when the bit does not change; a channel
// outside the word changes nothing in the image.
void writeOutput(BoardState& state, int channel, bool on) {
  const uint32_t mask = channel >= 0 && channel < 32 ? 1u << channel : 0u;
  const uint32_t image = on ? state.doImage | mask : state.doImage & ~mask;
  writeOutputs(state, static_cast<int>(image));
}

int outputBit(const BoardState& state, int channel) {
  return bitOf(state.doImage, channel);
}

}  // namespace varn::boards
