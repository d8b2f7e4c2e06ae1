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

int slotBus() {
  return state().slotBusHandle;
}

int busHandle(const Fields& f) {
  return onParallelBus(f) ? QOR_PARALLEL_BUS : slotBus();
}

// The K7502M is a serial slot module: its digital I/O takes the SDK's
// multi-function forms.
bool isSerialK7502m(const Fields& f) {
  return !onParallelBus(f) && isK7502m(f.slot);
}

// "DICounter" on a K7502M slot (x86 build): the multi-function forms.
bool countsWithMultiFunction(const Fields& f) {
  return kBuild.k7502mDiCounter && isK7502m(f.slot);
}

// Sets or clears one output of a K7502M: both words are read so that the
// other outputs are written back as they are. A bit number outside 0 to 31
// changes nothing. A failed read writes nothing, since a word that was not
// read would switch every other output off.
Outcome writeK7502mBit(const Fields& f, int32_t value) {
  uint32_t diWord = 0;
  uint32_t doWord = 0;
  if (const Outcome read = sdkOutcome(
          qor_ReadDIO_MF(slotBus(), f.slot, f.inputCount, f.outputCount, &diWord, &doWord));
      read.failed) {
    return read;
  }
  if (f.channel >= 0 && f.channel < 32) {
    const uint32_t mask = uint32_t{1} << f.channel;
    doWord = value != 0 ? doWord | mask : doWord & ~mask;
  }
  return sdkOutcome(qor_WriteDO_MF(slotBus(), f.slot, f.outputCount, doWord));
}

}  // namespace

Outcome readLocalDi(const ReadTag& tag) {
  const Fields& f = state().fields;
  const int handle = busHandle(f);
  uint32_t diWord = 0;
  uint32_t doWord = 0;
  int result = 0;
  if (f.outputCount == 0) {
    result = qor_ReadDI(handle, f.slot, f.inputCount, &diWord);
  } else if (isSerialK7502m(f)) {
    result = qor_ReadDIO_MF(handle, f.slot, f.inputCount, f.outputCount, &diWord, &doWord);
  } else {
    result = qor_ReadDIO(handle, f.slot, f.inputCount, f.outputCount, &diWord, &doWord);
  }
  if (const Outcome outcome = sdkOutcome(result); outcome.failed) return outcome;
  // A module without inputs has no bit to give, as on the remote line.
  if (f.inputCount <= 0) return Outcome::success();
  for (std::size_t k = 0; k < tag.runLength; ++k) {
    storeInteger(tag.position + k, bitOfWord(diWord, f.channel + static_cast<int>(k)));
  }
  return Outcome::success();
}

Outcome readLocalDo(const ReadTag& tag) {
  const Fields& f = state().fields;
  uint32_t diWord = 0;
  uint32_t doWord = 0;
  int result = 0;
  if (onParallelBus(f) || f.inputCount == 0) {
    result = qor_ReadDO(busHandle(f), f.slot, f.outputCount, &doWord);
  } else if (isSerialK7502m(f)) {
    result = qor_ReadDIO_MF(slotBus(), f.slot, f.inputCount, f.outputCount, &diWord, &doWord);
  } else {
    result = qor_ReadDIO(slotBus(), f.slot, f.inputCount, f.outputCount, &diWord, &doWord);
  }
  if (const Outcome outcome = sdkOutcome(result); outcome.failed) return outcome;
  storeInteger(tag.position, bitOfWord(doWord, f.channel));
  return Outcome::success();
}

Outcome readLocalAi(const ReadTag& tag) {
  const Fields& f = state().fields;
  if (onParallelBus(f)) return readAnalogModule(tag);
  return readAnalogRun(slotBus(), f.slot, tag);
}

// A negative field 1 names a K630, whose outputs cannot be read back: the
// tag gets no value rather than show one nobody read, and the group goes on.
Outcome readLocalAo(const ReadTag& tag) {
  const Fields& f = state().fields;
  if (onParallelBus(f)) return Outcome::success();
  float value = 0.0f;
  const int result = qor_ReadAO(slotBus(), f.slot, f.channel, f.outputCount, &value);
  if (const Outcome outcome = sdkOutcome(result); outcome.failed) return outcome;
  storeReal(tag.position, value);
  return Outcome::success();
}

// A serial counter module is read on the slot-bus port, like its clear: a
// slot number on the remote line would read whatever module answers there.
Outcome readLocalCounter(const ReadTag& tag) {
  const Fields& f = state().fields;
  if (onParallelBus(f)) return readCounterModule(tag);
  uint32_t count = 0;
  const int result = qor_ReadCNT(slotBus(), f.slot, f.channel, &count);
  if (const Outcome outcome = sdkOutcome(result); outcome.failed) return outcome;
  storeInteger(tag.position, static_cast<int32_t>(count));
  return Outcome::success();
}

Outcome readLocalDiCounter(const ReadTag& tag) {
  const Fields& f = state().fields;
  uint32_t count = 0;
  const int result = countsWithMultiFunction(f)
                         ? qor_ReadDICNT_MF(busHandle(f), f.slot, f.channel, f.inputCount, &count)
                         : qor_ReadDICNT(busHandle(f), f.slot, f.channel, f.inputCount, &count);
  if (const Outcome outcome = sdkOutcome(result); outcome.failed) return outcome;
  storeInteger(tag.position, static_cast<int32_t>(count));
  return Outcome::success();
}

Outcome writeLocalDo(const WriteTag& tag) {
  const Fields& f = state().fields;
  int32_t value = 0;
  if (const Outcome outcome = writtenInteger(tag.value, value); outcome.failed) return outcome;
  if (isSerialK7502m(f)) return writeK7502mBit(f, value);
  return sdkOutcome(qor_WriteDOBit(busHandle(f), f.slot, f.outputCount, f.channel, value));
}

Outcome writeLocalAo(const WriteTag& tag) {
  const Fields& f = state().fields;
  if (onParallelBus(f)) return writeAnalogOutputModule(tag);
  double value = 0.0;
  if (const Outcome outcome = writtenReal(tag.value, value); outcome.failed) return outcome;
  return sdkOutcome(qor_WriteAO(slotBus(), f.slot, f.channel, f.outputCount, narrowToFloat(value)));
}

// Any value written to a counter clears it.
Outcome writeLocalCounter(const WriteTag& tag) {
  const Fields& f = state().fields;
  if (onParallelBus(f)) return writeCounterModule(tag);
  return sdkOutcome(qor_ClearCNT(slotBus(), f.slot, f.channel));
}

Outcome writeLocalDiCounter(const WriteTag&) {
  const Fields& f = state().fields;
  const int result = countsWithMultiFunction(f)
                         ? qor_ClearDICNT_MF(busHandle(f), f.slot, f.channel, f.inputCount)
                         : qor_ClearDICNT(busHandle(f), f.slot, f.channel, f.inputCount);
  return sdkOutcome(result);
}

}  // namespace varn::driver
