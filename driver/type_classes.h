// Type classification of headers (UDrvGetType) and header validation
// (UDrvValidHeader).
#pragma once

#include <cstdint>

#include "host_text.h"

namespace varn::driver {

// 1 integer, 2 real, 3 text, from the header as a whole.
int32_t typeClassOf(HostView header);

// x86: a header whose keyword is not one of the build's keywords is
// rewritten to "AI". CE: nothing.
void validateHeader(HostChar* header);

}  // namespace varn::driver
