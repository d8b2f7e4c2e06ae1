// How the registry finds the simulator's backend for VARN_PLANT: it loads
// kPlantBackendLibrary with dlopen and calls its C entry kPlantBackendEntry.
#pragma once

#include <cstddef>

#include "varn/controller/backend.h"

namespace varn::controller {

inline constexpr const char* kPlantBackendLibrary = "libvarn_sim.so";
inline constexpr const char* kPlantBackendEntry = "varn_sim_plant_backend";

// A new backend for the controller of the plant file at path (the caller
// owns it), or null with the reason in message (NUL-terminated, cut to
// messageSize). Never throws.
using PlantBackendEntry = Backend* (*)(const char* path, char* message, size_t messageSize);

}  // namespace varn::controller
