// "PWM": the K650 PWM module. A read takes digital inputs as a run of bits,
// from the K650's own input word (field 1 negative) or from a digital module
// read through the SDK on the slot-bus port (field 1 zero or more). A write
// runs one of ten K650 operations, chosen by field 1 read as hexadecimal,
// with the numbers of the written text (the slot among them, first).
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "qor_k650.h"
#include "qorsdk.h"
#include "slot_modules.h"
#include "udrv_status.h"

namespace varn::driver {
namespace {

constexpr std::size_t kMaxPwmNumbers = 4;
using PwmNumbers = std::array<uint32_t, kMaxPwmNumbers>;

// Slots and channels travel as the library's int; a number past its range
// becomes a negative one, which the library refuses.
int asInt(uint32_t number) {
  return static_cast<int>(number);
}

struct PwmOperation {
  std::size_t numbers;  // how many of the text's numbers it takes
  int (*run)(const PwmNumbers& p);
};

// By field 1, 1 to A.
// clang-format off
constexpr std::array<PwmOperation, 10> kPwmOperations{{
    {4, [](const PwmNumbers& p) { return qor_k650_SetPWMDuty_Deci(asInt(p[0]), asInt(p[1]), p[2], p[3]); }},
    {4, [](const PwmNumbers& p) { return qor_k650_SetPWMDutyCount(asInt(p[0]), asInt(p[1]), p[2], p[3]); }},
    {3, [](const PwmNumbers& p) { return qor_k650_SetPWMCountMode(asInt(p[0]), asInt(p[1]), static_cast<uint8_t>(p[2])); }},
    {3, [](const PwmNumbers& p) { return qor_k650_SetBurstCount(asInt(p[0]), asInt(p[1]), p[2]); }},
    {2, [](const PwmNumbers& p) { return qor_k650_PWM_Start(asInt(p[0]), asInt(p[1])); }},
    {2, [](const PwmNumbers& p) { return qor_k650_PWM_Stop(asInt(p[0]), asInt(p[1])); }},
    {3, [](const PwmNumbers& p) { return qor_k650_SetSyncChannel(asInt(p[0]), asInt(p[1]), p[2]); }},
    {1, [](const PwmNumbers& p) { return qor_k650_Sync_Start(asInt(p[0])); }},
    {1, [](const PwmNumbers& p) { return qor_k650_Sync_Stop(asInt(p[0])); }},
    {3, [](const PwmNumbers& p) { return qor_k650_SetHardwareTrigChannel(asInt(p[0]), asInt(p[1]), p[2]); }},
}};
// clang-format on

// An unsigned decimal number that is the whole piece and fits 32 bits; no
// sign, blank or empty piece, so that a typing error never runs an operation
// with a number nobody wrote.
std::optional<uint32_t> parsePwmNumber(std::string_view piece) {
  if (piece.empty() || piece[0] < '0' || piece[0] > '9') return std::nullopt;
  uint32_t number = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
  if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return number;
}

// The text split at each ":" into at most four numbers; pieces after the
// fourth are not used. Nothing when one of the four is not a number.
std::optional<std::size_t> parsePwmNumbers(std::string_view text, PwmNumbers& numbers) {
  std::size_t count = 0;
  while (count < kMaxPwmNumbers) {
    const std::size_t colon = text.find(':');
    const std::optional<uint32_t> number = parsePwmNumber(text.substr(0, colon));
    if (!number) return std::nullopt;
    numbers[count++] = *number;
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
  }
  return count;
}

// The numbers of the written value: a text record's (also an unset type's,
// the family's own), or an integer record's one non-negative number.
std::optional<std::size_t> writtenNumbers(const Value& value, PwmNumbers& numbers) {
  if (value.type == 0 || value.type == UDRV_TYPE_TEXT) {
    std::string text;
    for (const HostChar c : value.value.text) {
      if (c == HostChar{}) break;
      text.push_back(toNarrowChar(c));
    }
    return parsePwmNumbers(text, numbers);
  }
  int32_t integer = 0;
  if (writtenInteger(value, integer).failed || integer < 0) return std::nullopt;
  numbers[0] = static_cast<uint32_t>(integer);
  return 1;
}

}  // namespace

Outcome readPwm(TagContext& call, const ReadTag& tag) {
  const Fields& f = call.fields;
  uint32_t diWord = 0;
  Outcome outcome;
  if (f.moduleAddress < 0) {
    uint32_t runWord = 0;  // the outputs' states, not delivered
    outcome =
        callModuleLibrary(call.errors, [&] { return qor_k650_GetDI(f.slot, &diWord, &runWord); });
  } else {
    // The slot-bus port, which reaches the slot's module: the remote line
    // would read a remote module in its place.
    outcome =
        sdkOutcome(call.errors, qor_ReadDI(call.ports.slotBus, f.slot, f.inputCount, &diWord));
  }
  if (outcome.failed) return outcome;
  for (std::size_t k = 0; k < tag.runLength; ++k) {
    call.stores.storeInteger(tag.position + k, bitOfWord(diWord, f.channel + static_cast<int>(k)));
  }
  return Outcome::success();
}

Outcome writePwm(TagContext& call, const WriteTag& tag) {
  const int selector = call.fields.moduleAddress;
  if (selector < 1 || selector > static_cast<int>(kPwmOperations.size())) {
    return Outcome::failure(UDRV_STATUS_BAD_FIELD);
  }
  const PwmOperation& operation = kPwmOperations[static_cast<std::size_t>(selector - 1)];
  PwmNumbers numbers{};
  const std::optional<std::size_t> count = writtenNumbers(tag.value, numbers);
  if (!count || *count < operation.numbers) return Outcome::failure(UDRV_STATUS_BAD_VALUE);
  return callModuleLibrary(call.errors, [&] { return operation.run(numbers); });
}

}  // namespace varn::driver
