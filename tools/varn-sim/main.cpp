// varn-sim PLANT [--device PATH] [--log] [--pace|--no-pace]
//
// Serves the plant's remote modules on a new pty (or on DEV) until SIGINT or
// SIGTERM. The first line of standard output names where the line is served;
// a plant with a controller adds a line on how a program gets that controller.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "varn/sim/line/module_server.h"
#include "varn/sim/plant/plant.h"
#include "varn/tools/cli.h"
#include "varn/tools/exchange_trace.h"
#include "varn/tools/plant_file.h"

namespace {

using namespace varn::tools;

// Printable text of line bytes: the final CR dropped, other non-printable
// bytes as \xNN.
std::string printable(std::string_view bytes) {
  if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
  return printableLine(bytes);
}

struct Options {
  std::string plant;
  std::string device;
  bool log = false;
  bool pace = false;
  bool noPace = false;
};

const ProgramInfo kProgram{
    "varn-sim",
    "serves a plant's simulated Varn modules on a pty or a serial device",
    "plant-file.md",
    {{"VARN_PLANT",
      "printed for a plant with a [controller]: give it\n"
      "to the program that loads the platform libraries,\n"
      "where the controller runs"}},
    {{"0", "stopped with Ctrl-C (SIGINT) or SIGTERM"},
     {"1", "the pty or the device cannot be opened"},
     {"2",
      "bad arguments, or a plant file that cannot be read,\n"
      "is wrong or holds nothing to serve"}},
};

void defineOptions(CLI::App& app, Options& options) {
  describeProgram(app, kProgram);
  app.add_option("PLANT", options.plant, "plant file (TOML, docs/plant-file.md)")
      ->required()
      ->type_name("FILE");
  app.add_option("--device", options.device,
                 "serve on this serial device instead of a new pty\n"
                 "(raw, 8N1, at the plant's baud rate)")
      ->type_name("PATH");
  app.add_flag("--log", options.log,
               "print every exchange: > COMMAND, then\n< REPLY or < (silence)");
  auto* pace = app.add_flag("--pace", options.pace, "answer at the line's baud rate");
  auto* noPace =
      app.add_flag("--no-pace", options.noPace, "answer at once (both override the plant's pace)");
  pace->excludes(noPace);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app;
  defineOptions(app, options);
  if (const auto status = parseCommandLine(app, argc, argv, std::cout, std::cerr)) return *status;

  varn::sim::Plant plant;
  try {
    plant = loadPlantToServe(options.plant);
  } catch (const varn::files::FileError& error) {
    std::cerr << "varn-sim: " << error.what() << "\n";
    return kExitUsage;
  }

  // Signals are taken by sigwait on this thread; block them before the
  // server thread starts so that it inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::mutex outputMutex;
  if (options.log) {
    plant.remote.setLogHook([&outputMutex](std::string_view command, std::string_view reply) {
      std::lock_guard lock(outputMutex);
      std::string text = "> " + printable(command) + "\n";
      text += reply.empty() ? std::string("< (silence)\n") : "< " + printable(reply) + "\n";
      std::fputs(text.c_str(), stdout);
      std::fflush(stdout);
    });
  }

  varn::sim::ModuleServer server(plant.remote);
  server.setPace(options.pace || (plant.remotePace && !options.noPace));
  try {
    if (options.device.empty()) {
      server.startPty();
    } else {
      server.startDevice(options.device);
    }
  } catch (const std::exception& error) {
    std::cerr << "varn-sim: cannot serve the remote line: " << error.what() << "\n";
    return kExitFailure;
  }
  {
    std::lock_guard lock(outputMutex);
    std::printf("varn-sim: serving remote line on %s\n", server.servedPath().c_str());
    if (plant.controller) {
      // The controller lives in the process that loads the platform libraries.
      std::printf(
          "varn-sim: the plant's %s-line controller (%d slots) runs in a program started "
          "with VARN_PLANT=%s\n",
          std::string(plant.controller->traits().name).c_str(), plant.controller->slotCount(),
          std::filesystem::absolute(options.plant).lexically_normal().c_str());
    }
    std::fflush(stdout);
  }

  int signal = 0;
  sigwait(&signals, &signal);
  server.stop();
  return kExitOk;
}
