// The build of the HART I/O library each driver build links: morvelhart on the
// CE line, tindarhart on the x86 line. Both export hart_Send and hart_Recv by
// name with the same arguments, so the driver's code is the same for both;
// only the header differs, and a header cannot be chosen by `if constexpr`.
#pragma once

#include "build_traits.h"

#if VARN_DRIVER_LINE_X86
#include "tindarhart.h"
#else
#include "morvelhart.h"
#endif
