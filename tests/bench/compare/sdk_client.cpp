// One contender of scripts/bench-compare.sh: COUNT exchanges through the SDK
// with a module served on DEVICE (varn-sim on a pty), each timed and checked
// against the expected reply. Prints the time of each exchange in
// nanoseconds, one a line; exits 1 at the first exchange that fails.
//   compare_sdk_client DEVICE COUNT COMMAND EXPECTED_REPLY
#include <stdlib.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "qorsdk.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: compare_sdk_client DEVICE COUNT COMMAND EXPECTED_REPLY\n");
    return 2;
  }
  const long count = std::strtol(argv[2], nullptr, 10);
  const std::string command = argv[3];
  const std::string expected = argv[4];
  if (count < 1 || count > 10'000'000) {
    std::fprintf(stderr, "compare_sdk_client: COUNT must be 1 to 10000000\n");
    return 2;
  }
  // The SDK reaches a device through VARN_PORT_<NAME>.
  setenv("VARN_PORT_COMPARE", argv[1], 1);
  const int handle = uart_Open("COMPARE,115200,N,8,1");
  if (handle < 1) {
    std::fprintf(stderr, "compare_sdk_client: cannot open %s (0x%X)\n", argv[1],
                 static_cast<unsigned>(qor_GetLastError()));
    return 1;
  }
  if (uart_SetTimeOut(handle, 1000, QOR_TIMEOUT_KIND_DRIVER) != 1) {
    std::fprintf(stderr, "compare_sdk_client: cannot set the time-out\n");
    uart_Close(handle);
    return 1;
  }
  std::vector<long long> times;
  times.reserve(static_cast<size_t>(count));
  std::array<char, QOR_REPLY_MAX> reply{};
  for (long i = 0; i < count; ++i) {
    const auto begin = std::chrono::steady_clock::now();
    const int ok = uart_SendCmd(handle, command.c_str(), reply.data());
    const auto end = std::chrono::steady_clock::now();
    if (ok != 1 || expected != reply.data()) {
      std::fprintf(stderr, "compare_sdk_client: exchange %ld failed (0x%X): \"%s\"\n", i,
                   static_cast<unsigned>(qor_GetLastError()), reply.data());
      uart_Close(handle);
      return 1;
    }
    times.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(end - begin).count());
  }
  uart_Close(handle);
  for (const long long t : times) std::printf("%lld\n", t);
  return 0;
}
