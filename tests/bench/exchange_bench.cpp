// One command/reply exchange through the SDK over a pty against the module
// simulator, unpaced (the transport's own cost) and paced at 115200 baud (the
// wire's cost). Compare with the wire time of the same bytes: 10 bits a byte.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <cstring>

#include "qorsdk.h"
#include "varn/sim/line/digital_io_module.h"
#include "varn/sim/line/module_line.h"
#include "varn/sim/line/module_server.h"

namespace {

constexpr int kBaud = 115200;
constexpr const char* kCommand = "$01DI";  // reply "!01" + 8 hex digits

void exchangeRoundTrip(benchmark::State& state, bool pace) {
  varn::sim::ModuleLine line;
  line.setBaud(kBaud);
  auto& dio = line.add<varn::sim::DigitalIoModule>(0x01, 16, 16);
  dio.setInputs(0x1234);
  varn::sim::ModuleServer server(line);
  server.setPace(pace);
  setenv("VARN_PORT_BENCH", server.startPty().c_str(), 1);
  const int handle = uart_Open("BENCH,115200,N,8,1");
  if (handle < 1) {
    state.SkipWithError("cannot open the pty");
    return;
  }
  uart_SetTimeOut(handle, 1000, QOR_TIMEOUT_KIND_DRIVER);

  std::array<char, QOR_REPLY_MAX> reply{};
  for (auto _ : state) {
    if (!uart_SendCmd(handle, kCommand, reply.data())) {
      state.SkipWithError("exchange failed");
      break;
    }
    benchmark::DoNotOptimize(reply.data());
  }
  // Bytes on the wire: command and reply, each with its carriage return.
  const double wireBytes =
      static_cast<double>(std::strlen(kCommand) + 1 + std::strlen(reply.data()) + 1);
  state.counters["wire_us"] = wireBytes * 10.0 / kBaud * 1e6;
  uart_Close(handle);
  server.stop();
}

void BM_ExchangeUnpaced(benchmark::State& state) { exchangeRoundTrip(state, false); }
void BM_ExchangePaced115200(benchmark::State& state) { exchangeRoundTrip(state, true); }

BENCHMARK(BM_ExchangeUnpaced)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ExchangePaced115200)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
