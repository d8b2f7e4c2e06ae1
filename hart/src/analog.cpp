// Calibration, channel values and high/low latches. Value replies have fixed
// lengths; the decimal reads know the module's out-of-range markers.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "exchange.h"
#include "this_build.h"

namespace varn::hart {
namespace {

// Reply lengths after the carriage return is cut.
constexpr size_t kDecimalLength = 8;      // lead, then one 7-character value
constexpr size_t kHexLength = 5;          // lead, then 4 hex digits
constexpr size_t kAllDecimalLength = 57;  // lead, then eight 7-character values
constexpr size_t kAllHexLength = 33;      // lead, then eight groups of 4 hex digits
constexpr size_t kValueWidth = 7;
constexpr size_t kHexGroupWidth = 4;

// A value reply body (its checksum digits verified and cut) must have its
// fixed length. With the checksum on, a body two characters shorter is
// accepted as well: a module may count its checksum digits into the fixed
// length (the "-0000" marker arrives that way).
bool hasFixedLength(const Initk780hCP& record, const Reply& reply, size_t fixed) {
  return reply.length() == fixed || (record.checksum != 0 && reply.length() + 2 == fixed);
}

float realAt(const Reply& reply, size_t index) {
  return std::strtof(reply.from(index), nullptr);
}

int16_t low16(long value) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(value) & 0xFFFFu));
}

// Markers of the eight-value decimal reads, tested on each value in this order.
struct Marker {
  std::string_view text;
  bool whole;  // the value is exactly the text; otherwise it begins with it
  int32_t result;
};
constexpr std::array kEightValueMarkers{
    Marker{"-0000", true, HART_UNDER_RANGE},    Marker{"+9999", false, HART_OVER_RANGE},
    Marker{"+9999.9", false, HART_OVER_RANGE},  Marker{"+999.99", false, HART_OVER_RANGE},
    Marker{"-999.99", false, HART_UNDER_RANGE}, Marker{"-9999.9", false, HART_UNDER_RANGE},
};
// The value that stands in for a "-0000" marker.
constexpr std::string_view kUnderRangeValue = "-9999";

int32_t transactValueRead(const Initk780hCP& record, Command command, const CommandText& line,
                          Reply& reply, uint16_t timeout, size_t fixedLength) {
  if (const int32_t result = transact(record, command, line, reply, timeout); result != HART_OK) {
    return result;
  }
  return hasFixedLength(record, reply, fixedLength) ? HART_OK : HART_ERR_REPLY_LENGTH;
}

// Splits an eight-value decimal reply (length L) into its values: a value
// starts at a sign, or at a blank in the first column of a value, and the last
// ends at L. More than eight values means the reply is not eight values:
// HART_ERR_REPLY_LENGTH, nothing stored. Otherwise the values found are stored
// from index 0 and the result is that of the last marker, or success.
int32_t storeDecimalValues(const Reply& reply, float* values) {
  const std::string_view text = reply.view();
  std::array<std::string_view, HART_CHANNELS> tokens;
  size_t count = 0;
  size_t start = 1;  // the first value starts right after the lead, sign or not
  for (size_t i = 2; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : '\0';
    const bool boundary =
        i == text.size() || c == '+' || c == '-' || (c == ' ' && (i - 1) % kValueWidth == 0);
    if (!boundary) continue;
    if (count == tokens.size()) return HART_ERR_REPLY_LENGTH;
    tokens[count++] = text.substr(start, i - start);
    start = i;
  }

  int32_t result = kBuild.valueReadSuccess;
  for (size_t k = 0; k < count; ++k) {
    std::array<char, transport::kReplySize> number{};
    const std::string_view token = tokens[k];
    std::memcpy(number.data(), token.data(), token.size());
    for (const Marker& marker : kEightValueMarkers) {
      if (marker.whole ? token == marker.text : token.starts_with(marker.text)) {
        result = marker.result;
        if (marker.whole) {
          std::memcpy(number.data(), kUnderRangeValue.data(), kUnderRangeValue.size());
          number[kUnderRangeValue.size()] = '\0';
        }
        break;
      }
    }
    values[k] = std::strtof(number.data(), nullptr);
  }
  return result;
}

