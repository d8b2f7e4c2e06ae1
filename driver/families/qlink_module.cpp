// "QLINK": points of the QLINK stations behind a K670 master module, named by
// fields 3 and 4 (the station's address parts) and field 5 (the bit). Only a
// negative field 1 reaches the module; otherwise a tag does nothing.
#include "qor_k670.h"
#include "slot_modules.h"

namespace varn::driver {

// A run reads up to one station word's bits, whatever field 3 holds.
int qlinkRun(const Fields&) {
  return QOR_K670_BITS;
}

// One library read per tag; its result is the bit, with no failure to report.
Outcome readQlink(TagContext& call, const ReadTag& tag) {
  const Fields& f = call.fields;
  if (f.moduleAddress >= 0) return Outcome::success();
  for (std::size_t k = 0; k < tag.runLength; ++k) {
    call.stores.storeQlink(tag.position + k, qor_k670_ReadDIBit(f.slot, f.inputCount, f.outputCount,
                                                                f.channel + static_cast<int>(k)));
  }
  return Outcome::success();
}

// The library's result is not examined: the write reports success.
Outcome writeQlink(TagContext& call, const WriteTag& tag) {
  const Fields& f = call.fields;
  if (f.moduleAddress >= 0) return Outcome::success();
  int32_t value = 0;
  if (const Outcome outcome = writtenInteger(tag.value, value); outcome.failed) return outcome;
  qor_k670_WriteDOBit(f.slot, f.inputCount, f.outputCount, f.channel, value);
  return Outcome::success();
}

}  // namespace varn::driver
