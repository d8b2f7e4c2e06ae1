// varn-host: loads a Varn driver build, opens it with the host file's
// settings, writes and polls the host file's tags every cycle and shows the
// values (docs/usage.md).
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "qor_errors.h"
#include "varn/host/driver.h"
#include "varn/host/host_file.h"
#include "varn/host/report.h"
#include "varn/host/session.h"
#include "varn/host/simulation.h"
#include "varn/tools/cli.h"
#include "varn/tools/diagnosis.h"
#include "varn/tools/exchange_trace.h"

namespace {

using namespace varn::host;
using namespace varn::tools;

constexpr int kExitTagsFailed = 3;  // with --fail-on-error: a read or a write failed

std::atomic<bool> stopRequested{false};

extern "C" void requestStop(int) {
  stopRequested.store(true);
}

struct Options {
  std::string hostFile;
  std::string plant;
  int cycles = 0;  // 0: until SIGINT or SIGTERM
  int intervalMs = 1000;
  bool table = false;
  bool json = false;
  bool csv = false;
  std::string driver;
  std::string build;
  bool trace = false;
  bool failOnError = false;
};

const ProgramInfo kProgram{
    "varn-host",
    "polls and writes a host file's tags through a Varn driver build",
    "usage.md",
    {{"VARN_PORT_<NAME>",
      "device of port NAME, for example\n"
      "VARN_PORT_COM3=/dev/ttyUSB0 (without it COMn\n"
      "is /dev/ttyS<n-1>); --simulate sets it"},
     {"VARN_PLANT",
      "plant file whose controller the platform\n"
      "simulates; --simulate sets it"}},
    {{"0", "ran its cycles, or was stopped with Ctrl-C or SIGTERM"},
     {"1",
      "the driver cannot be loaded or lacks an export,\n"
      "UDrvOpen failed (the line cannot be opened), or the\n"
      "simulated line cannot be served"},
     {"2", "bad arguments, or a bad host file or plant file"},
     {"3", "--fail-on-error, and a read or a write failed"}},
};

// A range check whose bounds the option's description gives.
CLI::Validator within(int low, int high) {
  return CLI::Range(low, high).description("");
}

void defineOptions(CLI::App& app, Options& options) {
  describeProgram(app, kProgram);
  app.add_option("HOSTFILE", options.hostFile, "host file (TOML, docs/host-file.md)")
      ->type_name("FILE")
      ->required();
  app.add_option("--simulate", options.plant,
                 "serve the plant file's remote modules in-process\n"
                 "on a new pty and lead the driver there")
      ->type_name("PLANT");
  app.add_option("--cycles", options.cycles, "stop after N cycles (0: until Ctrl-C)")
      ->type_name("N")
      ->check(within(0, 1'000'000'000));
  app.add_option("--interval", options.intervalMs, "pause between cycles (0 to 3600000 ms)")
      ->type_name("MS")
      ->check(within(0, 3'600'000));
  auto* table = app.add_flag("--table", options.table,
                             "a table redrawn in place, fitted to the\n"
                             "terminal (the default on a terminal)");
  auto* json = app.add_flag("--json", options.json, "JSON lines (the default when piped)");
  auto* csv = app.add_flag("--csv", options.csv, "CSV");
  table->excludes(json)->excludes(csv);
  json->excludes(csv);
  app.add_option("--driver", options.driver,
                 "load this build (ce or x86) or this library\n"
                 "instead of the host file's driver")
      ->type_name("BUILD|PATH");
  app.add_option("--build", options.build,
                 "which build a library is (ce or x86; default:\n"
                 "the host file's)")
      ->type_name("BUILD")
      ->check(CLI::IsMember({"ce", "x86"}).description(""));
  app.add_flag("--trace", options.trace,
               "print every exchange on the line on standard\n"
               "error: time, device, command, reply, elapsed\n"
               "time and outcome");
  app.add_flag("--fail-on-error", options.failOnError,
               "exit with status 3 when a read or a write failed");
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

int usageError(const std::string& problem) {
  std::cerr << "varn-host: " << problem << "\nRun 'varn-host --help' for the options.\n";
  return kExitUsage;
}

// Applies --driver and --build to the host file's choice of library and
// build. A usage error's message when they contradict each other.
std::optional<std::string> chooseDriver(const Options& options, HostFile& file) {
  const std::optional<Build> build = buildFromName(options.build);
  if (!options.driver.empty()) {
    if (const auto named = buildFromName(options.driver)) {
      if (build && *build != *named) {
        return "--build " + options.build + " contradicts --driver " + options.driver;
      }
      if (*named != file.build) {
        std::cerr << "varn-host: note: " << file.source << " is written for the "
                  << buildName(file.build) << " build; --driver " << options.driver
                  << " checks and runs it on the " << buildName(*named) << " build\n";
      }
      file.build = *named;
      file.driverPath.clear();
      return std::nullopt;
    }
    file.driverPath = options.driver;
    if (build) file.build = *build;
    return std::nullopt;
  }
  if (build && *build != file.build) {
    if (file.driverPath.empty()) {
      return "--build " + options.build + " contradicts the host file's driver \"" +
             std::string(buildName(file.build)) + "\" (use --driver " + options.build + ")";
    }
    file.build = *build;
  }
  return std::nullopt;
}

OsDetail lastDetail(const PlatformAccess& platform) {
  OsDetail detail;
  if (platform.lastErrorDetail == nullptr) return detail;
  char text[512];
  detail.code = platform.lastErrorDetail(text, sizeof text, &detail.osError);
  detail.text = text;
  return detail;
}

// The codes with which a port fails to open; the others are the driver's own.
bool isPortOpenFailure(int32_t status) {
  switch (status) {
    case QOR_ERR_DEVICE:
    case QOR_ERR_UNKNOWN_PORT:
    case QOR_ERR_PORT_IN_USE:
    case QOR_ERR_BAUD_RATE:
    case QOR_ERR_PORT_TEXT:
      return true;
    default:
      return false;
  }
}

void reportOpenFailure(int32_t status, const std::string& portName,
                       const PlatformAccess& platform) {
  std::cerr << "varn-host: UDrvOpen failed";
  if (!isPortOpenFailure(status) || portName.empty()) {
    std::cerr << ": status " << statusCode(status) << " (" << statusText(status) << ")\n";
    return;
  }
  std::cerr << ": cannot open the remote line\n";
  for (const auto& line :
       explainOpenFailure(routePort(portName), status, statusText(status), lastDetail(platform))) {
    std::cerr << "  " << line << "\n";
  }
}

bool anyFailed(const CycleReport& report) {
  for (const auto& write : report.writes) {
    if (!write.result.ok()) return true;
  }
  for (const auto& group : report.groups) {
    if (group.result.status() != 0) return true;
  }
  return false;
}

int run(const Options& options) {
  HostFile file;
  try {
    file = loadHostFile(options.hostFile);
  } catch (const HostFileError& error) {
    std::cerr << "varn-host: " << error.what() << "\n";
    return kExitUsage;
  }
  if (const auto problem = chooseDriver(options, file)) return usageError(*problem);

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
  } catch (const DriverBuildMismatch& error) {
    std::cerr << "varn-host: " << error.what() << "\n";
    return kExitUsage;
  } catch (const DriverLoadError& error) {
    std::cerr << "varn-host: " << error.what() << "\n";
    return kExitFailure;
  }
  try {
    for (const auto& warning : checkHostFile(file, *driver)) {
      std::cerr << "varn-host: " << warning.text() << "\n";
    }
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
  if (!info.portName.empty()) info.portDevice = routePort(info.portName).device;

  const PlatformAccess platform = driver->platform();
  if (options.trace) {
    if (platform.setTraceHandler != nullptr) {
      platform.setTraceHandler(printExchangeTrace, nullptr);
    } else {
      std::cerr << "varn-host: warning: --trace: the driver's platform cannot trace\n";
    }
  }

  Session session(*driver, file);
  const OpenResult opened = session.open();
  if (!opened.ok()) {
    reportOpenFailure(opened.status, info.portName, platform);
    return kExitFailure;
  }
  info.version = opened.version;

  OutputFormat format = isatty(STDOUT_FILENO) ? OutputFormat::Table : OutputFormat::Json;
  if (options.table) format = OutputFormat::Table;
  if (options.json) format = OutputFormat::Json;
  if (options.csv) format = OutputFormat::Csv;
  TableOptions table;
  table.terminalSize = [] { return terminalSizeOf(STDOUT_FILENO); };
  // Trace lines share the terminal: a table redrawn over them would scroll wrongly.
  table.redraw = !options.trace;
  const auto reporter = makeReporter(format, std::cout, std::move(table));
  reporter->opened(info);

  installStopHandlers();
  bool failed = false;
  while (!stopRequested.load()) {
    const CycleReport report = session.runCycle();
    failed = failed || anyFailed(report);
    reporter->cycle(report);
    if (options.cycles > 0 && session.cyclesRun() >= options.cycles) break;
    waitForNextCycle(options.intervalMs);
  }
  session.close();
  if (platform.setTraceHandler != nullptr) platform.setTraceHandler(nullptr, nullptr);
  return options.failOnError && failed ? kExitTagsFailed : kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app;
  defineOptions(app, options);
  if (const auto status = parseCommandLine(app, argc, argv, std::cout, std::cerr)) return *status;
  try {
    return run(options);
  } catch (const std::exception& error) {
    std::cerr << "varn-host: " << error.what() << "\n";
    return kExitFailure;
  }
}
