// The calibration fields of the board EEPROM: 8 ASCII characters each, read
// through the board SDK from the calibration block.
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <system_error>

#include "board.h"
#include "zbboardsdk.h"

namespace varn::boards {
namespace {

constexpr int kCalibrationBlock = 7;
constexpr int kFieldLength = 8;
constexpr float kMissing = 10.0f;  // what a field that is not there reads as
constexpr double kGainScale = 100.0;

// The text as a single-precision number, the way a "%f" conversion reads it
// (an optional sign, then the longest decimal number at the start), but
// independent of the process's locale. Nothing when no number starts the
// text or the number is not finite.
std::optional<float> convert(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;  // "+-" is no number
  }
  float value = 0.0f;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

float fieldValue(const uint8_t* bytes, Field field, bool isOutputGain) {
  std::array<char, kFieldLength> characters{};
  std::size_t length = 0;
  while (length < characters.size() && bytes[length] != 0) {
    characters[length] = static_cast<char>(bytes[length]);
    ++length;
  }
  const std::string_view text(characters.data(), length);
  const bool passes =
      field == Field::Gain ? text.starts_with('0') : text.starts_with('+') || text.starts_with('-');
  if (!passes) return kMissing;
  const std::optional<float> value = convert(text);
  if (!value) return kMissing;
  if (field == Field::Offset) return *value;
  if (isOutputGain && kBoard.zeroOutputGainIsMissing && static_cast<double>(*value) == 0.0) {
    return kMissing;
  }
  return static_cast<float>(static_cast<double>(*value) / kGainScale);
}

float readField(int address, Field field, bool isOutputGain) {
  // Cleared first, so that a read that leaves the buffer alone finds no field.
  std::array<uint8_t, kFieldLength> buffer{};
  if ((ZEE_MultiRead(kCalibrationBlock, address, kFieldLength, buffer.data()) & 0xFF) == 0) {
    return kMissing;
  }
  return fieldValue(buffer.data(), field, isOutputGain);
}

float readInputField(int record, Field field) {
  if (record < 0 || static_cast<std::size_t>(record) >= kBoard.inputRecords.size()) {
    return kMissing;
  }
  const CalibrationRecord& entry = kBoard.inputRecords[static_cast<std::size_t>(record)];
  return readField(field == Field::Gain ? entry.gainAt : entry.offsetAt, field, false);
}

float readOutputField(int channel, Field field) {
  if (channel < 0 || static_cast<std::size_t>(channel) >= kBoard.outputRecords.size()) {
    return kMissing;
  }
  const CalibrationRecord& entry = kBoard.outputRecords[static_cast<std::size_t>(channel)];
  return readField(field == Field::Gain ? entry.gainAt : entry.offsetAt, field, true);
}

}  // namespace varn::boards
