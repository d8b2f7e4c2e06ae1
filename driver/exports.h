// The nine exports as this build declares them, with its host character type
// and records (host_driver.h gives their layouts and the host's pointer types).
#pragma once

#include <cstdint>

#include "build_traits.h"

// Keeps the exports visible in the shared object even when the build hides symbols by default;
// this is the GCC and Clang attribute form.
#define VARN_DRIVER_EXPORT __attribute__((visibility("default")))

extern "C" {

// Returns 1 when the driver opened and 0 when it failed, with the code in *status; status may be
// null.
VARN_DRIVER_EXPORT int32_t UDrvOpen(void* reserved, const varn::driver::Settings* settings,
                                    varn::driver::HostChar* version, int32_t* status) noexcept;
// Returns closeDriver's own result and takes no status.
VARN_DRIVER_EXPORT int32_t UDrvClose(void) noexcept;
// Returns the header's type class rather than 1 or 0.
VARN_DRIVER_EXPORT int32_t UDrvGetType(const varn::driver::HostChar* header) noexcept;
// Always returns 0.
VARN_DRIVER_EXPORT int32_t UDrvValidHeader(varn::driver::HostChar* header) noexcept;
// Always returns 0; neither text is read.
VARN_DRIVER_EXPORT int32_t UDrvValidAddress(const varn::driver::HostChar* header,
                                            const varn::driver::HostChar* address) noexcept;
// Returns 1 or 0 with the code in *status, as UDrvOpen does.
VARN_DRIVER_EXPORT int32_t UDrvReadGroupStart(const varn::driver::HostChar* station,
                                              const varn::driver::HostChar* header,
                                              const varn::driver::HostChar* const* addresses,
                                              int32_t count, int32_t* status) noexcept;
VARN_DRIVER_EXPORT int32_t UDrvReadGroupFinish(varn::driver::Value* values, int32_t count,
                                               int32_t* status) noexcept;
// The station is ignored, and the write happens here rather than in UDrvWriteItemFinish.
VARN_DRIVER_EXPORT int32_t UDrvWriteItemStart(const varn::driver::HostChar* station,
                                              const varn::driver::HostChar* header,
                                              const varn::driver::HostChar* address,
                                              const varn::driver::Value* value,
                                              int32_t* status) noexcept;
// Only clears *status and returns 1.
VARN_DRIVER_EXPORT int32_t UDrvWriteItemFinish(int32_t* status) noexcept;

}  // extern "C"
