// End-to-end polling of the demo plant: the host session drives a driver
// build, the driver the SDK, the SDK a pty, and the simulator answers paced
// at 115200 baud. Reported as a ratio of the wire-limited rate: the wire time
// of one cycle's bytes (commands and replies with their framing, 10 bits a
// byte) over the measured time of a cycle. 1.0 would be a line that is never
// idle; the rest is turn-around in the host, driver, SDK and simulator.
// Every timed cycle's groups and writes are checked, so a broken setup cannot
// time an error path.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>

#include "varn/host/driver.h"
#include "varn/host/host_file.h"
#include "varn/host/session.h"
#include "varn/host/simulation.h"

namespace varn::host {
namespace {

constexpr int kBaud = 115200;

// The first group or write of the cycle that failed; empty when none did.
std::string firstFailure(const CycleReport& report) {
  for (const auto& write : report.writes) {
    if (!write.result.ok()) return "write " + write.write->name + " failed";
  }
  for (const auto& group : report.groups) {
    if (!group.result.ok()) return "group " + group.group->header + " failed";
  }
  return {};
}

void pollDemoPlant(benchmark::State& state, Build build, bool pace) {
  const std::string examples = VARN_EXAMPLES_DIR;
  HostFile file = loadHostFile(examples + "/host-" + std::string(buildName(build)) + ".toml");
  file.settings.baudRate = kBaud;
  file.settings.timeoutMs = 1000;

  Simulation simulation(examples + "/demo-plant.toml");
  simulation.plant().remote.setBaud(kBaud);
  simulation.server().setPace(pace);
  simulation.mapRemotePort(build, file.settings);
  const auto driver = loadDriver(build == Build::Ce ? VARN_DRIVER_CE : VARN_DRIVER_X86, build);
  checkHostFile(file, *driver, true);
  Session session(*driver, file);
  if (!session.open().ok()) {
    state.SkipWithError("UDrvOpen failed");
    return;
  }

  // One cycle with the line counting its bytes; the "start" writes of the
  // first cycle are kept out of the timed cycles.
  session.runCycle();
  std::atomic<size_t> bytes{0};
  simulation.plant().remote.setLogHook([&bytes](std::string_view command, std::string_view reply) {
    bytes += command.size() + 1 + reply.size();  // the command's CR; the reply holds its own
  });
  if (const std::string failed = firstFailure(session.runCycle()); !failed.empty()) {
    state.SkipWithError(failed.c_str());
    return;
  }
  simulation.plant().remote.setLogHook(nullptr);
  const double wireSecondsPerCycle = static_cast<double>(bytes.load()) * 10.0 / kBaud;

  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (const std::string failed = firstFailure(session.runCycle()); !failed.empty()) {
      state.SkipWithError(failed.c_str());
      break;
    }
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;

  session.close();
  state.counters["wire_bytes"] = static_cast<double>(bytes.load());
  state.counters["wire_ms"] = wireSecondsPerCycle * 1e3;
  // Wire time of all cycles over the time they took: the share of the
  // wire-limited rate.
  state.counters["of_wire_rate"] =
      wireSecondsPerCycle * static_cast<double>(state.iterations()) / elapsed.count();
}

BENCHMARK_CAPTURE(pollDemoPlant, ce_paced_115200, Build::Ce, true)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();
BENCHMARK_CAPTURE(pollDemoPlant, x86_paced_115200, Build::X86, true)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();
// Without pacing the pty is instant: what the host, driver, SDK and simulator cost.
BENCHMARK_CAPTURE(pollDemoPlant, ce_unpaced, Build::Ce, false)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();
BENCHMARK_CAPTURE(pollDemoPlant, x86_unpaced, Build::X86, false)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();

}  // namespace
}  // namespace varn::host

BENCHMARK_MAIN();
