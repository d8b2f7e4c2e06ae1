// The front panel of a CE-line controller: "KPBACKLIGHT", "KPLED" (field 1
// read as hexadecimal: the LED) and "KPBUZZER" (field 1 read as decimal: the
// selector). These tags always take the remote branch. The SDK's results are
// not examined: a write reports success, a read sets no status; except that
// a tone the SDK did not report is neither delivered nor written back, and a
// write that wrote nothing for that reason fails with the SDK's last error.
#include <cstdint>

#include "families.h"
#include "qorsdk.h"

namespace varn::driver {
namespace {

// "KPBUZZER" selectors.
enum BuzzerSelector : int {
  kBeep = 1,        // write: beep with the two parameters (value > 0), or stop
  kBeepFirst = 2,   // the first beep parameter
  kBeepSecond = 3,  // the second beep parameter
  kFrequency = 11,  // the buzzer's frequency, its duty kept
  kDuty = 12,       // the buzzer's duty, its frequency kept
};

struct Tone {
  int frequency = 0;
  int duty = 0;
};

// The SDK's boolean result: the low byte is zero on failure.
int fetchTone(Tone& tone) {
  return qor_GetBuzzerFreqDuty(&tone.frequency, &tone.duty);
}

}  // namespace

Outcome writeBacklight(TagContext&, const WriteTag& tag) {
  int32_t value = 0;
  if (const Outcome outcome = writtenInteger(tag.value, value); outcome.failed) return outcome;
  qor_SetBackLight(value);
  return Outcome::success();
}

// The LED takes the inverse of the written truth value; an index other than
// 0 or 1 does nothing.
Outcome writeLed(TagContext& call, const WriteTag& tag) {
  const int led = call.fields.moduleAddress;
  if (led < 0 || led >= QOR_LED_COUNT) return Outcome::success();
  int32_t value = 0;
  if (const Outcome outcome = writtenInteger(tag.value, value); outcome.failed) return outcome;
  qor_EnableLEDs(led, value == 0 ? 1 : 0);
  return Outcome::success();
}

Outcome readBuzzer(TagContext& call, const ReadTag& tag) {
  const ModuleMemory& memory = call.modules;
  switch (call.fields.selector) {
    case kBeepFirst:
      call.stores.storeInteger(tag.position, memory.beepFirst);
      break;
    case kBeepSecond:
      call.stores.storeInteger(tag.position, memory.beepSecond);
      break;
    case kFrequency:
    case kDuty:
      if (Tone tone; (fetchTone(tone) & 0xFF) != 0) {
        call.stores.storeInteger(tag.position,
                                 call.fields.selector == kFrequency ? tone.frequency : tone.duty);
      }
      break;
    default:
      break;
  }
  return Outcome::success();
}

Outcome writeBuzzer(TagContext& call, const WriteTag& tag) {
  ModuleMemory& memory = call.modules;
  int32_t value = 0;
  if (const Outcome outcome = writtenInteger(tag.value, value); outcome.failed) return outcome;
  switch (call.fields.selector) {
    case kBeep:
      if (value > 0) {
        qor_BuzzerBeep(memory.beepFirst, memory.beepSecond);
      } else {
        qor_StopBuzzer();
      }
      break;
    case kBeepFirst:
      memory.beepFirst = static_cast<uint16_t>(value);
      break;
    case kBeepSecond:
      memory.beepSecond = static_cast<uint16_t>(value);
      break;
    case kFrequency:
    case kDuty: {
      // The other setting is written back as the SDK reports it; without
      // that report it is not known, nothing is written, and the write fails
      // rather than report a tone it never set.
      Tone tone;
      if (const Outcome outcome = sdkOutcome(call.errors, fetchTone(tone)); outcome.failed)
        return outcome;
      if (call.fields.selector == kFrequency) {
        qor_SetBuzzerFreqDuty(value, tone.duty);
      } else {
        qor_SetBuzzerFreqDuty(tone.frequency, value);
      }
      break;
    }
    default:
      break;
  }
  return Outcome::success();
}

}  // namespace varn::driver
