// The settings and value records of a build, filled and read field by field:
// only the fields the driver reads or writes are touched, the rest stay zero.
#pragma once

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "varn/host/build_traits.h"
#include "varn/host/text.h"

namespace varn::host {

template <Build B>
typename BuildTraits<B>::SettingsRecord makeSettingsRecord(const Settings& settings) {
  using Traits = BuildTraits<B>;
  using HostChar = typename Traits::HostChar;
  typename Traits::SettingsRecord record{};
  record.portIndex = settings.portIndex;
  record.baudRate = settings.baudRate;
  record.dataBits = settings.dataBits;
  record.stopBitCode = settings.stopBitCode;
  record.parityCode = settings.parityCode;
  record.checksumFlag = static_cast<HostChar>(settings.checksum ? UDRV_CHECKSUM_ON : '0');
  // The x86 record holds a 16-bit time-out; the host file keeps it in range.
  record.timeoutMs = static_cast<decltype(record.timeoutMs)>(settings.timeoutMs);
  if constexpr (Traits::kHasPortPrefix) {
    const auto prefix = toHostText<HostChar>(settings.portPrefix);
    const size_t room = std::size(record.portPrefix) - 1;
    if (prefix.size() > room)
      throw std::length_error("port prefix longer than the settings record");
    std::copy(prefix.begin(), prefix.end(), record.portPrefix);
  }
  return record;
}

// Fills one value record for a write: type and value, nothing else.
template <Build B>
void fillValueRecord(const Value& value, typename BuildTraits<B>::ValueRecord& record) {
  using Traits = BuildTraits<B>;
  record.type = value.type;
  switch (value.type) {
    case UDRV_TYPE_INTEGER:
      record.value.integer = value.integer;
      break;
    case UDRV_TYPE_REAL:
      record.value.real = value.real;
      break;
    case UDRV_TYPE_TEXT: {
      const auto text = toHostText<typename Traits::HostChar>(value.text);
      if (text.size() > Traits::kLimits.textChars) {
        throw std::length_error("text of " + std::to_string(text.size()) +
                                " characters does not fit a value record (at most " +
                                std::to_string(Traits::kLimits.textChars) + ")");
      }
      std::copy(text.begin(), text.end(), record.value.text);
      record.value.text[text.size()] = 0;
      break;
    }
    default:
      throw std::invalid_argument("value of unknown type " + std::to_string(value.type));
  }
}

// Reads a record the finishing call filled. A text is read up to its
// terminator or the end of the record's room, never beyond.
template <Build B>
Value readValueRecord(const typename BuildTraits<B>::ValueRecord& record) {
  using HostChar = typename BuildTraits<B>::HostChar;
  Value value;
  value.type = record.type;
  switch (record.type) {
    case UDRV_TYPE_INTEGER:
      value.integer = record.value.integer;
      break;
    case UDRV_TYPE_REAL:
      value.real = record.value.real;
      break;
    case UDRV_TYPE_TEXT: {
      const HostChar* begin = record.value.text;
      const HostChar* end = std::find(begin, begin + std::size(record.value.text), HostChar{0});
      value.text = fromHostText<HostChar>(std::basic_string_view<HostChar>(begin, end - begin));
      break;
    }
    default:
      break;
  }
  return value;
}

}  // namespace varn::host
