/*
 * Function-local statics give one state and one lock, built on first use.
 */
#include <mutex>

#include "exports_support.h"

namespace varn::boards {

BoardState& libraryState() {
  static BoardState state;
  return state;
}

std::mutex& libraryLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace varn::boards
