// The simulated plant inside the host process: its remote modules served on a
// new pty, its controller installed in process, and the environment that
// leads the SDK's remote-line port to the pty.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "varn/host/driver.h"
#include "varn/host/host_file.h"
#include "varn/sim/line/module_server.h"
#include "varn/sim/plant/plant.h"

namespace varn::host {

class Simulation {
 public:
  // Loads the plant (files::FileError when it is wrong, or a directory, or
  // holds nothing to serve), serves the remote
  // line on a new pty (std::system_error when that fails), and installs the
  // plant's controller, when it has one, as the process's controller
  // backend. Done before the driver is loaded.
  explicit Simulation(const std::string& plantPath);
  // Stops serving, removes the controller and puts the environment back as
  // it was.
  ~Simulation();
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  // Maps the remote-line port that these settings open to the pty by setting
  // VARN_PORT_<NAME>; returns NAME, empty when the settings open no
  // remote-line port. Done before UDrvOpen.
  std::string mapRemotePort(Build build, const Settings& settings);

  const std::string& ptyPath() const { return server_->slavePath(); }
  sim::Plant& plant() { return plant_; }
  sim::ModuleServer& server() { return *server_; }

 private:
  void setVariable(const std::string& name, const std::string& value);

  struct SavedVariable {
    std::string name;
    std::optional<std::string> value;
  };
  std::vector<SavedVariable> saved_;
  sim::Plant plant_;
  std::unique_ptr<sim::ModuleServer> server_;  // after plant_: serves its line
};

// When the plant's line and the host file's settings disagree on the
// checksum, so that every exchange on the line fails: a warning at the
// settings' checksum key (or their table) naming both sides and what to
// change in each.
std::optional<HostFileWarning> checksumMismatch(const HostFile& file, const sim::Plant& plant);

// Names the build's slot-bus port as the backplane port of the process's
// simulated controller, whether --simulate installed it or the platform
// loaded it for VARN_PLANT, so that the driver reaches the serial slot
// modules whatever line the plant's controller is of: one plant serves both
// builds. Returns the port name; empty, doing nothing, when the process has
// no simulated controller. Done before UDrvOpen.
std::string leadSlotBusToController(Build build);

}  // namespace varn::host
