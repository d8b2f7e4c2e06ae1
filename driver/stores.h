// The result stores of the read groups: what the families store and the
// finishing call delivers. They keep their values from group to group for
// the read-back headers; only the positions the latest group served are
// delivered for the others.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "build_traits.h"

namespace varn::driver {

inline constexpr std::size_t kStoreSize = 100;       // tag positions of a read group
inline constexpr std::size_t kTextEntryChars = 100;  // text store entry, terminator included

struct TextEntry {
  std::array<HostChar, kTextEntryChars> text{};
  bool cut = false;  // the text was longer than the entry
};

struct Stores {
  std::array<int32_t, kStoreSize> integers{};
  std::array<float, kStoreSize> reals{};
  std::array<TextEntry, kBuild.textStoreEntries> texts{};
  std::array<int32_t, kStoreSize> qlink{};
  std::array<float, kStoreSize> th{};
  // Positions the latest read group stored a value at.
  std::array<bool, kStoreSize> served{};

  // Each marks its position served; the finishing call delivers served
  // positions only.
  void storeInteger(std::size_t position, int32_t value);
  void storeReal(std::size_t position, float value);
  void storeTh(std::size_t position, float value);
  void storeQlink(std::size_t position, int32_t value);
  // Stores a reply of the serial line as the text of a text store position,
  // cut to the entry; positions past the text store keep nothing (the
  // finishing call reports them missing).
  void storeText(std::size_t position, const char* reply);
};

}  // namespace varn::driver
