/*
 * Splits tag headers and addresses at ":" and fills the shared Fields record, each numbered field
 * parsed into its member as a truncated number or as bounded text.
 */
#include "tag_grammar.h"

namespace varn::driver {
namespace {

constexpr HostChar kSeparator = ':';

// Numbers outside 1 to 7 are ignored, leaving fields unchanged.
void parseField(int number, HostView text, Fields& fields) {
  switch (number) {
    case 1:
      fields.moduleAddress = low16(parseNumber(text, 16));
      // The same text is parsed twice: "10" gives moduleAddress 16 and, on selector builds,
      // selector 10.
      if constexpr (kBuild.parsesSelector) fields.selector = low16(parseNumber(text, 10));
      break;
    case 2:
      fields.slot = low16(parseNumber(text, 10));
      break;
    case 3:
      fields.inputCount = low16(parseNumber(text, 10));
      break;
    case 4:
      fields.outputCount = low16(parseNumber(text, 10));
      break;
    case 5:
      fields.channel = low16(parseNumber(text, 10));
      break;
    case 6:
      copyBounded(text, fields.requestText.data(), fields.requestText.size(), toNarrowChar);
      break;
    case 7:
      // Only 8 bits are kept, so 300 becomes 44.
      fields.startIndex = low8(parseNumber(text, 10));
      break;
    default:
      break;
  }
}

}  // namespace

bool copyKeyword(HostView header, HeaderCopy& copy) {
  // Without ":", find gives npos and substr keeps the whole header as the keyword.
  const HostView keyword = header.substr(0, header.find(kSeparator));
  return !copyBounded(keyword, copy.text.data(), copy.text.size(), toNarrowChar);
}

int suffixDigit(HostView header, Use use) {
  if (header.size() != 4 || header[2] != kSeparator) return 0;
  // A non-digit lands outside the accepted range, so "AI:x" gives 0.
  const int digit = static_cast<int>(header[3]) - '0';
  if (use == Use::Read) return digit >= 0 && digit <= 4 ? digit : 0;
  return digit == 4 ? 4 : 0;
}

bool parseAddress(HostView address, Fields& fields, Use use) {
  if (address.size() > kAddressChars) return false;
  const int lastField = use == Use::Read ? 7 : 5;
  int number = 0;
  while (!address.empty() && number < lastField) {
    const std::size_t end = address.find(kSeparator);
    const HostView field = address.substr(0, end);
    // Only nonempty fields are numbered, so in "5::3" the 3 is field 2.
    if (!field.empty()) parseField(++number, field, fields);
    // Breaking here matters: removing npos + 1 characters would wrap to removing none.
    if (end == HostView::npos) break;
    address.remove_prefix(end + 1);
  }
  return true;
}

int64_t headerSlot(HostView header) {
  const std::size_t colon = header.find(kSeparator);
  if (colon == HostView::npos) return 0;
  return parseNumber(header.substr(colon + 1), 10);
}

}  // namespace varn::driver
