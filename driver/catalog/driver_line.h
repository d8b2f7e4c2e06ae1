// The two controller lines a driver build serves. The tables that differ per
// line have one column per line, {CE, x86}.
#pragma once

#include <array>
#include <cstddef>

namespace varn::driver {

// Index of a line's column in the tables that have one per line.
enum class Line : std::size_t { Ce = 0, X86 = 1 };

template <typename T>
constexpr const T& columnOf(const std::array<T, 2>& columns, Line line) {
  return columns[static_cast<std::size_t>(line)];
}

}  // namespace varn::driver
