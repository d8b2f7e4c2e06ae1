// Tag header and address grammar: the keyword cut, the suffix digit, the
// address fields and the number parsing shared by every family.
#pragma once

#include <cstdint>
#include <string_view>

#include "driver_state.h"
#include "host_text.h"

namespace varn::driver {

enum class Use { Read, Write };

inline int digitValue(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a') + 10;
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A') + 10;
  return -1;
}

// Reads the digits of base 10 or 16 at the start of text, up to the first
// character that is not a digit of the base; no digits give 0. The arithmetic
// wraps modulo 2^64, which keeps exact the low bits that callers keep, however
// long the digit string.
template <typename Char>
uint64_t parseDigits(std::basic_string_view<Char> text, int base) {
  uint64_t value = 0;
  for (const Char c : text) {
    const int digit = digitValue(static_cast<char32_t>(c));
    if (digit < 0 || digit >= base) break;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  return value;
}

// An optionally signed number: a "+" or "-", then digits as parseDigits.
template <typename Char>
int64_t parseNumber(std::basic_string_view<Char> text, int base) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const uint64_t value = parseDigits(text, base);
  return static_cast<int64_t>(negative ? 0 - value : value);
}

template <typename Integer>
int16_t low16(Integer value) {
  return static_cast<int16_t>(value);
}
template <typename Integer>
uint8_t low8(Integer value) {
  return static_cast<uint8_t>(value);
}

inline bool isEmptyAddress(const HostChar* address) {
  return address == nullptr || address[0] == HostChar{};
}

// Copies the header's keyword (the part before its first ":") into copy, cut
// to the copy's room. False when the keyword is longer than the room.
bool copyKeyword(HostView header, HeaderCopy& copy);

// The suffix digit of a header exactly four characters long with ":" at index
// 2. Reads keep 0 to 4, writes only 4; everything else gives 0.
int suffixDigit(HostView header, Use use);

// Splits the address at every ":" (empty fields are skipped) and parses
// fields 1 to 7 (reads) or 1 to 5 (writes) into fields; fields the address
// does not have keep their values. False, with fields unchanged, when the
// address is longer than kAddressChars.
bool parseAddress(HostView address, Fields& fields, Use use);

// The decimal number after the first ":" of a header as the host passed it
// ("SendCmd:3" gives 3); 0 without ":". Wide, so that callers can refuse a
// slot past their range rather than see it wrapped into it.
int64_t headerSlot(HostView header);

}  // namespace varn::driver
