// varn-send: sends Varn protocol commands on a serial line through the
// controller SDK and prints each reply. For checking a line by hand, a real
// one or the simulator's pty.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qorsdk.h"

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: varn-send (--port TEXT | --device PATH [--baud N]) [--checksum] "
               "[--timeout MS] COMMAND...\n"
               "  --port TEXT    port-open text, for example COM3,9600,N,8,1\n"
               "  --device PATH  serial device or pty, opened as port SEND\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string portText;
  std::string device;
  std::string baud = "115200";
  bool checksum = false;
  int timeoutMs = 500;
  std::vector<std::string> commands;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--port") {
      portText = value();
    } else if (arg == "--device") {
      device = value();
    } else if (arg == "--baud") {
      baud = value();
    } else if (arg == "--checksum") {
      checksum = true;
    } else if (arg == "--timeout") {
      timeoutMs = std::atoi(value().c_str());
    } else if (arg == "--help" || arg == "-h") {
      usage();
      return 0;
    } else if (!arg.empty() && arg[0] == '-' && arg.size() > 1 && arg[1] == '-') {
      usage();
      return 2;
    } else {
      commands.push_back(arg);
    }
  }
  if ((portText.empty() == device.empty()) || commands.empty()) {
    usage();
    return 2;
  }
  if (!device.empty()) {
    setenv("VARN_PORT_SEND", device.c_str(), 1);
    portText = "SEND," + baud + ",N,8,1";
  }

  const int handle = uart_Open(portText.c_str());
  if (handle == -1) {
    const int code = qor_GetLastError();
    std::fprintf(stderr, "varn-send: cannot open %s: error 0x%X: %s\n", portText.c_str(), code,
                 qor_ErrorText(code));
    return 1;
  }
  if (!uart_SetTimeOut(handle, timeoutMs, QOR_TIMEOUT_KIND_DRIVER)) {
    std::fprintf(stderr, "varn-send: bad time-out %d: %s\n", timeoutMs,
                 qor_ErrorText(qor_GetLastError()));
    return 2;
  }
  uart_EnableCheckSum(handle, checksum ? 1 : 0);

  int failures = 0;
  std::vector<char> reply(QOR_REPLY_MAX);
  for (const auto& command : commands) {
    if (uart_SendCmd(handle, command.c_str(), reply.data())) {
      std::printf("> %s\n< %s\n", command.c_str(), reply.data());
    } else {
      const int code = qor_GetLastError();
      std::printf("> %s\n! error 0x%X: %s\n", command.c_str(), code, qor_ErrorText(code));
      ++failures;
    }
  }
  uart_Close(handle);
  return failures == 0 ? 0 : 1;
}
