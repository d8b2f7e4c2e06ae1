/*
 * Implements the store calls the families make while serving a read group: each writes its value
 * at the tag's position and marks that position served, and text goes through a bounded copy
 * converting to host characters.
 */
#include "stores.h"

#include <string_view>

#include "host_text.h"

namespace varn::driver {

void Stores::storeInteger(std::size_t position, int32_t value) {
  integers[position] = value;
  served[position] = true;
}

void Stores::storeReal(std::size_t position, float value) {
  reals[position] = value;
  served[position] = true;
}

void Stores::storeTh(std::size_t position, float value) {
  th[position] = value;
  served[position] = true;
}

void Stores::storeQlink(std::size_t position, int32_t value) {
  qlink[position] = value;
  served[position] = true;
}

void Stores::storeText(std::size_t position, const char* reply) {
  // Marked before the bounds check, so a position past the text store still counts as served.
  served[position] = true;
  if (position >= texts.size()) return;  // the finishing call reports the missing text
  TextEntry& entry = texts[position];
  // cut is set when the reply did not fit the entry.
  entry.cut =
      copyBounded(std::string_view(reply), entry.text.data(), entry.text.size(), toHostChar);
}

}  // namespace varn::driver
