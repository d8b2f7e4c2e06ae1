// The value of a written item as the family needs it, and the narrowing of
// host reals to the SDK's single precision.
#pragma once

#include <cstdint>

#include "build_traits.h"
#include "outcome.h"

namespace varn::driver {

// The written value as the record's type gives it (integer, real or text); a
// record whose type is not set (0) is read as the family's own type, as hosts
// that leave it unset expect. UDRV_STATUS_BAD_VALUE when the value does not
// convert: a text that is not a decimal number, a non-finite real, a real
// that is not a whole number or not in 32 bits for an integer, another type.
Outcome writtenInteger(const Value& value, int32_t& integer);
Outcome writtenReal(const Value& value, double& real);

// Host double to the single precision of the SDK; values past the float range
// become infinities instead of undefined conversions.
float narrowToFloat(double value);

}  // namespace varn::driver
