/*
 * Serves a plant file's remote line from this process on a pseudo-terminal, lets the driver find
 * it through environment variables, and undoes both when it ends. The constructor loads the plant,
 * starts a module server on a pty at the plant's pace and installs the plant's controller last.
 * The destructor uninstalls that controller, stops the server and restores every variable that
 * setVariable changed. mapRemotePort sets VARN_PORT_<name> to the pty's path. checksumMismatch
 * warns when the host file and the plant disagree on the line's checksum, and
 * leadSlotBusToController gives the installed controller the build's slot-bus port name.
 */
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

// Undone in reverse of the constructor: the controller goes first, then the server stops, then the
// variables are restored.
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

// An empty name from remotePortName sets no variable and is returned as it is, so the caller can
// tell that no remote port was mapped.
std::string Simulation::mapRemotePort(Build build, const Settings& settings) {
  const std::string name = remotePortName(build, settings);
  if (!name.empty()) setVariable("VARN_PORT_" + name, ptyPath());
  return name;
}

// Each call records the variable's prior value, or its absence, before overwriting it, so the
// destructor can restore or unset it; a name set twice is recorded twice.
void Simulation::setVariable(const std::string& name, const std::string& value) {
  const char* previous = std::getenv(name.c_str());
  saved_.push_back({name, previous ? std::optional<std::string>(previous) : std::nullopt});
  setenv(name.c_str(), value.c_str(), 1);
}

namespace {

std::string onOff(bool on) {
  return on ? "true" : "false";
}

// A line of 0 means the key's place is not known, so only the file name is given.
std::string at(const std::string& file, uint32_t line) {
  return line > 0 ? file + ":" + std::to_string(line) : file;
}

}  // namespace

// Nullopt when the plant's remote checksum and the host settings agree; otherwise the warning
// offers two ways out, matching the host file to the plant or the plant to the host file.
std::optional<HostFileWarning> checksumMismatch(const HostFile& file, const sim::Plant& plant) {
  const bool plantOn = plant.remote.checksum();
  if (plantOn == file.settings.checksum) return std::nullopt;
  const std::string want = "checksum = " + onOff(plantOn);
  std::string hostChange;
  uint32_t line = file.checksumLine;
  if (file.checksumLine > 0) {
    hostChange = "set " + want + " here";
  } else if (file.settingsLine > 0) {
    hostChange =
        "add " + want + " to " + file.settingsTable + " here (without it the checksum is off)";
    line = file.settingsLine;
  } else {
    hostChange =
        "add " + file.settingsTable + " with " + want + " (without it the checksum is off)";
  }
  const std::string plantKey = "checksum = " + onOff(file.settings.checksum);
  std::string plantChange;
  if (plant.remoteChecksumLine > 0) {
    plantChange = "set " + plantKey + " at " + at(plant.source, plant.remoteChecksumLine);
  } else {
    plantChange = "add " + plantKey + " to [remote] at " + at(plant.source, plant.remoteLine);
  }
  return HostFileWarning{
      file.source, line,
      std::string("the plant's line has the checksum ") + (plantOn ? "on" : "off") +
          " but the settings turn it " + (plantOn ? "off" : "on") +
          ", so every exchange on the line fails: " + hostChange + ", or " + plantChange};
}

// Empty when no controller is installed; otherwise the build's slot-bus port name is given to the
// controller and returned.
std::string leadSlotBusToController(Build build) {
  const auto controller = sim::installedController();
  if (!controller) return "";
  const std::string name = slotBusPortName(build);
  controller->setBackplanePort(name);
  return name;
}

}  // namespace varn::host