// Eight groups of 4 hex digits from index 1; a group without a number repeats
// the one before it (0 for the first).
void storeHexValues(const Reply& reply, int16_t* values) {
  const std::string_view text = reply.view();
  long previous = 0;
  for (size_t k = 0; k < HART_CHANNELS; ++k) {
    std::array<char, kHexGroupWidth + 1> group{};
    const size_t start = 1 + kHexGroupWidth * k;
    if (start < text.size()) {
      const size_t length = std::min(kHexGroupWidth, text.size() - start);
      std::memcpy(group.data(), text.data() + start, length);
    }
    char* end = nullptr;
    const long value = std::strtol(group.data(), &end, 16);
    if (end != group.data()) previous = value;
    values[k] = low16(previous);
  }
}

Command latchCommand(bool high, Command highCommand, Command lowCommand) {
  return high ? highCommand : lowCommand;
}

}  // namespace

// ---- single values ----

int32_t readChannelReal(const Initk780hCP& record, uint8_t channel, float* value,
                        uint16_t timeout) {
  const CommandText line = CommandText::format(Command::ReadChannel, record, channel);
  Reply reply;
  if (const int32_t result =
          transactValueRead(record, Command::ReadChannel, line, reply, timeout, kDecimalLength);
      result != HART_OK) {
    return result;
  }
  if (!leadMatches(reply, line)) {
    // Controller builds keep the value and say so with 1; varnhart, where 0
    // would pass it off as a good reading, reports the wrong first character.
    if constexpr (!kBuild.controller) return HART_ERR_FIRST_CHARACTER;
    *value = realAt(reply, 1);
    return kBuild.valueReadSuccess;
  }
  *value = realAt(reply, 1);
  const std::string_view text = reply.view();
  // ">-0000" fits the fixed length only with checksum characters behind it.
  if (text.starts_with(">-0000") && text.size() != kDecimalLength) return HART_UNDER_RANGE;
  if (text.starts_with(">+9999") || text == ">+999.99") return HART_OVER_RANGE;
  return HART_OK;
}

int32_t readChannelHex(const Initk780hCP& record, uint8_t channel, int16_t* value,
                       uint16_t timeout) {
  const CommandText line = CommandText::format(Command::ReadChannel, record, channel);
  Reply reply;
  if (const int32_t result =
          transactValueRead(record, Command::ReadChannel, line, reply, timeout, kHexLength);
      result != HART_OK) {
    return result;
  }
  if (!leadMatches(reply, line)) {
    if constexpr (!kBuild.controller) return HART_ERR_FIRST_CHARACTER;
    *value = low16(std::strtol(reply.from(1), nullptr, 16));
    return kBuild.valueReadSuccess;
  }
  *value = low16(std::strtol(reply.from(1), nullptr, 16));
  if (reply.view() == ">8000") return HART_UNDER_RANGE;
  if (reply.view() == ">7FFF") return HART_OVER_RANGE;
  return HART_OK;
}

int32_t readLatchReal(const Initk780hCP& record, bool high, uint8_t channel, float* value,
                      uint16_t timeout) {
  const Command command = latchCommand(high, Command::ReadLatchHigh, Command::ReadLatchLow);
  const CommandText line = CommandText::format(command, record, channel);
  Reply reply;
  if (const int32_t result =
          transactValueRead(record, command, line, reply, timeout, kDecimalLength);
      result != HART_OK) {
    return result;
  }
  if (!leadMatches(reply, line)) return HART_ERR_FIRST_CHARACTER;
  *value = realAt(reply, 1);
  return HART_OK;
}

int32_t readLatchHex(const Initk780hCP& record, bool high, uint8_t channel, uint32_t* value,
                     uint16_t timeout) {
  const Command command = latchCommand(high, Command::ReadLatchHigh, Command::ReadLatchLow);
  const CommandText line = CommandText::format(command, record, channel);
  Reply reply;
  if (const int32_t result = transactValueRead(record, command, line, reply, timeout, kHexLength);
      result != HART_OK) {
    return result;
  }
  if (!leadMatches(reply, line)) return HART_ERR_FIRST_CHARACTER;
  *value = static_cast<uint32_t>(std::strtoul(reply.from(1), nullptr, 16));
  return HART_OK;
}

// ---- all eight channels ----

