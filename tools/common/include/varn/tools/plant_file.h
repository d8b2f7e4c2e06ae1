// The plant a tool serves: loaded as the simulator loads it, but a directory
// or a plant with nothing on it is refused, not served empty.
#pragma once

#include <string>

#include "varn/sim/plant/plant.h"
#include "varn/tools/input_files.h"

namespace varn::tools {

// files::FileError ("FILE: problem") for a file that cannot be read, a
// mistake in it, or a plant with no remote module and no controller.
inline sim::Plant loadPlantToServe(const std::string& path) {
  if (const auto problem = unreadableInputFile(path)) throw files::FileError(path, 0, *problem);
  sim::Plant plant = sim::loadPlantFile(path);
  if (plant.remote.moduleCount() == 0 && !plant.controller) {
    throw files::FileError(path, 0,
                           "nothing to serve: no [[remote.module]] and no [controller] "
                           "(docs/plant-file.md)");
  }
  return plant;
}

}  // namespace varn::tools
