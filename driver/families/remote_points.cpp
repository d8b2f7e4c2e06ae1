// Remote module points: "DI", "DO", "AI", "AO", "Counter" and "DICounter" on
// the remote branch, through the SDK's remote-module operations on the
// remote-line port.
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "families.h"
#include "qorsdk.h"

namespace varn::driver {
namespace {

// Slot argument of a remote-module operation: the module address with the
// remote bit.
int remoteSlot(const Fields& fields) {
  return static_cast<int>(fields.moduleAddress) | QOR_REMOTE;
}

// Bit number of a digital word. Negative bit numbers read 0 in both builds.
int32_t bitOf(uint32_t word, int bit) {
  if (bit < 0) return 0;
  if constexpr (kBuild.wrapsBitNumber) {
    bit %= 32;
  } else if (bit >= 32) {
    return 0;
  }
  return static_cast<int32_t>((word >> bit) & 1u);
}

// The array starts as NaN, which no reply value reads as: the SDK leaves the
// channels its reply did not carry as they were, so a channel still NaN was
// not in the reply (a module with fewer channels, or a cut reply).
constexpr float kNotCarried = std::numeric_limits<float>::quiet_NaN();

// The reading of an analog channel, or nothing for a channel the array does
// not have or the reply did not carry: no reading, rather than a plausible 0.
std::optional<float> channelOf(const std::array<float, QOR_AI_CHANNELS>& values, int channel) {
  if (channel < 0 || channel >= QOR_AI_CHANNELS) return std::nullopt;
  const float value = values[static_cast<std::size_t>(channel)];
  if (std::isnan(value)) return std::nullopt;
  return value;
}

bool isToleratedAiError(int32_t code) {
  return code == QOR_ERR_AI_UNDER_RANGE || code == QOR_ERR_AI_OVER_RANGE;
}

}  // namespace

int inputCountRun(const Fields& fields) {
  return fields.inputCount;
}

Outcome readRemoteDi(TagContext& call, const ReadTag& tag) {
  const Fields& f = call.fields;
  uint32_t diWord = 0;
  uint32_t doWord = 0;
  const bool withOutputs =
      kBuild.diUsesDioWhenOutputsNonZero ? f.outputCount != 0 : f.outputCount > 0;
  const int result = withOutputs
                         ? qor_ReadDIO(call.ports.remote, remoteSlot(f), f.inputCount,
                                       f.outputCount, &diWord, &doWord)
                         : qor_ReadDI(call.ports.remote, remoteSlot(f), f.inputCount, &diWord);
  if (const Outcome outcome = sdkOutcome(call.errors, result); outcome.failed) return outcome;
  if (f.inputCount <= 0) return Outcome::success();
  for (std::size_t k = 0; k < tag.runLength; ++k) {
    call.stores.storeInteger(tag.position + k, bitOf(diWord, f.channel + static_cast<int>(k)));
  }
  return Outcome::success();
}

Outcome readRemoteDo(TagContext& call, const ReadTag& tag) {
  const Fields& f = call.fields;
  uint32_t diWord = 0;
  uint32_t doWord = 0;
  const bool plain = kBuild.readsDoPlainOnly || f.inputCount == 0;
  const int result = plain ? qor_ReadDO(call.ports.remote, remoteSlot(f), f.outputCount, &doWord)
                           : qor_ReadDIO(call.ports.remote, remoteSlot(f), f.inputCount,
                                         f.outputCount, &diWord, &doWord);
  if (const Outcome outcome = sdkOutcome(call.errors, result); outcome.failed) return outcome;
  call.stores.storeInteger(tag.position, bitOf(doWord, f.channel));
  return Outcome::success();
}

Outcome readRemoteAi(TagContext& call, const ReadTag& tag) {
  return readAnalogRun(call, call.ports.remote, remoteSlot(call.fields), tag);
}

Outcome readAnalogRun(TagContext& call, int handle, int slot, const ReadTag& tag) {
  const Fields& f = call.fields;
  std::array<float, QOR_AI_CHANNELS> values;
  values.fill(kNotCarried);
  const int result = qor_ReadAIAll(handle, slot, values.data());
  // Under- and over-range still fill the array: the code is kept as the last
  // error and the values are used.
  if (const Outcome outcome = sdkOutcome(call.errors, result);
      outcome.failed && !isToleratedAiError(outcome.status)) {
    return outcome;
  }
  if (f.inputCount <= 0) return Outcome::success();
  for (std::size_t k = 0; k < tag.runLength; ++k) {
    const std::optional<float> value = channelOf(values, f.channel + static_cast<int>(k));
    if (value) call.stores.storeReal(tag.position + k, *value);  // otherwise the tag stays unserved
  }
  return Outcome::success();
}

Outcome readRemoteAo(TagContext& call, const ReadTag& tag) {
  const Fields& f = call.fields;
  float value = 0.0f;
  const int result = qor_ReadAO(call.ports.remote, remoteSlot(f), f.channel, f.outputCount, &value);
  if (const Outcome outcome = sdkOutcome(call.errors, result); outcome.failed) return outcome;
  call.stores.storeReal(tag.position, value);
  return Outcome::success();
}

Outcome readRemoteCounter(TagContext& call, const ReadTag& tag) {
  const Fields& f = call.fields;
  uint32_t count = 0;
  const int result = qor_ReadCNT(call.ports.remote, remoteSlot(f), f.channel, &count);
  if (const Outcome outcome = sdkOutcome(call.errors, result); outcome.failed) return outcome;
  call.stores.storeInteger(tag.position, static_cast<int32_t>(count));
  return Outcome::success();
}

Outcome readRemoteDiCounter(TagContext& call, const ReadTag& tag) {
  const Fields& f = call.fields;
  uint32_t count = 0;
  const int result =
      qor_ReadDICNT(call.ports.remote, remoteSlot(f), f.channel, f.inputCount, &count);
  if (const Outcome outcome = sdkOutcome(call.errors, result); outcome.failed) return outcome;
  call.stores.storeInteger(tag.position, static_cast<int32_t>(count));
  return Outcome::success();
}

Outcome writeRemoteDo(TagContext& call, const WriteTag& tag) {
  const Fields& f = call.fields;
  int32_t value = 0;
  if (const Outcome outcome = writtenInteger(tag.value, value); outcome.failed) return outcome;
  return sdkOutcome(call.errors, qor_WriteDOBit(call.ports.remote, remoteSlot(f), f.outputCount,
                                                f.channel, value));
}

Outcome writeRemoteAo(TagContext& call, const WriteTag& tag) {
  const Fields& f = call.fields;
  double value = 0.0;
  if (const Outcome outcome = writtenReal(tag.value, value); outcome.failed) return outcome;
  return sdkOutcome(call.errors, qor_WriteAO(call.ports.remote, remoteSlot(f), f.channel,
                                             f.outputCount, narrowToFloat(value)));
}

// Any value written to a counter clears it.
Outcome writeRemoteCounter(TagContext& call, const WriteTag&) {
  const Fields& f = call.fields;
  return sdkOutcome(call.errors, qor_ClearCNT(call.ports.remote, remoteSlot(f), f.channel));
}

Outcome writeRemoteDiCounter(TagContext& call, const WriteTag&) {
  const Fields& f = call.fields;
  return sdkOutcome(call.errors,
                    qor_ClearDICNT(call.ports.remote, remoteSlot(f), f.channel, f.inputCount));
}

}  // namespace varn::driver
