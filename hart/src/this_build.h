// Selects the build's traits, its export header and the port type of its
// exports from the compile definition each library sets (hart/CMakeLists.txt).
#pragma once

#include <cstdint>

#include "build_traits.h"

#if defined(VARN_HART_MORVELHART)
#define VARN_HART_EXPORT_HEADER "morvelhart.h"
#define VARN_HART_TRAITS kMorvelhart
#define VARN_HART_PORT int32_t
#define VARN_HART_SYMBOL_VERSIONS ""
#elif defined(VARN_HART_TINDARHART)
#define VARN_HART_EXPORT_HEADER "tindarhart.h"
#define VARN_HART_TRAITS kTindarhart
#define VARN_HART_PORT int32_t
// The status reads become the default version "20" of their symbols (see
// tindarhart.h); the version node comes from tindarhart.map.
#define VARN_HART_SYMBOL_VERSIONS                          \
  ".symver _hart_GetModRstSta,_hart_GetModRstSta@@@20\n"   \
  ".symver _hart_GetModInitSta,_hart_GetModInitSta@@@20\n" \
  ".symver _hart_GetModDBSta,_hart_GetModDBSta@@@20\n"
#elif defined(VARN_HART_VARNHART)
#define VARN_HART_EXPORT_HEADER "varnhart.h"
#define VARN_HART_TRAITS kVarnhart
#define VARN_HART_PORT uint8_t
#define VARN_HART_SYMBOL_VERSIONS ""
#else
#error "define one of VARN_HART_MORVELHART, VARN_HART_TINDARHART, VARN_HART_VARNHART"
#endif

// The exports are the library's interface; everything else stays hidden.
#pragma GCC visibility push(default)
#include VARN_HART_EXPORT_HEADER
#pragma GCC visibility pop

namespace varn::hart {
inline constexpr BuildTraits kBuild = VARN_HART_TRAITS;
using Port = VARN_HART_PORT;  // first argument of the flat exports
}  // namespace varn::hart
