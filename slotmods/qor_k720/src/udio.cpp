#include "udio.h"

#include <cstdio>
#include <string_view>

#include "morvelsdk.h"
#include "os_services.h"

namespace varn::k720 {
namespace {

constexpr char kCaption[] = "Error";
constexpr char kOutputConflict[] = "Do not Output Do when Di input.\nerror channel=0x%x";
constexpr char kConfigConflict[] =
    "Please remove the input signal before you want to change the channel status.\n"
    "error channel=0x%x";
constexpr size_t kMessageSize = 100;
// "%x" of a 16-bit conflict is at most four digits: both texts fit.
static_assert(std::string_view(kConfigConflict).size() - 2 + 4 < kMessageSize);
static_assert(std::string_view(kOutputConflict).size() - 2 + 4 < kMessageSize);

// Shows the message for the conflicting channels and returns once it has
// been acknowledged.
void reportConflict(const char* format, uint16_t conflict) {
  char text[kMessageSize];
  std::snprintf(text, sizeof text, format, unsigned{conflict});
  os_MessageBox(kCaption, text);
}

}  // namespace

uint16_t readWord(int slot, const WordRegisters& word) {
  const uint8_t high = _qor_slot_inp(slot, word.high);
  const uint8_t low = _qor_slot_inp(slot, word.low);
  return static_cast<uint16_t>(low + 256 * high);
}

void writeWord(int slot, const WordRegisters& word, uint16_t value) {
  _qor_slot_outp(slot, word.low, static_cast<uint8_t>(value & 0xFF));
  _qor_slot_outp(slot, word.high, static_cast<uint8_t>(value >> 8));
}

uint16_t activeInputs(int slot) {
  const uint16_t readBack = readWord(slot, kReadBack);
  const uint16_t inputs = readWord(slot, kInputs);
  return static_cast<uint16_t>(~(inputs | readBack));
}

// Outputs on active inputs are written as 0, after the message.
void writeOutputs(int slot, uint16_t outputs) {
  const uint16_t active = activeInputs(slot);
  const auto conflict = static_cast<uint16_t>(outputs & active);
  if (conflict != 0) reportConflict(kOutputConflict, conflict);
  writeWord(slot, kOutputs, static_cast<uint16_t>(outputs & ~active));
}

// A configuration that makes an output of an active input is refused whole.
void writeConfig(int slot, uint16_t configuration) {
  const auto conflict = static_cast<uint16_t>(configuration & activeInputs(slot));
  if (conflict != 0) {
    reportConflict(kConfigConflict, conflict);
    return;
  }
  writeWord(slot, kConfig, configuration);
}

}  // namespace varn::k720
