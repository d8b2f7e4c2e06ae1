// The K640 counter/frequency module, reached by "Counter" tags with a
// negative field 1: field 3 is the channel's mode, which picks the read and
// the weight of its second word. Until a configuring tag ends its group, the
// tags set their channel's mode instead of reading (ModuleMemory).
#include <array>
#include <cstdint>

#include "qor_k640.h"
#include "slot_modules.h"

namespace varn::driver {
namespace {

using CountRead = int (*)(int slot, int channel, uint32_t* first, uint32_t* second);

struct CountMode {
  CountRead read;
  uint32_t secondWeight;  // value = first + second * weight, modulo 2^32
};

// The frequency read gives one word; the table takes it as the first.
int readFrequency(int slot, int channel, uint32_t* hertz, uint32_t* /*unused*/) {
  return qor_k640_ReadFreq(slot, channel, hertz);
}

// By mode 0 to 4. Modulo 2^32 only the lowest bit of the second word counts
// at 2^31, and only its four lowest bits at 2^28.
// clang-format off
constexpr std::array<CountMode, 5> kCountModes{{
    {qor_k640_ReadCntPulseDir, 0x80000000u},  // 0 pulse/direction
    {qor_k640_ReadCntUpDown,   0x80000000u},  // 1 up/down
    {readFrequency,            0},            // 2 frequency
    {qor_k640_ReadCntUp,       0x10000000u},  // 3 up counter
    {qor_k640_ReadCntABPhase,  0},            // 4 A/B phase: the second word is the direction
}};
// clang-format on

}  // namespace

Outcome readCounterModule(TagContext& call, const ReadTag& tag) {
  const Fields& f = call.fields;
  const int mode = f.inputCount;
  // A mode the module does not have: the tag is neither configured nor read
  // and gets no value; the group goes on.
  if (mode < 0 || mode >= static_cast<int>(kCountModes.size())) return Outcome::success();
  if (call.modules.configuringCounters) {
    qor_k640_SetChannelMode(f.slot, f.channel, mode);  // not examined
    if (tag.position + 1 == tag.groupEnd) call.modules.configuringCounters = false;
    return Outcome::success();  // the tag gets no value from this group
  }
  const CountMode& row = kCountModes[static_cast<std::size_t>(mode)];
  uint32_t first = 0;
  uint32_t second = 0;
  if (const Outcome outcome = callModuleLibrary(
          call.errors, [&] { return row.read(f.slot, f.channel, &first, &second); });
      outcome.failed) {
    return outcome;
  }
  call.stores.storeInteger(tag.position, static_cast<int32_t>(first + second * row.secondWeight));
  return Outcome::success();
}

// Any value written to a counter clears it.
Outcome writeCounterModule(TagContext& call, const WriteTag&) {
  const Fields& f = call.fields;
  return callModuleLibrary(call.errors, [&] { return qor_k640_ClrCnt(f.slot, f.channel); });
}

}  // namespace varn::driver
