// The process's controller as the platform libraries see it (controller
// SDK, board SDK, module libraries, OS services): a simulated controller
// installed as the platform's controller backend (varn/controller/registry.h).
//
// A program installs a controller through installController. Until it does,
// the environment variable VARN_PLANT may name a plant file: the platform
// then loads the plant's controller itself (from this library), and again
// whenever the variable names another file. With neither, there is no
// controller: no slots, no panel, no board.
#pragma once

#include <memory>

#include "varn/sim/controller/controller.h"
#include "varn/sim/export.h"

namespace varn::sim {

// Installs controller for every later platform call; null leaves the process
// without a controller. Either way VARN_PLANT is no longer consulted.
VARN_SIM_API void installController(std::shared_ptr<Controller> controller);
// The simulated controller the platform serves now (installed or loaded for
// VARN_PLANT), or null.
VARN_SIM_API std::shared_ptr<Controller> installedController();

// Installs a controller for its own lifetime (tests): the destructor leaves
// the process without one.
class ScopedController {
 public:
  explicit ScopedController(std::shared_ptr<Controller> controller) : controller_(controller) {
    installController(std::move(controller));
  }
  ~ScopedController() { installController(nullptr); }
  ScopedController(const ScopedController&) = delete;
  ScopedController& operator=(const ScopedController&) = delete;

  Controller& operator*() const { return *controller_; }
  Controller* operator->() const { return controller_.get(); }
  const std::shared_ptr<Controller>& get() const { return controller_; }

 private:
  std::shared_ptr<Controller> controller_;
};

}  // namespace varn::sim
