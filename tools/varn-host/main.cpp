// varn-host HOSTFILE [--simulate PLANT] [--cycles N] [--interval MS]
//                    [--table|--json|--csv] [--driver ce|x86|PATH]
//
// Loads a Varn driver build, opens it with the host file's settings, writes
// and polls the host file's tags every cycle and shows the values. Exit
// status: 0 done, 1 the driver cannot be loaded or opened (or the simulated
// line cannot be served), 2 usage error or bad host or plant file.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "varn/host/driver.h"
#include "varn/host/host_file.h"
#include "varn/host/report.h"
#include "varn/host/session.h"
#include "varn/host/simulation.h"

namespace {

using namespace varn::host;

constexpr const char* kUsage =
    "usage: varn-host HOSTFILE [--simulate PLANT] [--cycles N] [--interval MS]\n"
    "                 [--table|--json|--csv] [--driver ce|x86|PATH]";

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

std::atomic<bool> stopRequested{false};

extern "C" void requestStop(int) {
  stopRequested.store(true);
}

struct Options {
  std::string hostFile;
  std::string plant;
  int cycles = 0;  // 0: until SIGINT or SIGTERM
  int intervalMs = 1000;
  std::optional<OutputFormat> format;
  std::string driver;
};

int usage(const std::string& problem) {
  std::cerr << "varn-host: " << problem << "\n" << kUsage << "\n";
  return kExitUsage;
}

bool parseCount(std::string_view text, int low, int high, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// Parses the command line; returns an exit status when the run should end.
std::optional<int> parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view inlineValue;
    bool hasInlineValue = false;
    if (arg.substr(0, 2) == "--") {
      if (const auto equals = arg.find('='); equals != std::string_view::npos) {
        inlineValue = arg.substr(equals + 1);
        arg = arg.substr(0, equals);
        hasInlineValue = true;
      }
    }
    const auto value = [&](std::string_view& out) {
      if (hasInlineValue) {
        out = inlineValue;
        return true;
      }
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string_view text;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage << "\n";
      return 0;
    } else if (arg == "--simulate") {
      if (!value(text) || text.empty()) return usage("--simulate needs a plant file");
      options.plant = std::string(text);
    } else if (arg == "--cycles") {
      if (!value(text) || !parseCount(text, 0, 1'000'000'000, options.cycles)) {
        return usage("--cycles needs a count (0: until interrupted)");
      }
    } else if (arg == "--interval") {
      if (!value(text) || !parseCount(text, 0, 3'600'000, options.intervalMs)) {
        return usage("--interval needs milliseconds (0 to 3600000)");
      }
    } else if (arg == "--driver") {
      if (!value(text) || text.empty()) return usage("--driver needs ce, x86 or a library path");
      options.driver = std::string(text);
    } else if (arg == "--table" || arg == "--json" || arg == "--csv") {
      if (hasInlineValue) return usage(std::string(arg) + " takes no value");
      options.format = outputFormatFromName(arg.substr(2));
    } else if (!arg.empty() && arg[0] == '-') {
      return usage("unknown option " + std::string(argv[i]));
    } else if (options.hostFile.empty()) {
      options.hostFile = std::string(arg);
    } else {
      return usage("more than one host file");
    }
  }
  if (options.hostFile.empty()) return usage("no host file");
  return std::nullopt;
}

void installStopHandlers() {
  struct sigaction action {};
  action.sa_handler = requestStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// Sleeps up to the interval, waking early when a stop is requested.
void waitForNextCycle(int intervalMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(intervalMs);
  while (!stopRequested.load() && std::chrono::steady_clock::now() < deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50)));
  }
}

int run(const Options& options) {
  HostFile file;
  try {
    file = loadHostFile(options.hostFile);
  } catch (const HostFileError& error) {
    std::cerr << "varn-host: " << error.what() << "\n";
    return kExitUsage;
  }
  if (!options.driver.empty()) {
    if (const auto build = buildFromName(options.driver)) {
      file.build = *build;
      file.driverPath.clear();
    } else {
      file.driverPath = options.driver;
    }
  }

  // The plant is served, and its controller installed, before the driver is loaded.
  std::unique_ptr<Simulation> simulation;
  if (!options.plant.empty()) {
    try {
      simulation = std::make_unique<Simulation>(options.plant);
    } catch (const varn::sim::PlantError& error) {
      std::cerr << "varn-host: " << error.what() << "\n";
      return kExitUsage;
    } catch (const std::exception& error) {
      std::cerr << "varn-host: cannot serve the simulated plant: " << error.what() << "\n";
      return kExitFailure;
    }
  }

  const std::string driverPath =
      file.driverPath.empty() ? defaultDriverPath(file.build) : file.driverPath;
  std::unique_ptr<Driver> driver;
  try {
    driver = loadDriver(driverPath, file.build);
  } catch (const DriverLoadError& error) {
    std::cerr << "varn-host: " << error.what() << "\n";
    return kExitFailure;
  }
  try {
    checkHostFile(file, *driver);
  } catch (const HostFileError& error) {
    std::cerr << "varn-host: " << error.what() << "\n";
    return kExitUsage;
  }

  RunInfo info;
  info.build = file.build;
  info.driverPath = driverPath;
  info.intervalMs = options.intervalMs;
  info.portName = remotePortName(file.build, file.settings);
  if (simulation) {
    simulation->mapRemotePort(file.build, file.settings);
    simulation->mapSlotBusPort(file.build);
    info.portDevice = simulation->ptyPath();
    if (info.portName.empty()) {
      std::cerr << "varn-host: warning: the settings open no remote-line port (port_index "
                << file.settings.portIndex << "), so the simulated line is not used\n";
    }
    if (simulation->plant().remote.checksum() != file.settings.checksum) {
      std::cerr << "varn-host: warning: the plant's line has the checksum "
                << (simulation->plant().remote.checksum() ? "on" : "off")
                << " but the settings turn it " << (file.settings.checksum ? "on" : "off") << "\n";
    }
  }

  Session session(*driver, file);
  const OpenResult opened = session.open();
  if (!opened.ok()) {
    std::cerr << "varn-host: UDrvOpen failed: status " << statusCode(opened.status) << " ("
              << statusText(opened.status) << ")\n";
    return kExitFailure;
  }
  info.version = opened.version;

  const OutputFormat format =
      options.format.value_or(isatty(STDOUT_FILENO) ? OutputFormat::Table : OutputFormat::Json);
  const auto reporter = makeReporter(format, std::cout);
  reporter->opened(info);

  installStopHandlers();
  while (!stopRequested.load()) {
    reporter->cycle(session.runCycle());
    if (options.cycles > 0 && session.cyclesRun() >= options.cycles) break;
    waitForNextCycle(options.intervalMs);
  }
  session.close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const auto status = parseOptions(argc, argv, options)) return *status;
  try {
    return run(options);
  } catch (const std::exception& error) {
    std::cerr << "varn-host: " << error.what() << "\n";
    return kExitFailure;
  }
}
