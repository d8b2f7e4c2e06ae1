// varn-host: loads a Varn driver build, opens it with the host file's
// settings, writes and polls the host file's tags every cycle and shows the
// values (docs/usage.md).
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "qor_errors.h"
#include "varn/host/cycle_schedule.h"
#include "varn/host/cycle_stats.h"
#include "varn/host/driver.h"
#include "varn/host/exit_status.h"
#include "varn/host/host_file.h"
#include "varn/host/line_workers.h"
#include "varn/host/report.h"
#include "varn/host/session.h"
#include "varn/host/simulation.h"
#include "varn/tools/cli.h"
#include "varn/tools/diagnosis.h"
#include "varn/tools/exchange_trace.h"

namespace {

using namespace varn::host;
using namespace varn::tools;

// Where SIGINT and SIGTERM go: a handler can be handed nothing else.
std::atomic<StopSignal*> stopSignal{nullptr};

extern "C" void requestStop(int) {
  if (StopSignal* stop = stopSignal.load()) stop->request();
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
  std::string line;  // run as the worker of this line of a host file with several
};

std::vector<HelpRow> exitStatusHelp() {
  std::vector<HelpRow> rows;
  for (const auto& row : kExitStatuses) rows.push_back({row.code, row.meaning});
  return rows;
}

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
    exitStatusHelp(),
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
  app.add_option("--interval", options.intervalMs,
                 "period of the cycles, from one cycle's start to\n"
                 "the next (0 to 3600000 ms; 0: back to back)")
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
  app.add_flag(
      "--fail-on-error", options.failOnError,
      "exit with status " + std::to_string(kExitTagsFailed) + " when a read or a write failed");
  // How the parent of a run with several lines starts each line's worker.
  app.add_option("--line", options.line)->group("");
}

