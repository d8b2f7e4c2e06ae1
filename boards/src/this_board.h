// Selects the board this library is built for from the compile definition
// each library sets (boards/CMakeLists.txt).
#pragma once

#include <bit>
#include <cstdint>

#include "board_traits.h"

#if defined(VARN_BOARD_ZB302K)
#define VARN_BOARD_TRAITS kZB302K
#elif defined(VARN_BOARD_ZB302)
#define VARN_BOARD_TRAITS kZB302
#elif defined(VARN_BOARD_ZB301)
#define VARN_BOARD_TRAITS kZB301
#else
#error "define one of VARN_BOARD_ZB302K, VARN_BOARD_ZB302, VARN_BOARD_ZB301"
#endif

namespace varn::boards {

inline constexpr const BoardTraits& kBoard = VARN_BOARD_TRAITS;

// The defaults as the boards' documents give their bit patterns.
static_assert(std::bit_cast<uint32_t>(20.0f / 4095.0f) == 0x3BA00A01u);
static_assert(std::bit_cast<uint32_t>(10.0f / 4095.0f) == 0x3B200A01u);
static_assert(std::bit_cast<uint32_t>(-5.0f) == 0xC0A00000u);

}  // namespace varn::boards
