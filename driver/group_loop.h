// The read group, the finishing delivery and the written item: the work
// behind UDrvReadGroupStart, UDrvReadGroupFinish and UDrvWriteItemStart.
#pragma once

#include <cstdint>

#include "host_text.h"
#include "outcome.h"

namespace varn::driver {

Outcome startReadGroup(HostView station, HostView header, const HostChar* const* addresses,
                       int32_t count);
Outcome finishReadGroup(Value* values, int32_t count);
Outcome startWriteItem(HostView header, HostView address, const Value* value);

}  // namespace varn::driver
