/*
 * Registers a simulated Controller with the controller registry by wrapping it in a heap-allocated
 * SimulatedBackend tied to the simulator's backend table, and gets it back only when the
 * registered table is that same table.
 */
#include "varn/sim/controller/controller_registry.h"

#include <stdexcept>

#include "varn/controller/registry.h"
#include "varn/sim/controller/controller_backend.h"

namespace varn::sim {

void installController(std::shared_ptr<Controller> controller) {
  if (!controller) {
    // A null controller uninstalls: the registry is given neither a table nor an instance.
    controller::installBackend(nullptr, nullptr);
    return;
  }
  auto backend = std::make_unique<SimulatedBackend>(std::move(controller));
  const int rc = controller::installBackend(&simulatorBackendTable(),
                                            reinterpret_cast<VarnBackendInstance*>(backend.get()));
  // The registry refuses only a table other than its own version's.
  if (rc != 0) throw std::logic_error("the controller registry refused the simulator's table");
  backend.release();  // the registry closes it
}

std::shared_ptr<Controller> installedController() {
  const auto backend = controller::backend();
  // A different table means a different backend type, so the cast below would be invalid and is
  // skipped.
  if (&backend->table() != &simulatorBackendTable()) return nullptr;
  return reinterpret_cast<SimulatedBackend*>(backend->instance())->simulated();
}

}  // namespace varn::sim
