/*
 * Answers the extra commands of a multi-function module and passes every other command to the
 * digital I/O module it extends. '$' commands read inputs and outputs together, read outputs, or
 * clear one input's count. '#' commands set all outputs from one hex word, or read one input's
 * count. A channel must parse within inputCount(). A command that fails any check is not rejected
 * here but falls through to DigitalIoModule::answer.
 */
#include "varn/sim/line/multi_function_module.h"

namespace varn::sim {
namespace {

// Needs exactly eight hex digits, read as four bytes with the first pair most significant:
// "0000010A" gives 266. On failure word is left untouched.
bool parseWord(std::string_view text, uint32_t& word) {
  if (text.size() != 8) return false;
  uint32_t value = 0;
  for (size_t i = 0; i < 8; i += 2) {
    uint8_t byte = 0;
    if (!protocol::parseHexByte(text.substr(i, 2), byte)) return false;
    value = (value << 8) | byte;
  }
  word = value;
  return true;
}

}  // namespace

std::optional<std::string> MultiFunctionModule::answer(std::string_view command) {
  const auto parsed = parse(command);
  if (!parsed) return std::nullopt;
  const std::string_view body = parsed->body;
  int channel = 0;
  uint32_t word = 0;
  if (parsed->lead == '$') {
    if (body == "MIO") {
      return accept('$') + protocol::formatWord(inputs()) + protocol::formatWord(outputs());
    }
    if (body == "MO") return accept('$') + protocol::formatWord(outputs());
    if (body.size() == 4 && body.substr(0, 2) == "ML" &&
        protocol::parseChannel(body.substr(2), inputCount(), channel)) {
      setDiCount(channel, 0);
      return accept('$');
    }
  } else if (parsed->lead == '#') {
    if (body.size() == 10 && body.substr(0, 2) == "MO" && parseWord(body.substr(2), word)) {
      setOutputs(word);
      return accept('#');
    }
    if (body.size() == 4 && body.substr(0, 2) == "MC" &&
        protocol::parseChannel(body.substr(2), inputCount(), channel)) {
      return accept('#') + protocol::formatCount(diCount(channel));
    }
  }
  return DigitalIoModule::answer(command);
}

}  // namespace varn::sim
