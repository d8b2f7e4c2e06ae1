// The plant file (TOML, docs/plant-file.md): the simulated remote line and its
// modules, and the controller with its slots, expansion board and panel. Each
// section has a member here and a loader unit in sim/src/plant/.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "varn/files/file_error.h"
#include "varn/sim/controller/controller.h"
#include "varn/sim/export.h"
#include "varn/sim/line/module_line.h"

namespace varn::sim {

struct Plant {
  std::string source;       // file name (or the source name given to parsePlantText)
  ModuleLine remote;        // [remote]: modules, checksum, baud, faults
  bool remotePace = false;  // [remote] pace: serve the remote line at its baud rate
  // Lines of [remote] and of its checksum key, for messages that ask to
  // change it (0: not in the file).
  uint32_t remoteLine = 0;
  uint32_t remoteChecksumLine = 0;
  // [controller]: the controller, its slots, board and panel; null without the section.
  std::shared_ptr<Controller> controller;
};

// A plant file that cannot be read or is wrong throws files::FileError
// ("FILE:LINE: problem"; "FILE: problem" when no line applies, e.g. the file
// cannot be opened).
VARN_SIM_API Plant loadPlantFile(const std::string& path);
VARN_SIM_API Plant parsePlantText(std::string_view text, std::string_view sourceName);

}  // namespace varn::sim
