// The two builds of the K640 and K650 libraries, one per controller line:
// the lines' drivers expect opposite result conventions from the same names.
// The build is chosen by the compile definition VARN_MODULE_LINE_X86 (0: CE
// line, 1: x86 line), set per library in CMake.
#pragma once

#include <type_traits>

#include "qor_errors.h"

#ifndef VARN_MODULE_LINE_X86
#error "VARN_MODULE_LINE_X86 must be 0 (CE build) or 1 (x86 build)"
#endif

namespace varn::modules {

struct CeLine {
  // 1 success; 0 failure, the reason in the last error.
  static constexpr int result(int code) { return code == QOR_OK ? 1 : 0; }
};

struct X86Line {
  // 0 success; otherwise the code's low 16 bits (unique among the codes,
  // and positive, so the driver's sign extension keeps them).
  static constexpr int result(int code) { return code == QOR_OK ? 0 : (code & 0xFFFF); }
};

using ActiveLine = std::conditional_t<VARN_MODULE_LINE_X86 != 0, X86Line, CeLine>;
inline constexpr ActiveLine kLine{};

}  // namespace varn::modules
