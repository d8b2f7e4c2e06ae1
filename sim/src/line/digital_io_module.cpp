/*
 * Simulates a digital I/O module with up to 32 inputs and 32 outputs held as bit words, plus a
 * rising-edge count for each input. The host reads words, sets outputs, and reads or clears edge
 * counts through answer. The simulation drives inputs with setInputs or setInput, which count
 * rising edges, or presetInput, which does not. It may also give an input a DigitalBehaviour that
 * settle applies. All state sits behind one mutex, and setInputsLocked expects it to be held
 * already.
 */
#include "varn/sim/line/digital_io_module.h"

#include <stdexcept>

namespace varn::sim {
namespace {
uint32_t maskOf(int channels) {
  // Shifting a 32-bit 1 by 32 is undefined, so 32 channels take the full word directly. For
  // example, 5 channels give 0x1F.
  return channels >= 32 ? 0xFFFFFFFFu : (uint32_t{1} << channels) - 1u;
}
}  // namespace

DigitalIoModule::DigitalIoModule(uint8_t address, int inputs, int outputs)
    : Module(address), inputCount_(inputs), outputCount_(outputs) {
  if (inputs < 0 || inputs > kMaxChannels || outputs < 0 || outputs > kMaxChannels) {
    throw std::invalid_argument("digital I/O module: inputs and outputs must be 0 to 32");
  }
}

uint32_t DigitalIoModule::inputMask() const {
  return maskOf(inputCount_);
}
uint32_t DigitalIoModule::outputMask() const {
  return maskOf(outputCount_);
}

std::optional<std::string> DigitalIoModule::answer(std::string_view command) {
  const auto parsed = parse(command);
  if (!parsed) return std::nullopt;
  const std::string_view body = parsed->body;
  std::lock_guard lock(mutex_);
  int channel = 0;
  if (parsed->lead == '$') {
    // DI, DO and DIO report each word as eight hex digits, with inputs before outputs for DIO.
    if (body == "DI") return accept('$') + protocol::formatWord(inputs_);
    if (body == "DO") return accept('$') + protocol::formatWord(outputs_);
    if (body == "DIO") {
      return accept('$') + protocol::formatWord(inputs_) + protocol::formatWord(outputs_);
    }
    if (body.size() == 4 && body.substr(0, 2) == "DL" &&
        protocol::parseChannel(body.substr(2), inputCount_, channel)) {
      diCounts_[static_cast<size_t>(channel)] = 0;
      return accept('$');
    }
  } else if (parsed->lead == '#') {
    // "#aaDOccb" sets output cc on when b is '1' and off when '0'. For example, a body of "DO031"
    // sets bit 3 of outputs_.
    if (body.size() == 5 && body.substr(0, 2) == "DO" &&
        protocol::parseChannel(body.substr(2, 2), outputCount_, channel) &&
        (body[4] == '0' || body[4] == '1')) {
      const uint32_t bit = uint32_t{1} << channel;
      if (body[4] == '1') {
        outputs_ |= bit;
      } else {
        outputs_ &= ~bit;
      }
      return accept('#');
    }
    // Reads an input's edge count as ten decimal digits; the DL command above clears it.
    if (body.size() == 4 && body.substr(0, 2) == "DC" &&
        protocol::parseChannel(body.substr(2), inputCount_, channel)) {
      return accept('#') + protocol::formatCount(diCounts_[static_cast<size_t>(channel)]);
    }
  }
  return reject();
}

uint32_t DigitalIoModule::inputs() const {
  std::lock_guard lock(mutex_);
  return inputs_;
}

void DigitalIoModule::setInputs(uint32_t word) {
  std::lock_guard lock(mutex_);
  setInputsLocked(word);
}

void DigitalIoModule::setInputsLocked(uint32_t word) {
  // Bits above the input count are dropped first, so they neither count as edges nor show in
  // inputs_.
  word &= inputMask();
  // A bit rises when it is 1 in word and 0 in inputs_. For example, inputs_ 0b0101 and word 0b0110
  // give rising 0b0010, one edge on channel 1.
  const uint32_t rising = word & ~inputs_;
  for (int channel = 0; channel < inputCount_; ++channel) {
    if (rising & (uint32_t{1} << channel)) ++diCounts_[static_cast<size_t>(channel)];
  }
  inputs_ = word;
}

void DigitalIoModule::setInput(int channel, bool on) {
  if (channel < 0 || channel >= inputCount_) return;
  std::lock_guard lock(mutex_);
  const uint32_t bit = uint32_t{1} << channel;
  setInputsLocked(on ? (inputs_ | bit) : (inputs_ & ~bit));
}

// Sets the level without counting an edge; addWire uses this so a wire's starting level is not
// taken for a pulse.
void DigitalIoModule::presetInput(int channel, bool on) {
  if (channel < 0 || channel >= inputCount_) return;
  std::lock_guard lock(mutex_);
  const uint32_t bit = uint32_t{1} << channel;
  inputs_ = on ? (inputs_ | bit) : (inputs_ & ~bit);
}

void DigitalIoModule::setBehaviour(int channel, std::optional<DigitalBehaviour> behaviour) {
  if (channel < 0 || channel >= inputCount_) return;
  std::lock_guard lock(mutex_);
  behaviours_[static_cast<size_t>(channel)] = std::move(behaviour);
}

bool DigitalIoModule::hasBehaviour(int channel) const {
  if (channel < 0 || channel >= inputCount_) return false;
  std::lock_guard lock(mutex_);
  return behaviours_[static_cast<size_t>(channel)].has_value();
}

void DigitalIoModule::settle(PlantTime now) {
  std::lock_guard lock(mutex_);
  // Levels follow the behaviour at any time, but counts and settled_ move only forward, so no span
  // of time is counted twice.
  const bool later = now > settled_;
  for (int channel = 0; channel < inputCount_; ++channel) {
    const auto& behaviour = behaviours_[static_cast<size_t>(channel)];
    if (!behaviour) continue;
    const uint32_t bit = uint32_t{1} << channel;
    // The level is written directly rather than through setInputsLocked, because edges come from
    // risingEdges instead.
    inputs_ = levelAt(*behaviour, now) ? (inputs_ | bit) : (inputs_ & ~bit);
    // Every rising edge since the last settle, also those between two commands.
    if (later) {
      // This counts edges even when the level matches at both times. For example, a square wave of
      // period 10 ms, settled_ at 25 ms and now at 47 ms gives 4 - 2 = 2 edges.
      diCounts_[static_cast<size_t>(channel)] +=
          static_cast<uint32_t>(risingEdges(*behaviour, now) - risingEdges(*behaviour, settled_));
    }
  }
  if (later) settled_ = now;
}

uint32_t DigitalIoModule::outputs() const {
  std::lock_guard lock(mutex_);
  return outputs_;
}

void DigitalIoModule::setOutputs(uint32_t word) {
  std::lock_guard lock(mutex_);
  // Bits beyond the output count are dropped.
  outputs_ = word & outputMask();
}

bool DigitalIoModule::output(int channel) const {
  if (channel < 0 || channel >= outputCount_) return false;
  // Reads through outputs(), which takes the lock, so no lock is held here.
  return (outputs() >> channel) & 1u;
}

uint32_t DigitalIoModule::diCount(int channel) const {
  if (channel < 0 || channel >= inputCount_) return 0;
  std::lock_guard lock(mutex_);
  return diCounts_[static_cast<size_t>(channel)];
}

void DigitalIoModule::setDiCount(int channel, uint32_t count) {
  if (channel < 0 || channel >= inputCount_) return;
  std::lock_guard lock(mutex_);
  diCounts_[static_cast<size_t>(channel)] = count;
}

}  // namespace varn::sim
