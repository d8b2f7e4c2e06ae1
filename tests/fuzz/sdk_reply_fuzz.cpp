// Fuzzes what the SDK reads from the line: reply bodies of every point
// operation and port-open texts.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "port_text.h"
#include "remote_protocol.h"

// Feeds the same bytes to each reply parser and to the port-text parser, and drops every result,
// so this harness catches only crashes and sanitizer reports, not wrong answers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using varn::qorsdk::PointCommand;
  for (auto command : {PointCommand::ReadDI, PointCommand::ReadAIAll, PointCommand::ReadAO}) {
    std::string_view body;
    varn::qorsdk::acceptedBody(command, 0x01, text, body);
  }
  // The count passed is the buffer's own size, so a reply listing more than 15 values that is
  // written past the array shows under the sanitizers.
  std::array<float, 15> values{};
  varn::qorsdk::parseAnalogInputs(text, values.data(), static_cast<int>(values.size()));
  uint32_t word = 0;
  varn::qorsdk::parseHexWord(text, word);
  varn::qorsdk::parseCount(text, word);
  float real = 0;
  varn::qorsdk::parseSignedReal(text, real);
  varn::serial::PortSettings settings;
  varn::serial::parsePortText(text, settings);
  return 0;
}
