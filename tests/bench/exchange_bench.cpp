// One command/reply exchange through the SDK over a pty against the module
// simulator, unpaced (the transport's own cost) and paced at 115200 baud (the
// wire's cost). Compare with the wire time of the same bytes: 10 bits a byte.
// Every timed exchange is checked against the reply the module gives, so a
// broken setup cannot time an error path. Paced, the simulator's lateness per
// reply chunk against exact wire timing is reported too (chunk_late_*_us),
// and the share of the wire-limited rate the exchange reaches (wire_share).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "qorsdk.h"
#include "varn/sim/line/analog_input_module.h"
#include "varn/sim/line/digital_io_module.h"
#include "varn/sim/line/module_line.h"
#include "varn/sim/line/module_server.h"

namespace {

constexpr int kBaud = 115200;

// A command and the reply the bench line gives to it.
struct Exchange {
  const char* command;
  const char* reply;
};
// 6 bytes out, 12 back: one or two paced chunks a reply.
constexpr Exchange kReadDi{"$01DI", "!0100001234"};
// 6 bytes out, 108 back (status and 15 values): ten paced chunks a reply.
constexpr Exchange kReadAllAi{
    "#02AI",
    ">N+1.0000+1.0000+1.0000+1.0000+1.0000+1.0000+1.0000+1.0000+1.0000+1.0000+1.0000+1.0000"
    "+1.0000+1.0000+1.0000"};

// The q-quantile of the samples, in microseconds.
double quantileMicroseconds(std::vector<std::chrono::nanoseconds> samples, double q) {
  if (samples.empty()) return 0.0;
  const auto at =
      samples.begin() + static_cast<std::ptrdiff_t>(q * static_cast<double>(samples.size() - 1));
  std::nth_element(samples.begin(), at, samples.end());
  return std::chrono::duration<double, std::micro>(*at).count();
}

void exchangeRoundTrip(benchmark::State& state, const Exchange& exchange, bool pace) {
  varn::sim::ModuleLine line;
  line.setBaud(kBaud);
  line.add<varn::sim::DigitalIoModule>(0x01, 16, 16).setInputs(0x1234);
  auto& ai = line.add<varn::sim::AnalogInputModule>(0x02, 15);
  for (int channel = 0; channel < ai.channelCount(); ++channel) ai.setValue(channel, 1.0f);
  varn::sim::ModuleServer server(line);
  server.setPace(pace);
  setenv("VARN_PORT_BENCH", server.startPty().c_str(), 1);
  const int handle = uart_Open("BENCH,115200,N,8,1");
  if (handle < 1) {
    state.SkipWithError("cannot open the pty");
    return;
  }
  // The SDK's calls give 1 on success.
  if (uart_SetTimeOut(handle, 1000, QOR_TIMEOUT_KIND_DRIVER) != 1) {
    state.SkipWithError("cannot set the time-out");
    uart_Close(handle);
    return;
  }

  const std::string expected = exchange.reply;
  std::array<char, QOR_REPLY_MAX> reply{};
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (uart_SendCmd(handle, exchange.command, reply.data()) != 1 || expected != reply.data()) {
      state.SkipWithError("exchange failed or gave another reply");
      break;
    }
    benchmark::DoNotOptimize(reply.data());
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
  // Bytes on the wire: command and reply, each with its carriage return.
  const double wireBytes =
      static_cast<double>(std::string(exchange.command).size() + 1 + expected.size() + 1);
  const double wireUs = wireBytes * 10.0 / kBaud * 1e6;
  state.counters["wire_us"] = wireUs;
  // Wire time of all exchanges over the time they took: the share of the
  // wire-limited rate.
  state.counters["wire_share"] =
      wireUs * 1e-6 * static_cast<double>(state.iterations()) / elapsed.count();
  if (pace) {
    const auto lateness = server.pacingLateness();
    state.counters["chunk_late_p50_us"] = quantileMicroseconds(lateness, 0.5);
    state.counters["chunk_late_p99_us"] = quantileMicroseconds(lateness, 0.99);
  }
  uart_Close(handle);
  server.stop();
}

void BM_ExchangeUnpaced(benchmark::State& state) {
  exchangeRoundTrip(state, kReadDi, false);
}
void BM_ExchangePaced115200(benchmark::State& state) {
  exchangeRoundTrip(state, kReadDi, true);
}
void BM_LongReplyPaced115200(benchmark::State& state) {
  exchangeRoundTrip(state, kReadAllAi, true);
}

BENCHMARK(BM_ExchangeUnpaced)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ExchangePaced115200)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LongReplyPaced115200)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
