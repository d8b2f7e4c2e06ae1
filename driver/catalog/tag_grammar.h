// Tag header and address grammar: the keyword cut, the suffix digit, the
// address fields and the number parsing shared by every family. Written for
// both host text widths (8-bit and 16-bit characters) and both controller
// lines, so that the two driver builds and varn-host read a tag alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "driver_line.h"

namespace varn::driver {

enum class Use { Read, Write };

inline constexpr std::size_t kAddressChars = 49;  // longest address, terminator excluded
inline constexpr char32_t kFieldSeparator = ':';

// The last address field a read (7) or a write (5) takes; later fields are
// not read.
constexpr int lastFieldOf(Use use) {
  return use == Use::Read ? 7 : 5;
}

// The CE line also reads field 1 as decimal: the panel's selector.
constexpr bool parsesSelector(Line line) {
  return line == Line::Ce;
}

// Address fields of the tag being served (all numbers 16-bit after parsing).
struct Fields {
  int16_t moduleAddress = 0;                          // field 1, hexadecimal
  int16_t selector = 0;                               // field 1 read as decimal (CE only)
  int16_t slot = 0;                                   // field 2
  int16_t inputCount = 0;                             // field 3
  int16_t outputCount = 0;                            // field 4
  int16_t channel = 0;                                // field 5
  std::array<char, kAddressChars + 1> requestText{};  // field 6 (reads only)
  uint8_t startIndex = 0;                             // field 7, low 8 bits (reads only)
};

constexpr int digitValue(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a') + 10;
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A') + 10;
  return -1;
}

// The digits of base 10 or 16 at the start of text, up to the first
// character that is not a digit of the base, and how many there were; no
// digits give 0. The arithmetic wraps modulo 2^64, which keeps exact the low
// bits that callers keep, however long the digit string.
struct DigitsRead {
  uint64_t value = 0;
  std::size_t used = 0;
};

template <typename Char>
DigitsRead readDigits(std::basic_string_view<Char> text, int base) {
  DigitsRead read;
  for (; read.used < text.size(); ++read.used) {
    const int digit = digitValue(static_cast<char32_t>(text[read.used]));
    if (digit < 0 || digit >= base) break;
    read.value = read.value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  return read;
}

template <typename Char>
uint64_t parseDigits(std::basic_string_view<Char> text, int base) {
  return readDigits(text, base).value;
}

// A number as read from the start of a text, and whether the text is
// nothing but that number.
struct NumberRead {
  int64_t value = 0;
  bool whole = false;  // the text is exactly a number: sign, digits and nothing else
};

// An optional "+" or "-", then digits as readDigits.
template <typename Char>
NumberRead readNumber(std::basic_string_view<Char> text, int base) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const DigitsRead digits = readDigits(text, base);
  return {static_cast<int64_t>(negative ? 0 - digits.value : digits.value),
          digits.used > 0 && digits.used == text.size()};
}

template <typename Char>
int64_t parseNumber(std::basic_string_view<Char> text, int base) {
  return readNumber(text, base).value;
}

template <typename Integer>
int16_t low16(Integer value) {
  return static_cast<int16_t>(value);
}
template <typename Integer>
uint8_t low8(Integer value) {
  return static_cast<uint8_t>(value);
}

// The header's keyword: the part before its first ":".
template <typename Char>
std::basic_string_view<Char> headerKeyword(std::basic_string_view<Char> header) {
  return header.substr(0, header.find(static_cast<Char>(kFieldSeparator)));
}

// The suffix digit of a header exactly four characters long with ":" at index
// 2. Reads keep 0 to 4, writes only 4; everything else gives 0.
template <typename Char>
int suffixDigit(std::basic_string_view<Char> header, Use use) {
  if (header.size() != 4 || header[2] != static_cast<Char>(kFieldSeparator)) return 0;
  const int digit = static_cast<int>(header[3]) - '0';
  if (use == Use::Read) return digit >= 0 && digit <= 4 ? digit : 0;
  return digit == 4 ? 4 : 0;
}

// The decimal number after the first ":" of a header as the host passed it
// ("SendCmd:3" gives 3); 0 without ":". Wide, so that callers can refuse a
// slot past their range rather than see it wrapped into it.
template <typename Char>
int64_t headerSlot(std::basic_string_view<Char> header) {
  const std::size_t colon = header.find(static_cast<Char>(kFieldSeparator));
  if (colon == std::basic_string_view<Char>::npos) return 0;
  return parseNumber(header.substr(colon + 1), 10);
}

// Calls visit(number, field) for every field of the address, numbered from 1
// (split at every ":", empty fields skipped), until visit returns false.
template <typename Char, typename Visit>
void forEachField(std::basic_string_view<Char> address, Visit visit) {
  int number = 0;
  while (!address.empty()) {
    const std::size_t end = address.find(static_cast<Char>(kFieldSeparator));
    const std::basic_string_view<Char> field = address.substr(0, end);
    if (!field.empty() && !visit(++number, field)) return;
    if (end == std::basic_string_view<Char>::npos) return;
    address.remove_prefix(end + 1);
  }
}

// Parses fields 1 to 7 (reads) or 1 to 5 (writes) into fields, as the line
// reads them; fields the address does not have keep their values. False,
// with fields unchanged, when the address is longer than kAddressChars.
bool parseAddress(std::string_view address, Fields& fields, Use use, Line line);
bool parseAddress(std::u16string_view address, Fields& fields, Use use, Line line);

}  // namespace varn::driver
