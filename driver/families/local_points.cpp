// Slot modules through the SDK: "DI", "DO", "AI", "AO", "Counter" and
// "DICounter" on the on-board branch. The sign of field 1 picks the bus: a
// negative field 1 is the parallel slot bus (the null handle), zero or more
// the serial slot bus (the slot-bus port). On the parallel bus "AI", "AO" and
// "Counter" are the modules with libraries of their own (slot_modules.h).
// Slots are field 2 as the controller numbers them (CE from 0, x86 from 1).
#include <cstdint>

#include "qorsdk.h"
#include "slot_modules.h"

namespace varn::driver {
namespace {

bool onParallelBus(const Fields& f) {
  return f.moduleAddress < 0;
}

int busHandle(const TagContext& call) {
  return onParallelBus(call.fields) ? QOR_PARALLEL_BUS : call.ports.slotBus;
}

// The K7502M is a serial slot module: its digital I/O takes the SDK's
// multi-function forms.
bool isSerialK7502m(const TagContext& call) {
  return !onParallelBus(call.fields) && isK7502m(call.slots, call.fields.slot);
}

// "DICounter" on a K7502M slot (x86 build): the multi-function forms.
bool countsWithMultiFunction(const TagContext& call) {
  return kBuild.k7502mDiCounter && isK7502m(call.slots, call.fields.slot);
}

// Sets or clears one output of a K7502M: both words are read so that the
// other outputs are written back as they are. A bit number outside 0 to 31
// changes nothing. A failed read writes nothing, since a word that was not
// read would switch every other output off.
Outcome writeK7502mBit(TagContext& call, int32_t value) {
  const Fields& f = call.fields;
  const int slotBus = call.ports.slotBus;
  uint32_t diWord = 0;
  uint32_t doWord = 0;
  if (const Outcome read = sdkOutcome(call.errors, qor_ReadDIO_MF(slotBus, f.slot, f.inputCount,
                                                                  f.outputCount, &diWord, &doWord));
      read.failed) {
    return read;
  }
  if (f.channel >= 0 && f.channel < 32) {
    const uint32_t mask = uint32_t{1} << f.channel;
    doWord = value != 0 ? doWord | mask : doWord & ~mask;
  }
  return sdkOutcome(call.errors, qor_WriteDO_MF(slotBus, f.slot, f.outputCount, doWord));
}

}  // namespace

Outcome readLocalDi(TagContext& call, const ReadTag& tag) {
  const Fields& f = call.fields;
  const int handle = busHandle(call);
  uint32_t diWord = 0;
  uint32_t doWord = 0;
  int result = 0;
  if (f.outputCount == 0) {
    result = qor_ReadDI(handle, f.slot, f.inputCount, &diWord);
  } else if (isSerialK7502m(call)) {
    result = qor_ReadDIO_MF(handle, f.slot, f.inputCount, f.outputCount, &diWord, &doWord);
  } else {
    result = qor_ReadDIO(handle, f.slot, f.inputCount, f.outputCount, &diWord, &doWord);
  }
  if (const Outcome outcome = sdkOutcome(call.errors, result); outcome.failed) return outcome;
  // A module without inputs has no bit to give, as on the remote line.
  if (f.inputCount <= 0) return Outcome::success();
  for (std::size_t k = 0; k < tag.runLength; ++k) {
    call.stores.storeInteger(tag.position + k, bitOfWord(diWord, f.channel + static_cast<int>(k)));
  }
  return Outcome::success();
}

Outcome readLocalDo(TagContext& call, const ReadTag& tag) {
  const Fields& f = call.fields;
  uint32_t diWord = 0;
  uint32_t doWord = 0;
  int result = 0;
  if (onParallelBus(f) || f.inputCount == 0) {
    result = qor_ReadDO(busHandle(call), f.slot, f.outputCount, &doWord);
  } else if (isSerialK7502m(call)) {
    result =
        qor_ReadDIO_MF(call.ports.slotBus, f.slot, f.inputCount, f.outputCount, &diWord, &doWord);
  } else {
    result = qor_ReadDIO(call.ports.slotBus, f.slot, f.inputCount, f.outputCount, &diWord, &doWord);
  }
  if (const Outcome outcome = sdkOutcome(call.errors, result); outcome.failed) return outcome;
  call.stores.storeInteger(tag.position, bitOfWord(doWord, f.channel));
  return Outcome::success();
}

Outcome readLocalAi(TagContext& call, const ReadTag& tag) {
  const Fields& f = call.fields;
  if (onParallelBus(f)) return readAnalogModule(call, tag);
  return readAnalogRun(call, call.ports.slotBus, f.slot, tag);
}

// A negative field 1 names a K630, whose outputs cannot be read back: the
// tag gets no value rather than show one nobody read, and the group goes on.
Outcome readLocalAo(TagContext& call, const ReadTag& tag) {
  const Fields& f = call.fields;
  if (onParallelBus(f)) return Outcome::success();
  float value = 0.0f;
  const int result = qor_ReadAO(call.ports.slotBus, f.slot, f.channel, f.outputCount, &value);
  if (const Outcome outcome = sdkOutcome(call.errors, result); outcome.failed) return outcome;
  call.stores.storeReal(tag.position, value);
  return Outcome::success();
}

// A serial counter module is read on the slot-bus port, like its clear: a
// slot number on the remote line would read whatever module answers there.
Outcome readLocalCounter(TagContext& call, const ReadTag& tag) {
  const Fields& f = call.fields;
  if (onParallelBus(f)) return readCounterModule(call, tag);
  uint32_t count = 0;
  const int result = qor_ReadCNT(call.ports.slotBus, f.slot, f.channel, &count);
  if (const Outcome outcome = sdkOutcome(call.errors, result); outcome.failed) return outcome;
  call.stores.storeInteger(tag.position, static_cast<int32_t>(count));
  return Outcome::success();
}

Outcome readLocalDiCounter(TagContext& call, const ReadTag& tag) {
  const Fields& f = call.fields;
  uint32_t count = 0;
  const int result =
      countsWithMultiFunction(call)
          ? qor_ReadDICNT_MF(busHandle(call), f.slot, f.channel, f.inputCount, &count)
          : qor_ReadDICNT(busHandle(call), f.slot, f.channel, f.inputCount, &count);
  if (const Outcome outcome = sdkOutcome(call.errors, result); outcome.failed) return outcome;
  call.stores.storeInteger(tag.position, static_cast<int32_t>(count));
  return Outcome::success();
}

Outcome writeLocalDo(TagContext& call, const WriteTag& tag) {
  const Fields& f = call.fields;
  int32_t value = 0;
  if (const Outcome outcome = writtenInteger(tag.value, value); outcome.failed) return outcome;
  if (isSerialK7502m(call)) return writeK7502mBit(call, value);
  return sdkOutcome(call.errors,
                    qor_WriteDOBit(busHandle(call), f.slot, f.outputCount, f.channel, value));
}

Outcome writeLocalAo(TagContext& call, const WriteTag& tag) {
  const Fields& f = call.fields;
  if (onParallelBus(f)) return writeAnalogOutputModule(call, tag);
  double value = 0.0;
  if (const Outcome outcome = writtenReal(tag.value, value); outcome.failed) return outcome;
  return sdkOutcome(call.errors, qor_WriteAO(call.ports.slotBus, f.slot, f.channel, f.outputCount,
                                             narrowToFloat(value)));
}

// Any value written to a counter clears it.
Outcome writeLocalCounter(TagContext& call, const WriteTag& tag) {
  const Fields& f = call.fields;
  if (onParallelBus(f)) return writeCounterModule(call, tag);
  return sdkOutcome(call.errors, qor_ClearCNT(call.ports.slotBus, f.slot, f.channel));
}

Outcome writeLocalDiCounter(TagContext& call, const WriteTag&) {
  const Fields& f = call.fields;
  const int result = countsWithMultiFunction(call)
                         ? qor_ClearDICNT_MF(busHandle(call), f.slot, f.channel, f.inputCount)
                         : qor_ClearDICNT(busHandle(call), f.slot, f.channel, f.inputCount);
  return sdkOutcome(call.errors, result);
}

}  // namespace varn::driver
