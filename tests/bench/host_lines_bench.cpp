// Several lines polled side by side through varn-host, a worker process per
// line: 1, 2, 4 and 10 lines of 32 remote modules each, every line served
// in its worker's process on its own pty, paced at 115200 baud. Each run is
// varn-host as a user runs it (--json, a fixed number of back-to-back
// cycles); the counters are the lines' own cycle-time statistics, their
// cycles a second summed over the lines, and that sum against one line's.
// Every read of every timed cycle is checked: a run with a failed read or a
// failed line stops the benchmark with an error.
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "../integration/host_process.h"

namespace varn::host {
namespace {

using Json = nlohmann::json;

constexpr int kModules = 32;
constexpr int kBaud = 115200;
constexpr int kCycles = 30;

std::string tempPath(const std::string& name) {
  return "/tmp/varn_lines_bench_" + std::to_string(getpid()) + "_" + name;
}

// 32 digital I/O modules, 01 to 20 hex, answering at the baud rate.
std::string writePlant() {
  std::ostringstream plant;
  plant << "[remote]\nbaud = " << kBaud << "\nchecksum = false\npace = true\n";
  for (int module = 1; module <= kModules; ++module) {
    plant << "[[remote.module]]\naddress = " << module
          << "\nkind = \"dio\"\ninputs = 8\noutputs = 8\ndi = 0xA5\n";
  }
  const std::string path = tempPath("plant.toml");
  std::ofstream(path) << plant.str();
  return path;
}

// lines lines, each on its own port, each reading one DI run per module:
// 32 exchanges a cycle.
std::string writeHostFile(int lines, const std::string& plant) {
  std::ostringstream host;
  host << "driver = \"x86\"\n";
  for (int line = 0; line < lines; ++line) {
    host << "[[line]]\nname = \"l" << line << "\"\nplant = \"" << plant
         << "\"\n[line.settings]\nport_index = " << 2 + line << "\nbaud = " << kBaud
         << "\ntimeout_ms = 2000\n";
    for (int module = 1; module <= kModules; ++module) {
      char address[16];
      std::snprintf(address, sizeof address, "%02X:-1:8:0:0", module);
      host << "[[line.group]]\nheader = \"DI\"\ntags = [\"" << address << "\"]\n";
    }
  }
  const std::string path = tempPath(std::to_string(lines) + "-lines.toml");
  std::ofstream(path) << host.str();
  return path;
}

// Cycles a second of all lines together, for 1 line: the reference.
std::map<int, double> throughputOf;

void pollLines(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const std::string plant = writePlant();
  const std::string hostFile = writeHostFile(lines, plant);
  test::ProcessOptions options;
  options.timeout = std::chrono::minutes(5);

  double medianSum = 0;
  double p99Max = 0;
  double throughput = 0;
  int runs = 0;
  for (auto _ : state) {
    const auto result = test::runProcess({VARN_HOST_PROGRAM, hostFile, "--cycles",
                                          std::to_string(kCycles), "--interval", "0", "--json"},
                                         options);
    if (result.timedOut || result.exitCode != 0) {
      state.SkipWithError(("varn-host failed: " + result.err).c_str());
      return;
    }
    std::istringstream in(result.out);
    int reads = 0;
    int stats = 0;
    double runMedianSum = 0;
    double runThroughput = 0;
    for (std::string text; std::getline(in, text);) {
      const Json event = Json::parse(text);
      if (event["event"] == "read") {
        if (event["status"] != "0") {
          state.SkipWithError(("a read failed: " + text).c_str());
          return;
        }
        ++reads;
      } else if (event["event"] == "cycle_stats") {
        const double median = event["median_ms"].get<double>();
        runMedianSum += median;
        runThroughput += 1000.0 / median;
        p99Max = std::max(p99Max, event["p99_ms"].get<double>());
        ++stats;
      }
    }
    if (reads != lines * kModules * kCycles || stats != lines) {
      state.SkipWithError("not every line ran every cycle");
      return;
    }
    medianSum += runMedianSum / lines;
    throughput += runThroughput;
    ++runs;
  }
  // "$01DI" and "!01" with eight hex digits, each with its carriage return:
  // 18 bytes of 10 bits a module.
  const double wireMs = 1000.0 * (6 + 12) * 10 * kModules / kBaud;
  state.counters["cycle_ms_per_line"] = medianSum / runs;
  state.counters["p99_ms_worst_line"] = p99Max;
  state.counters["wire_ms"] = wireMs;
  state.counters["cycles_per_s"] = throughput / runs;
  throughputOf[lines] = throughput / runs;
  if (throughputOf.count(1) > 0) {
    state.counters["x_one_line"] = throughputOf[lines] / throughputOf[1];
  }
}

BENCHMARK(pollLines)->Arg(1)->Arg(2)->Arg(4)->Arg(10)->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace varn::host

BENCHMARK_MAIN();