int32_t readAllReal(const Initk780hCP& record, float* values, uint16_t timeout) {
  const CommandText line = CommandText::format(Command::ReadAll, record);
  Reply reply;
  if (const int32_t result =
          transactValueRead(record, Command::ReadAll, line, reply, timeout, kAllDecimalLength);
      result != HART_OK) {
    return result;
  }
  if (!leadMatches(reply, line)) return HART_ERR_FIRST_CHARACTER;
  return storeDecimalValues(reply, values);
}

int32_t readAllHex(const Initk780hCP& record, int16_t* values, uint16_t timeout) {
  const CommandText line = CommandText::format(Command::ReadAll, record);
  Reply reply;
  if (const int32_t result =
          transactValueRead(record, Command::ReadAll, line, reply, timeout, kAllHexLength);
      result != HART_OK) {
    return result;
  }
  if (!leadMatches(reply, line)) return HART_ERR_FIRST_CHARACTER;
  storeHexValues(reply, values);
  return HART_OK;
}

int32_t readLatchesReal(const Initk780hCP& record, bool high, float* values, uint16_t timeout) {
  const Command command = latchCommand(high, Command::ReadLatchesHigh, Command::ReadLatchesLow);
  const CommandText line = CommandText::format(command, record);
  Reply reply;
  if (const int32_t result =
          transactValueRead(record, command, line, reply, timeout, kAllDecimalLength);
      result != HART_OK) {
    return result;
  }
  if (!leadMatches(reply, line)) return HART_ERR_FIRST_CHARACTER;
  return storeDecimalValues(reply, values);
}

int32_t readLatchesHex(const Initk780hCP& record, bool high, int16_t* values, uint16_t timeout) {
  const Command command = latchCommand(high, Command::ReadLatchesHigh, Command::ReadLatchesLow);
  const CommandText line = CommandText::format(command, record);
  Reply reply;
  if (const int32_t result =
          transactValueRead(record, command, line, reply, timeout, kAllHexLength);
      result != HART_OK) {
    return result;
  }
  if (!leadMatches(reply, line)) return HART_ERR_FIRST_CHARACTER;
  storeHexValues(reply, values);
  return HART_OK;
}

// ---- latch clearing ----

int32_t clearLatches(const Initk780hCP& record, bool high, uint16_t timeout) {
  const Command command = latchCommand(high, Command::ClearLatchesHigh, Command::ClearLatchesLow);
  Reply reply;
  return exchange(record, command, CommandText::format(command, record), reply, timeout);
}

int32_t clearLatch(const Initk780hCP& record, bool high, uint8_t channel, uint16_t timeout) {
  const Command command = latchCommand(high, Command::ClearLatchHigh, Command::ClearLatchLow);
  Reply reply;
  return exchange(record, command, CommandText::format(command, record, channel), reply, timeout);
}

// ---- calibration ----

namespace {

// Calibration on, the channel's calibration, and calibration off unless the
// caller keeps it on for the next channel. A failure ends the sequence.
int32_t calibrate(const Initk780hCP& record, Command calibration, uint8_t channel, bool switchOff,
                  uint16_t timeout) {
  Reply reply;
  if (const int32_t result =
          exchange(record, Command::CalibrationOn,
                   CommandText::format(Command::CalibrationOn, record), reply, timeout);
      result != HART_OK) {
    return result;
  }
  if (const int32_t result = exchange(
          record, calibration, CommandText::format(calibration, record, channel), reply, timeout);
      result != HART_OK) {
    return result;
  }
  if (!switchOff) return HART_OK;
  return exchange(record, Command::CalibrationOff,
                  CommandText::format(Command::CalibrationOff, record), reply, timeout);
}

constexpr uint8_t kLastChannel = HART_CHANNELS - 1;

}  // namespace

int32_t calibrateZero(const Initk780hCP& record, uint8_t channel, uint16_t timeout) {
  return calibrate(record, Command::ZeroCalibration, channel, true, timeout);
}

int32_t calibrateFull(const Initk780hCP& record, uint8_t channel, uint16_t timeout) {
  // Full-scale calibration runs channel by channel: it stays on until channel 7.
  return calibrate(record, Command::FullCalibration, channel, channel == kLastChannel, timeout);
}

}  // namespace varn::hart
