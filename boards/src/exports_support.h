// What every export of a board library does around its body: it takes the
// library's lock (calls from several threads go one at a time, so no frame
// is ever interleaved with another) and hands the body the library's state.
// Nothing is thrown across the C boundary.
#pragma once

#include <limits>
#include <mutex>
#include <type_traits>
#include <utility>

#include "board.h"

namespace varn::boards {

// The library's one state and its lock (library_state.cpp).
BoardState& libraryState();
std::mutex& libraryLock();

template <class Body>
auto withBoard(Body body) noexcept {
  using Result = decltype(body(std::declval<BoardState&>()));
  try {
    std::lock_guard lock(libraryLock());
    return body(libraryState());
  } catch (...) {
    // Only taking the lock can throw; the call then does nothing.
    if constexpr (std::is_floating_point_v<Result>) {
      return std::numeric_limits<Result>::quiet_NaN();
    } else if constexpr (!std::is_void_v<Result>) {
      return Result{};
    }
  }
}

}  // namespace varn::boards