void installStopHandlers(StopSignal& stop) {
  stopSignal.store(&stop);
  struct sigaction action {};
  action.sa_handler = requestStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int usageError(const std::string& problem) {
  std::cerr << "varn-host: " << problem << "\nRun 'varn-host --help' for the options.\n";
  return kExitUsage;
}

// Applies --driver and --build to the host file's choice of library and
// build. A usage error's message when they contradict each other.
std::optional<std::string> chooseDriver(const Options& options, HostFile& file,
                                        std::ostream& notes) {
  const std::optional<Build> build = buildFromName(options.build);
  if (!options.driver.empty()) {
    if (const auto named = buildFromName(options.driver)) {
      if (build && *build != *named) {
        return "--build " + options.build + " contradicts --driver " + options.driver;
      }
      if (*named != file.build) {
        notes << "varn-host: note: " << file.source << " is written for the "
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

// Says why UDrvOpen failed; returns the first line of it.
std::string reportOpenFailure(std::string_view who, int32_t status, const std::string& portName,
                              const PlatformAccess& platform) {
  const std::string what =
      "UDrvOpen failed: status " + statusCode(status) + " (" + statusText(status) + ")";
  if (!isPortOpenFailure(status) || portName.empty()) {
    std::cerr << who << what << "\n";
    return what;
  }
  std::cerr << who << "UDrvOpen failed: cannot open the remote line\n";
  // The open's detail first: looking the port up is a platform call of its own.
  const OsDetail detail = lastDetail(platform);
  for (const auto& line :
       explainOpenFailure(routePort(portName), status, statusText(status), detail)) {
    std::cerr << "  " << line << "\n";
  }
  return what + ": cannot open the remote line " + portName;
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

// Says why a line cannot run, on standard error and, in a worker, as a
// line_failed event for the parent; returns the exit status.
class LineFailure {
 public:
  explicit LineFailure(std::string workerLine)
      : workerLine_(std::move(workerLine)),
        who_(workerLine_.empty() ? "varn-host: " : "varn-host: line " + workerLine_ + ": ") {}

  const std::string& who() const { return who_; }

  // The details are on standard error already; summary goes to the parent.
  int reported(int status, const std::string& summary) const {
    if (!workerLine_.empty())
      std::cout << lineFailedEvent(workerLine_, status, summary) << std::flush;
    return status;
  }
  int operator()(int status, const std::string& message) const {
    std::cerr << who_ << message << "\n";
    return reported(status, message);
  }

 private:
  std::string workerLine_;
  std::string who_;
};

OutputFormat chooseFormat(const Options& options) {
  OutputFormat format = isatty(STDOUT_FILENO) ? OutputFormat::Table : OutputFormat::Json;
  if (options.table) format = OutputFormat::Table;
  if (options.json) format = OutputFormat::Json;
  if (options.csv) format = OutputFormat::Csv;
  return format;
}

TableOptions tableOptions(const Options& options) {
  TableOptions table;
  table.terminalSize = [] { return terminalSizeOf(STDOUT_FILENO); };
  // Trace lines share the terminal: a table redrawn over them would scroll wrongly.
  table.redraw = !options.trace;
  return table;
}

// The steps of one line's run. A step that fails has said why and gives the
// exit status; nothing when the line goes on.
using StepFailure = std::optional<int>;

// Serves the plant at plantPath (none when empty) and installs its controller.
StepFailure serveSimulation(const std::string& plantPath, const LineFailure& fail,
                            std::unique_ptr<Simulation>& simulation) {
  if (plantPath.empty()) return std::nullopt;
  try {
    simulation = std::make_unique<Simulation>(plantPath);
  } catch (const varn::files::FileError& error) {
    return fail(kExitUsage, error.what());
  } catch (const std::exception& error) {
    return fail(kExitFailure, "cannot serve the simulated plant: " + std::string(error.what()));
  }
  return std::nullopt;
}

// Loads the driver build and checks the host file through it, its warnings
// on standard error.
StepFailure loadCheckedDriver(HostFile& file, const std::string& driverPath,
                              const LineFailure& fail, std::unique_ptr<Driver>& driver) {
  try {
    driver = loadDriver(driverPath, file.build);
  } catch (const DriverBuildMismatch& error) {
    return fail(kExitUsage, error.what());
  } catch (const DriverLoadError& error) {
    return fail(kExitFailure, error.what());
  }
  // The driver takes the on-board branch only on a controller with slots:
  // the one --simulate installed, or the platform's for VARN_PLANT.
  const PlatformAccess platform = driver->platform();
  const bool hasSlots = platform.slotCount != nullptr && platform.slotCount() > 0;
  try {
    for (const auto& warning : checkHostFile(file, *driver, hasSlots)) {
      std::cerr << fail.who() << warning.text() << "\n";
    }
  } catch (const varn::files::FileError& error) {
    return fail(kExitUsage, error.what());
  }
  return std::nullopt;
}

// What the reporter is told of the line; the simulated line (if any) is
// mapped to the line's port and the slot bus led to the controller.
RunInfo prepareLine(const Options& options, const HostFile& file, const std::string& driverPath,
                    const std::string& workerLine, Simulation* simulation,
                    const LineFailure& fail) {
  RunInfo info;
  info.build = file.build;
  info.driverPath = driverPath;
  info.intervalMs = options.intervalMs;
  info.portName = remotePortName(file.build, file.settings);
  info.line = workerLine;
  if (simulation != nullptr) {
    simulation->mapRemotePort(file.build, file.settings);
    if (info.portName.empty()) {
      std::cerr << fail.who() << "warning: the settings open no remote-line port (port_index "
                << file.settings.portIndex << "), so the simulated line is not used\n";
    }
    if (const auto mismatch = checksumMismatch(file, simulation->plant())) {
      std::cerr << fail.who() << mismatch->text() << "\n";
    }
  }
  leadSlotBusToController(file.build);
  if (!info.portName.empty()) info.portDevice = routePort(info.portName).device;
  return info;
}

// --trace: the driver's platform prints each exchange, after prefix (which
// must outlive the trace).
void startTrace(const PlatformAccess& platform, std::string& prefix, const LineFailure& fail) {
  if (platform.setTraceHandler != nullptr) {
    platform.setTraceHandler(printExchangeTrace, prefix.empty() ? nullptr : prefix.data());
  } else {
    std::cerr << fail.who() << "warning: --trace: the driver's platform cannot trace\n";
  }
}

// The cycles, on schedule, until --cycles or a stop; each reported with its
// timing, then the run's statistics. Whether any write or group failed.
bool runCycles(const Options& options, Session& session, Reporter& reporter, StopSignal& stop) {
  bool failed = false;
  CycleStats stats;
  CycleSchedule schedule(std::chrono::milliseconds(options.intervalMs), CycleClock::now());
  while (!stop.requested()) {
    const auto start = CycleClock::now();
    CycleReport report = session.runCycle();
    const auto end = CycleClock::now();
    failed = failed || anyFailed(report);
    CycleTiming timing;
    timing.duration = std::chrono::duration_cast<std::chrono::microseconds>(end - start);
    stats.add(timing.duration);
    // The last cycle has no successor to be late for.
    const bool last =
        stop.requested() || (options.cycles > 0 && session.cyclesRun() >= options.cycles);
    if (const auto late = schedule.cycleEnded(end); late && !last) {
      timing.late = std::chrono::duration_cast<std::chrono::microseconds>(*late);
      stats.addOverrun();
    }
    timing.stats = stats.summary();
    report.timing = timing;
    reporter.cycle(report);
    if (last) break;
    stop.waitUntil(schedule.nextDue());
  }
  reporter.finished(stats.summary());
  return failed;
}

// One line in this process: the whole run of a host file of one line, or a
// worker's line (workerLine) that streams its events to the parent.
int runLine(const Options& options, HostFile& file, const std::string& workerLine,
            StopSignal& stop) {
  const LineFailure fail(workerLine);
  if (const auto problem = chooseDriver(options, file, std::cerr)) {
    if (!workerLine.empty()) return fail(kExitUsage, *problem);
    return usageError(*problem);
  }

  // The plant is served, and its controller installed, before the driver is loaded.
  std::unique_ptr<Simulation> simulation;
  const std::string plantPath = file.plantPath.empty() ? options.plant : file.plantPath;
  if (const auto status = serveSimulation(plantPath, fail, simulation)) return *status;

  const std::string driverPath =
      file.driverPath.empty() ? defaultDriverPath(file.build) : file.driverPath;
  std::unique_ptr<Driver> driver;
  if (const auto status = loadCheckedDriver(file, driverPath, fail, driver)) return *status;
  const PlatformAccess platform = driver->platform();

  RunInfo info = prepareLine(options, file, driverPath, workerLine, simulation.get(), fail);
  // Workers share the terminal's standard error: each trace line says its line.
  std::string tracePrefix = workerLine.empty() ? "" : workerLine + ": ";
  if (options.trace) startTrace(platform, tracePrefix, fail);

  Session session(*driver, file);
  const OpenResult opened = session.open();
  if (!opened.ok()) {
    return fail.reported(kExitFailure,
                         reportOpenFailure(fail.who(), opened.status, info.portName, platform));
  }
  info.version = opened.version;

  const auto reporter =
      makeReporter(workerLine.empty() ? chooseFormat(options) : OutputFormat::Json, std::cout,
                   tableOptions(options));
  reporter->opened(info);
  const bool failed = runCycles(options, session, *reporter, stop);
  session.close();
  if (platform.setTraceHandler != nullptr) platform.setTraceHandler(nullptr, nullptr);
  return options.failOnError && failed ? kExitTagsFailed : kExitOk;
}

// The arguments that start the worker of one line: the user's options for
// it, its name, and JSON lines on the pipe to the parent. Values are joined
// to their options and the host file follows "--", so that none can read as
// an option of its own, whatever it starts with.
std::vector<std::string> workerArguments(const Options& options, const std::string& line) {
  std::vector<std::string> args{"varn-host", "--line=" + line, "--json",
                                "--cycles=" + std::to_string(options.cycles),
                                "--interval=" + std::to_string(options.intervalMs)};
  if (!options.plant.empty()) args.push_back("--simulate=" + options.plant);
  if (!options.driver.empty()) args.push_back("--driver=" + options.driver);
  if (!options.build.empty()) args.push_back("--build=" + options.build);
  if (options.trace) args.emplace_back("--trace");
  if (options.failOnError) args.emplace_back("--fail-on-error");
  args.insert(args.end(), {"--", options.hostFile});
  return args;
}

// Several lines: a worker per line, their events merged into one output.
int runLines(const Options& options, std::vector<HostFile>& lines, StopSignal& stop) {
  std::vector<WorkerCommand> commands;
  std::vector<std::string> names;
  for (auto& line : lines) {
    // The same choice the worker makes, so that a contradiction is a usage
    // error before any line starts; the worker says any note.
    std::ostringstream notes;
    if (const auto problem = chooseDriver(options, line, notes)) return usageError(*problem);
    names.push_back(line.lineName);
    commands.push_back({line.lineName, workerArguments(options, line.lineName)});
  }
  const auto reporter =
      makeLinesReporter(chooseFormat(options), std::cout, names, tableOptions(options));
  const auto ends = runWorkers(
      "/proc/self/exe", commands, stop,
      [&](const std::string& line, std::string_view text) { reporter->event(line, text); });
  size_t linesFailed = 0;
  bool tagsFailed = false;
  for (const auto& end : ends) {
    // Killed by the stop forwarded to it: a worker between its start and
    // its own handlers, or one that did not stop at the first request.
    const bool stoppedBySignal =
        stop.requested() &&
        (end.signal == SIGTERM || end.signal == SIGINT || end.signal == SIGKILL);
    if (stoppedBySignal) {
      // Its cycle was cut short: it has no statistics to report.
      std::cerr << "varn-host: line " << end.line << ": its worker was ended by "
                << signalName(end.signal) << " at the stop\n";
      reporter->ended(end.line, kExitOk, 0);
      continue;
    }
    reporter->ended(end.line, end.exitStatus, end.signal);
    if (end.signal != 0 || !workerRanItsLine(end.exitStatus)) ++linesFailed;
    tagsFailed = tagsFailed || end.exitStatus == kExitTagsFailed;
  }
  if (linesFailed > 0) return linesFailed == ends.size() ? kExitEveryLineFailed : kExitLineFailed;
  return tagsFailed ? kExitTagsFailed : kExitOk;
}

int run(const Options& options) {
  std::vector<HostFile> lines;
  try {
    lines = loadHostLines(options.hostFile);
  } catch (const varn::files::FileError& error) {
    std::cerr << "varn-host: " << error.what() << "\n";
    return kExitUsage;
  }
  // Static: the signal handlers may still run while the process ends.
  static StopSignal stop;
  installStopHandlers(stop);
  if (!options.line.empty()) {
    for (auto& line : lines) {
      if (line.lineName == options.line) return runLine(options, line, options.line, stop);
    }
    return usageError("--line " + options.line + ": no such line in " + options.hostFile);
  }
  // A lone line runs in this process, as a file without [[line]] tables.
  if (lines.size() == 1) return runLine(options, lines.front(), "", stop);
  return runLines(options, lines, stop);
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
