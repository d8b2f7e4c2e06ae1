/*
 * Simulates an analog output module with 1 to 32 float channels, all starting at 0. The host reads
 * and writes these channels through text commands, and the simulation reads and sets the same
 * values directly. answer parses a command addressed to this module. Under the mutex it then
 * either reports one channel's value or stores a new value and counts the write. value, setValue
 * and writeCount share that mutex.
 */
#include "varn/sim/line/analog_output_module.h"

#include <stdexcept>

namespace varn::sim {

AnalogOutputModule::AnalogOutputModule(uint8_t address, int channels) : Module(address) {
  if (channels < 1 || channels > kMaxChannels) {
    throw std::invalid_argument("analog output module: channels must be 1 to 32");
  }
  values_.assign(static_cast<size_t>(channels), 0.0f);
}

std::optional<std::string> AnalogOutputModule::answer(std::string_view command) {
  const auto parsed = parse(command);
  if (!parsed) return std::nullopt;
  const std::string_view body = parsed->body;
  std::lock_guard lock(mutex_);
  int channel = 0;
  // The body starts with AO and two uppercase hex digits naming an existing channel. For example,
  // "AO03" on a four-channel module is channel 3, and "AO04" is rejected.
  if (body.size() >= 4 && body.substr(0, 2) == "AO" &&
      protocol::parseChannel(body.substr(2, 2), channelCount(), channel)) {
    if (parsed->lead == '$' && body.size() == 4) {
      return accept('$') + protocol::formatReal(values_[static_cast<size_t>(channel)]);
    }
    float value = 0.0f;
    // A write needs a signed decimal after the channel. For example, "#01AO02+1.5" stores 1.5 on
    // channel 2 and counts one write. A '$' body longer than four characters also ends in reject.
    if (parsed->lead == '#' && protocol::parseReal(body.substr(4), value)) {
      values_[static_cast<size_t>(channel)] = value;
      ++writes_;
      return accept('#');
    }
  }
  return reject();
}

float AnalogOutputModule::value(int channel) const {
  // Out-of-range channels read as 0 rather than throwing.
  if (channel < 0 || channel >= channelCount()) return 0.0f;
  std::lock_guard lock(mutex_);
  return values_[static_cast<size_t>(channel)];
}

void AnalogOutputModule::setValue(int channel, float value) {
  if (channel < 0 || channel >= channelCount()) return;
  std::lock_guard lock(mutex_);
  values_[static_cast<size_t>(channel)] = value;
}

uint64_t AnalogOutputModule::writeCount() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

}  // namespace varn::sim
