#include "varn/sim/controller/controller_registry.h"

#include "varn/controller/registry.h"
#include "varn/sim/controller/controller_backend.h"

namespace varn::sim {

void installController(std::shared_ptr<Controller> controller) {
  controller::installBackend(controller ? std::make_shared<SimulatedBackend>(std::move(controller))
                                        : nullptr);
}

std::shared_ptr<Controller> installedController() {
  const auto backend = std::dynamic_pointer_cast<SimulatedBackend>(controller::backend());
  return backend ? backend->simulated() : nullptr;
}

}  // namespace varn::sim
