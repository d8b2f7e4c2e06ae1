// Analog slot modules with libraries of their own, reached with a negative
// field 1: inputs K610, K620 and K620F ("AI", one library read per tag of the
// run, with the header's type code) and outputs K630 ("AO" writes; suffix
// digit 4 drives a current, otherwise a voltage).
#include "os_services.h"
#include "qor_k610.h"
#include "qor_k620f.h"
#include "qor_k630.h"
#include "slot_modules.h"

namespace varn::driver {
namespace {

using AnalogRead = int (*)(int slot, int channel, int typeCode, float* value);

// The library that reads the slot: CE by the analog kind the open found,
// x86 the K620F library for every slot. Null for a slot without an analog
// input module.
AnalogRead analogReadFor([[maybe_unused]] const SlotTables& slots, [[maybe_unused]] int slot) {
  if constexpr (kBuild.readsAnalogByKind) {
    switch (analogKind(slots, slot)) {
      case kAnalogKindK620:
        return qor_k620f_ReadAI;
      case kAnalogKindK610:
        return qor_k610_ReadAI;
      default:
        return nullptr;
    }
  } else {
    return qor_k620f_ReadAI;
  }
}

constexpr int kCurrentOutputSuffix = 4;

}  // namespace

Outcome readAnalogModule(TagContext& call, const ReadTag& tag) {
  const Fields& f = call.fields;
  // No analog input module in the slot: the run gets no value, and the group
  // goes on, since no call failed.
  const AnalogRead read = analogReadFor(call.slots, f.slot);
  if (read == nullptr) return Outcome::success();
  for (std::size_t k = 0; k < tag.runLength; ++k) {
    float value = 0.0f;
    if constexpr (kBuild.analogFailure == AnalogFailure::LastError) clearLibraryReason();
    const int result = read(f.slot, f.channel + static_cast<int>(k), call.suffixDigit, &value);
    if constexpr (kBuild.analogReadPauseMs > 0) os_Sleep(kBuild.analogReadPauseMs);
    if (const Outcome outcome = analogLibraryOutcome(call.errors, result); outcome.failed) {
      return outcome;
    }
    call.stores.storeReal(tag.position + k, value);
  }
  return Outcome::success();
}

// The library's result is not examined: the write reports success.
Outcome writeAnalogOutputModule(TagContext& call, const WriteTag& tag) {
  const Fields& f = call.fields;
  double value = 0.0;
  if (const Outcome outcome = writtenReal(tag.value, value); outcome.failed) return outcome;
  if (call.suffixDigit == kCurrentOutputSuffix) {
    qor_k630_CurrentOut(f.slot, f.channel, narrowToFloat(value));
  } else {
    qor_k630_VoltageOut(f.slot, f.channel, narrowToFloat(value));
  }
  return Outcome::success();
}

}  // namespace varn::driver
