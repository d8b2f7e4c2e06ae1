#include "varn/host/simulation.h"

#include <cstdlib>

#include "varn/sim/controller/controller_registry.h"
#include "varn/tools/plant_file.h"

namespace varn::host {

Simulation::Simulation(const std::string& plantPath) : plant_(tools::loadPlantToServe(plantPath)) {
  server_ = std::make_unique<sim::ModuleServer>(plant_.remote);
  server_->setPace(plant_.remotePace);
  server_->startPty();
  // Last, so that a failure above leaves the process as it was. The driver's
  // platform libraries serve the plant's controller from this process; a
  // plant without one leaves the process's controller as it is.
  if (plant_.controller) sim::installController(plant_.controller);
}

Simulation::~Simulation() {
  if (plant_.controller) sim::installController(nullptr);
  server_->stop();
  // Restored in reverse so that a name set twice gets its first value back.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->value) {
      setenv(it->name.c_str(), it->value->c_str(), 1);
    } else {
      unsetenv(it->name.c_str());
    }
  }
}

std::string Simulation::mapRemotePort(Build build, const Settings& settings) {
  const std::string name = remotePortName(build, settings);
  if (!name.empty()) setVariable("VARN_PORT_" + name, ptyPath());
  return name;
}

std::string Simulation::mapSlotBusPort(Build build) {
  if (!plant_.controller) return "";
  const std::string name = slotBusPortName(build);
  plant_.controller->setBackplanePort(name);
  return name;
}

void Simulation::setVariable(const std::string& name, const std::string& value) {
  const char* previous = std::getenv(name.c_str());
  saved_.push_back({name, previous ? std::optional<std::string>(previous) : std::nullopt});
  setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace varn::host
