// The board libraries' time base and converter operations.
//
// BM_UsWait: how long usWait(n) holds its caller, as measured/asked, from 1 us
// to 10 ms; the counters are the median and the 90th percentile of the
// single calls (the benchmark's own time per call is the mean).
//
// BM_AnalogIn, BM_AnalogOut: one analog read and one analog write of each
// board against the simulated controller's board model, waits included;
// "accesses" counts the register accesses each makes. A read of the same
// channel again skips the settling wait; a read of another channel waits it
// (ZB302K 4000 us, ZB302 and ZB301 the settling delay of 125 us).
//
// BM_RegisterRead, BM_RegisterWrite: one _qor_inp / _qor_outp of the board's
// DIO register, the access the libraries' bit-banged frames are made of:
// "installed" against a controller installed in process, "plant" against
// the controller that VARN_PLANT loads (main points it at a plant file with
// a board, unless the caller set it).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board_library.h"
#include "morvelsdk.h"
#include "varn/controller/registry.h"
#include "varn/sim/controller/controller_registry.h"

namespace varn::test {
namespace {

using Clock = std::chrono::steady_clock;

void BM_UsWait(benchmark::State& state) {
  const BoardLibrary& lib = BoardLibrary::of(Board::ZB302);
  const auto asked = static_cast<unsigned>(state.range(0));
  std::vector<double> ratios;
  for (auto _ : state) {
    const Clock::time_point begin = Clock::now();
    lib.usWait(asked);
    const std::chrono::duration<double> took = Clock::now() - begin;
    state.SetIterationTime(took.count());
    ratios.push_back(took.count() * 1e6 / asked);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["median_ratio"] = ratios[ratios.size() / 2];
  state.counters["p90_ratio"] = ratios[ratios.size() * 9 / 10];
}
BENCHMARK(BM_UsWait)
    ->Arg(1)
    ->Arg(2)
    ->Arg(5)
    ->Arg(10)
    ->Arg(20)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

sim::BoardModel modelOf(Board board) {
  switch (board) {
    case Board::ZB302K:
      return sim::BoardModel::ZB302K;
    case Board::ZB302:
      return sim::BoardModel::ZB302;
    case Board::ZB301:
      break;
  }
  return sim::BoardModel::ZB301;
}

// A CE-line controller with the board; the library initialised against it.
struct Bench {
  explicit Bench(Board board)
      : lib(BoardLibrary::of(board)),
        controller(std::make_shared<sim::Controller>(sim::ControllerLine::Ce)) {
    controller->setBoard(std::make_shared<sim::ExpansionBoard>(modelOf(board)));
    lib.init();
  }
  const BoardLibrary& lib;
  sim::ScopedController controller;
};

void BM_AnalogIn(benchmark::State& state, Board board, bool changeChannel) {
  Bench bench(board);
  int channel = 0;
  bench.lib.analogIn(channel);
  bench.controller->io().clearLog();
  for (auto _ : state) {
    if (changeChannel) channel = (channel + 1) % 8;
    benchmark::DoNotOptimize(bench.lib.analogIn(channel));
  }
  state.counters["accesses"] = static_cast<double>(bench.controller->io().accessCount()) /
                               static_cast<double>(state.iterations());
}

void BM_AnalogOut(benchmark::State& state, Board board) {
  Bench bench(board);
  bench.controller->io().clearLog();
  float volts = 0.0f;
  for (auto _ : state) {
    volts = volts > 4.0f ? -4.0f : volts + 0.5f;
    bench.lib.analogOut(0, volts);
  }
  state.counters["accesses"] = static_cast<double>(bench.controller->io().accessCount()) /
                               static_cast<double>(state.iterations());
}

BENCHMARK_CAPTURE(BM_AnalogIn, zb302k_same_channel, Board::ZB302K, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AnalogIn, zb302k_next_channel, Board::ZB302K, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AnalogIn, zb302_same_channel, Board::ZB302, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AnalogIn, zb302_next_channel, Board::ZB302, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AnalogIn, zb301_same_channel, Board::ZB301, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AnalogIn, zb301_next_channel, Board::ZB301, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AnalogOut, zb302k, Board::ZB302K)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AnalogOut, zb302, Board::ZB302)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AnalogOut, zb301, Board::ZB301)->Unit(benchmark::kMicrosecond);

constexpr uint32_t kBoardDio = 0x1000;
constexpr uint8_t kIdleDio = 0xF0;  // the register with every input low

// Each call's result is checked: a read of an idle bus (0xFF) or a failed
// write means no board answered, and timing it would time a failure.
void BM_RegisterRead(benchmark::State& state, bool installed) {
  std::unique_ptr<Bench> bench;
  if (installed) {
    bench = std::make_unique<Bench>(Board::ZB302);
  } else {
    controller::resetBackend();  // VARN_PLANT's controller again
  }
  for (auto _ : state) {
    const uint8_t value = _qor_inp(kBoardDio);
    if ((value & 0xF0) != kIdleDio) {
      state.SkipWithError("no board answered the DIO register");
      break;
    }
  }
}

void BM_RegisterWrite(benchmark::State& state, bool installed) {
  std::unique_ptr<Bench> bench;
  if (installed) {
    bench = std::make_unique<Bench>(Board::ZB302);
  } else {
    controller::resetBackend();  // VARN_PLANT's controller again
  }
  uint8_t outputs = 0;
  for (auto _ : state) {
    outputs = static_cast<uint8_t>((outputs + 1) & 0x0F);
    if (_qor_outp(kBoardDio, outputs) == 0) {
      state.SkipWithError("the DIO register write failed");
      break;
    }
  }
}

BENCHMARK_CAPTURE(BM_RegisterRead, installed, true);
BENCHMARK_CAPTURE(BM_RegisterWrite, installed, true);
BENCHMARK_CAPTURE(BM_RegisterRead, plant, false);
BENCHMARK_CAPTURE(BM_RegisterWrite, plant, false);

}  // namespace
}  // namespace varn::test

int main(int argc, char** argv) {
  // The plant for the "plant" benchmarks, named before the first operation.
  std::string plant;
  if (std::getenv("VARN_PLANT") == nullptr) {
    char directory[] = "/tmp/board_bench.XXXXXX";
    if (::mkdtemp(directory) == nullptr) return 1;
    plant = std::string(directory) + "/plant.toml";
    std::ofstream(plant)
        << "[controller]\nline = \"ce\"\n\n[controller.board]\nmodel = \"ZB302\"\n";
    ::setenv("VARN_PLANT", plant.c_str(), 1);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!plant.empty()) {
    std::remove(plant.c_str());
    std::remove(plant.substr(0, plant.rfind('/')).c_str());
  }
  return 0;
}
