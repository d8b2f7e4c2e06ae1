// Type classification of headers (UDrvGetType) and header validation
// (UDrvValidHeader).
#pragma once

#include <cstdint>

#include "driver_state.h"
#include "host_text.h"

namespace varn::driver {

// 1 integer, 2 real, 3 text, from the header as a whole.
int32_t typeClassOf(HostView header);

// x86: a header whose keyword is not one of the build's keywords is
// rewritten to "AI". CE: nothing. The x86 build validates through its one
// header copy, which reads and writes share.
void validateHeader(HeaderCopy& copy, HostChar* header);

}  // namespace varn::driver
