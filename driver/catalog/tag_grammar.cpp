/*
 * Parses a tag address of either host text width into a Fields record. Each non-empty field
 * between ':' separators is numbered in turn and stored by its number. Fields past the use's last
 * field are ignored.
 */
#include "tag_grammar.h"

#include "text_copy.h"

namespace varn::driver {
namespace {

template <typename Char>
void parseField(int number, std::basic_string_view<Char> text, Fields& fields, Line line) {
  switch (number) {
    case 1:
      fields.moduleAddress = low16(parseNumber(text, 16));
      // On the CE line the same text is read again as decimal, so "10" gives moduleAddress 16 and
      // selector 10.
      if (parsesSelector(line)) fields.selector = low16(parseNumber(text, 10));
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
      // Field 6 is copied as 8-bit text and cut to the array's room; 16-bit characters past 0xFF
      // become '?'.
      copyBounded(text, fields.requestText.data(), fields.requestText.size(), toNarrowChar);
      break;
    case 7:
      fields.startIndex = low8(parseNumber(text, 10));
      break;
    default:
      break;
  }
}

template <typename Char>
bool parseFields(std::basic_string_view<Char> address, Fields& fields, Use use, Line line) {
  if (address.size() > kAddressChars) return false;
  const int lastField = lastFieldOf(use);
  // Numbering counts only non-empty fields, so "1::5" puts 5 in field 2 (the slot).
  forEachField(address, [&](int number, std::basic_string_view<Char> field) {
    if (number > lastField) return false;
    parseField(number, field, fields, line);
    return true;
  });
  return true;
}

}  // namespace

bool parseAddress(std::string_view address, Fields& fields, Use use, Line line) {
  return parseFields(address, fields, use, line);
}

bool parseAddress(std::u16string_view address, Fields& fields, Use use, Line line) {
  return parseFields(address, fields, use, line);
}

}  // namespace varn::driver
