// The driver's own cost per tag: a 100-tag "DI" group and a 100-tag "AI"
// group on the remote branch, start and finishing call, against a platform
// that answers at once (driver_bench_platform.cpp). Two address layouts each:
// every tag addressed (one SDK operation per tag) and runs of continuation
// tags (one operation per run). Every timed call's result is checked, so a
// broken setup cannot time an error path.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "exports.h"
#include "host_text.h"

namespace {

using varn::driver::HostChar;
using varn::driver::Settings;
using varn::driver::toHostChar;
using varn::driver::Value;

constexpr int kTags = 100;

using HostString = std::basic_string<HostChar>;

HostString host(const std::string& ascii) {
  HostString text;
  for (const char c : ascii) text.push_back(toHostChar(c));
  return text;
}

// True when the driver opened; the start and finishing calls give 1 on success.
bool openDriver() {
  Settings settings;
  std::memset(&settings, 0, sizeof settings);
  settings.portIndex = 2;
  settings.baudRate = 115200;
  settings.dataBits = 8;
  settings.stopBitCode = 1;
  settings.parityCode = UDRV_PARITY_NONE;
  settings.timeoutMs = 200;
  int32_t status = 0;
  return UDrvOpen(nullptr, &settings, nullptr, &status) == 1;
}

// Tag addresses of one group: a new module address every runLength tags, the
// tags between with empty addresses.
std::vector<HostString> groupAddresses(int runLength, int inputCount) {
  std::vector<HostString> addresses;
  for (int tag = 0; tag < kTags; ++tag) {
    if (tag % runLength != 0) {
      addresses.emplace_back();
      continue;
    }
    const int module = tag / runLength % 256;
    char text[32];
    std::snprintf(text, sizeof text, "%02X:-1:%d:0:0", module, inputCount);
    addresses.push_back(host(text));
  }
  return addresses;
}

void readGroup(benchmark::State& state, const char* header, int runLength, int inputCount) {
  if (!openDriver()) {
    state.SkipWithError("UDrvOpen failed");
    return;
  }
  const HostString headerText = host(header);
  const HostString station = host("");
  const std::vector<HostString> addresses = groupAddresses(runLength, inputCount);
  std::vector<const HostChar*> pointers;
  for (const auto& address : addresses) pointers.push_back(address.c_str());
  std::vector<Value> values(kTags);
  for (auto _ : state) {
    int32_t status = 0;
    if (UDrvReadGroupStart(station.c_str(), headerText.c_str(), pointers.data(), kTags, &status) !=
            1 ||
        UDrvReadGroupFinish(values.data(), kTags, &status) != 1) {
      state.SkipWithError(("group read failed, status " + std::to_string(status)).c_str());
      break;
    }
    benchmark::ClobberMemory();
  }
  UDrvClose();
  state.SetItemsProcessed(state.iterations() * kTags);
  // Seconds per tag (shown with an SI prefix, e.g. "25n" for 25 ns).
  state.counters["time_per_tag"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kTags),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DiGroupEveryTagAddressed(benchmark::State& state) {
  readGroup(state, "DI", 1, 32);
}
void BM_DiGroupRunsOf16(benchmark::State& state) {
  readGroup(state, "DI", 16, 16);
}
void BM_AiGroupEveryTagAddressed(benchmark::State& state) {
  readGroup(state, "AI", 1, 8);
}
void BM_AiGroupRunsOf8(benchmark::State& state) {
  readGroup(state, "AI", 8, 8);
}

BENCHMARK(BM_DiGroupEveryTagAddressed);
BENCHMARK(BM_DiGroupRunsOf16);
BENCHMARK(BM_AiGroupEveryTagAddressed);
BENCHMARK(BM_AiGroupRunsOf8);

}  // namespace

BENCHMARK_MAIN();
