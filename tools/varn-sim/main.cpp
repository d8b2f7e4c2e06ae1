// varn-sim PLANT [--device DEV] [--log] [--pace|--no-pace]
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

namespace {

constexpr const char* kUsage = "usage: varn-sim PLANT [--device DEV] [--log] [--pace|--no-pace]";

// Printable text of line bytes: the final CR dropped, other non-printable
// bytes as \xNN.
std::string printable(std::string_view bytes) {
  if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
  std::string text;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      text.push_back(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(byte));
      text += escape;
    }
  }
  return text;
}

struct Options {
  std::string plant;
  std::string device;
  bool log = false;
  std::optional<bool> pace;
};

int usage(const char* problem) {
  if (problem != nullptr) std::cerr << "varn-sim: " << problem << "\n";
  std::cerr << kUsage << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage << "\n";
      return 0;
    } else if (arg == "--log") {
      options.log = true;
    } else if (arg == "--pace") {
      options.pace = true;
    } else if (arg == "--no-pace") {
      options.pace = false;
    } else if (arg == "--device") {
      if (i + 1 >= argc) return usage("--device needs a device path");
      options.device = argv[++i];
    } else if (arg.substr(0, 9) == "--device=") {
      options.device = std::string(arg.substr(9));
      if (options.device.empty()) return usage("--device needs a device path");
    } else if (!arg.empty() && arg[0] == '-') {
      return usage(("unknown option " + std::string(arg)).c_str());
    } else if (options.plant.empty()) {
      options.plant = std::string(arg);
    } else {
      return usage("more than one plant file");
    }
  }
  if (options.plant.empty()) return usage("no plant file");

  varn::sim::Plant plant;
  try {
    plant = varn::sim::loadPlantFile(options.plant);
  } catch (const varn::sim::PlantError& error) {
    std::cerr << "varn-sim: " << error.what() << "\n";
    return 2;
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
  server.setPace(options.pace.value_or(plant.remotePace));
  try {
    if (options.device.empty()) {
      server.startPty();
    } else {
      server.startDevice(options.device);
    }
  } catch (const std::exception& error) {
    std::cerr << "varn-sim: cannot serve the remote line: " << error.what() << "\n";
    return 1;
  }
  {
    std::lock_guard lock(outputMutex);
    std::printf("varn-sim: serving remote line on %s\n", server.servedPath().c_str());
    if (plant.controller) {
      // The controller lives in the process that loads the platform libraries.
      std::printf(
          "varn-sim: the %s-line controller (%d slots) runs in the program that loads "
          "the platform libraries: give it VARN_PLANT=%s\n",
          std::string(plant.controller->traits().name).c_str(), plant.controller->slotCount(),
          std::filesystem::absolute(options.plant).lexically_normal().c_str());
    }
    std::fflush(stdout);
  }

  int signal = 0;
  sigwait(&signals, &signal);
  server.stop();
  return 0;
}
