// The process's controller backend, shared by every platform library.
//
// A program or test installs one in process (installBackend). Until one does,
// the environment variable VARN_PLANT may name a plant file: the simulator's
// backend for that plant is loaded from libvarn_sim.so when a platform library
// first asks, and again whenever the variable names another file. A plant
// that does not load is reported once on standard error. With neither, the
// process has no controller: no slots, and every slot, register, panel and
// board operation fails with QOR_ERR_NO_CONTROLLER.
#pragma once

#include <memory>

#include "varn/controller/backend.h"

namespace varn::controller {

// The backend for the next operation; never null (the no-controller backend
// when the process has none).
VARN_CONTROLLER_API std::shared_ptr<Backend> backend();

// Installs backend for every later operation; null leaves the process without
// a controller. Either way VARN_PLANT is no longer consulted.
VARN_CONTROLLER_API void installBackend(std::shared_ptr<Backend> backend);

// Forgets the installed backend: VARN_PLANT decides again.
VARN_CONTROLLER_API void resetBackend();

// True when the process has a controller (backend() is not the no-controller one).
VARN_CONTROLLER_API bool haveController();

}  // namespace varn::controller
