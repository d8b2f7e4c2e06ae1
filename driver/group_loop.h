// The read group, the finishing delivery and the written item: the work
// behind UDrvReadGroupStart, UDrvReadGroupFinish and UDrvWriteItemStart.
#pragma once

#include <cstdint>

#include "driver_state.h"
#include "host_text.h"
#include "keyword_table.h"
#include "outcome.h"

namespace varn::driver {

// The route decision: a tag takes the on-board branch when its route slot
// (field 2, or the slot its keyword forces) is not negative and the
// controller has slots.
Branch branchOf(std::string_view keyword, Use use, int field2, bool noSlots);

// Each works on the driver's state as the exports hand it over; the fields,
// buffers and branch of the call live in the call.
Outcome startReadGroup(DriverState& driver, HostView station, HostView header,
                       const HostChar* const* addresses, int32_t count);
Outcome finishReadGroup(DriverState& driver, Value* values, int32_t count);
Outcome startWriteItem(DriverState& driver, HostView header, HostView address, const Value* value);

}  // namespace varn::driver
