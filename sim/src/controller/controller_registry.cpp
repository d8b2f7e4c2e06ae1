#include "varn/sim/controller/controller_registry.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

#include "varn/sim/plant/plant.h"

namespace varn::sim {
namespace {

struct Registry {
  std::mutex mutex;
  std::shared_ptr<Controller> controller;
  bool installed = false;  // installController was called: the environment is ignored
  std::string plantPath;   // VARN_PLANT as last loaded ("" : none)
};

Registry& registry() {
  static Registry instance;
  return instance;
}

// Loads the controller of the plant file, or reports why it cannot.
std::shared_ptr<Controller> loadPlantController(const std::string& path) {
  try {
    return loadPlantFile(path).controller;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "varn: VARN_PLANT: %s; the process has no controller\n", error.what());
    return nullptr;
  }
}

}  // namespace

void installController(std::shared_ptr<Controller> controller) {
  std::shared_ptr<Controller> previous;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    previous = std::move(r.controller);
    r.controller = std::move(controller);
    r.installed = true;
  }
  // The previous controller goes (and stops its service threads) outside the lock.
}

std::shared_ptr<Controller> installedController() {
  Registry& r = registry();
  std::shared_ptr<Controller> previous;  // released after the lock
  std::lock_guard lock(r.mutex);
  if (!r.installed) {
    const char* variable = std::getenv("VARN_PLANT");
    const std::string path = variable != nullptr ? variable : "";
    if (path != r.plantPath) {
      r.plantPath = path;
      previous = std::exchange(r.controller, path.empty() ? nullptr : loadPlantController(path));
    }
  }
  return r.controller;
}

}  // namespace varn::sim
