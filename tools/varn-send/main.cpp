// varn-send: sends Varn protocol commands on a serial line through the
// controller SDK and prints each reply. For checking a line by hand, a real
// one or the simulator's pty (docs/varn-send.md).
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "qorsdk.h"
#include "varn/tools/cli.h"
#include "varn/tools/diagnosis.h"
#include "varn/tools/exchange_trace.h"

namespace {

using namespace varn::tools;

// Parses the command line, turns either --device or --port into port-open text, and opens the line
// through the SDK. It then sets the time-out and checksum and sends each command in order,
// printing the command with its reply or its error. A --device path is put into VARN_PORT_SEND, so
// that the port name SEND leads to that path. The exit status puts a missing reply above a
// rejection.
constexpr int kExitNoReply = 3;   // a command got no valid reply
constexpr int kExitRejected = 4;  // a module rejected a command (?AA)

// The port name varn-send gives the device it is handed.
constexpr const char* kDevicePortName = "SEND";

struct Options {
  std::string device;
  std::string portText;
  int baud = 9600;
  bool checksum = false;
  int timeoutMs = 500;
  bool trace = false;
  std::vector<std::string> commands;
};

const ProgramInfo kProgram{
    "varn-send",
    "sends Varn protocol commands on a serial line and prints the replies",
    "varn-send.md",
    {{"VARN_PORT_<NAME>",
      "device of port NAME for --port, for example\n"
      "VARN_PORT_COM3=/dev/ttyUSB0 (without it COMn\n"
      "is /dev/ttyS<n-1>)"}},
    {{"0", "every command got a reply"},
     {"1", "the line cannot be opened"},
     {"2", "bad arguments"},
     {"3", "a command got no valid reply (time-out, bad checksum, ...)"},
     {"4",
      "a module rejected a command (?AA), and every\n"
      "other command got a reply"}},
};

void defineOptions(CLI::App& app, Options& options) {
  describeProgram(app, kProgram);
  auto* device =
      app.add_option("--device", options.device, "serial device or pty to open")->type_name("PATH");
  auto* port = app.add_option("--port", options.portText,
                              "open a named port instead: NAME,baud,parity,\n"
                              "data,stop, for example COM3,9600,N,8,1")
                   ->type_name("TEXT");
  // Together with the check in main that one of the two is given, exactly one line source is used.
  device->excludes(port);
  // --port text carries its own baud, so --baud only applies to --device, and the range check
  // stops zero or negative rates before they reach the port-open text.
  app.add_option("--baud", options.baud, "baud rate of --device (1 to 4000000)")
      ->type_name("N")
      ->check(CLI::Range(1, 4'000'000).description(""))
      ->excludes(port);
  app.add_flag("--checksum", options.checksum,
               "add the module checksum to commands and check\n"
               "it on replies");
  app.add_option("--timeout", options.timeoutMs, "reply time-out (1 to 600000 ms)")
      ->check(CLI::Range(1, 600'000).description(""))
      ->type_name("MS");
  app.add_flag("--trace", options.trace,
               "print every exchange on standard error: time,\n"
               "device, command, reply, elapsed time, outcome");
  app.add_option("COMMAND", options.commands, "commands to send, in order, e.g. '$01DI'")
      ->type_name("TEXT")
      ->default_str("")
      ->required();
}

struct PortToOpen {
  std::string text;  // the port-open text
  PortRoute route;   // what a failure names
};

// For example, --device /dev/ttyUSB0 --baud 19200 gives "SEND,19200,N,8,1". --port
// "COM3,9600,N,8,1" takes its route from "COM3", the text before the first comma, or from the
// whole text when it has no comma, since find then returns npos.
PortToOpen portToOpen(const Options& options) {
  PortToOpen port;
  if (!options.device.empty()) {
    // Overwrite is 1, so a VARN_PORT_SEND already in the environment is replaced by the given
    // path. This must happen before uart_Open reads the port text.
    setenv((std::string("VARN_PORT_") + kDevicePortName).c_str(), options.device.c_str(), 1);
    port.text = std::string(kDevicePortName) + "," + std::to_string(options.baud) + ",N,8,1";
    port.route.device = options.device;  // given by hand: no port name to speak of
  } else {
    port.text = options.portText;
    port.route = routePort(port.text.substr(0, port.text.find(',')));
  }
  return port;
}

// Collects the SDK's last error detail into a 512-byte buffer, and the call also fills the code
// and the OS error.
OsDetail lastDetail() {
  OsDetail detail;
  char text[512];
  detail.code = qor_GetLastErrorDetail(text, sizeof text, &detail.osError);
  detail.text = text;
  return detail;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app;
  defineOptions(app, options);
  // A returned status means stop now, as after --help or bad arguments; an empty one means go on.
  if (const auto status = parseCommandLine(app, argc, argv, std::cout, std::cerr)) return *status;
  if (options.device.empty() && options.portText.empty()) {
    std::cerr << "varn-send: give the line: --device PATH or --port TEXT\n"
              << "Run 'varn-send --help' for the options.\n";
    return kExitUsage;
  }

  const PortToOpen port = portToOpen(options);
  const int handle = uart_Open(port.text.c_str());
  if (handle == -1) {
    const int code = qor_GetLastError();
    // Malformed port text is reported as a usage error with exit 2, not as an open failure with
    // exit 1.
    if (code == QOR_ERR_PORT_TEXT) {
      std::cerr << "varn-send: --port " << options.portText
                << ": malformed port-open text (expected NAME,baud,parity,data,stop, "
                   "for example COM3,9600,N,8,1)\n";
      return kExitUsage;
    }
    std::cerr << "varn-send: cannot open "
              << (options.device.empty() ? "port " + port.route.name : options.device) << "\n";
    for (const auto& line :
         explainOpenFailure(port.route, code, qor_ErrorText(code), lastDetail())) {
      std::cerr << "  " << line << "\n";
    }
    return kExitFailure;
  }
  // The value already lies between 1 and 600000 ms because of the Range check in defineOptions.
  uart_SetTimeOut(handle, options.timeoutMs, QOR_TIMEOUT_KIND_DRIVER);  // in range: checked above
  uart_EnableCheckSum(handle, options.checksum ? 1 : 0);
  if (options.trace) qor_SetTraceHandler(printExchangeTrace, nullptr);

  int noReply = 0;
  int rejected = 0;
  // uart_SendCmd writes each reply into this buffer, which is reused for every command.
  std::vector<char> reply(QOR_REPLY_MAX);
  for (const auto& command : options.commands) {
    std::string out = "> " + printableLine(command) + "\n";
    if (uart_SendCmd(handle, command.c_str(), reply.data())) {
      out += "< " + printableLine(reply.data());
      // A module answers a command it does not know, or a bad argument, with ?AA.
      if (reply[0] == '?') {
        out += " (rejected)";
        ++rejected;
      }
      out += "\n";
    } else {
      const int code = qor_GetLastError();
      out += "! " + codeText(code) + " " + qor_ErrorText(code) + "\n";
      ++noReply;
    }
    // Each exchange is built whole, then written and flushed, so it shows at once even when
    // standard output is a pipe.
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
  }
  qor_SetTraceHandler(nullptr, nullptr);
  uart_Close(handle);
  // For example, three commands with one time-out and one ?AA give 3, not 4.
  if (noReply > 0) return kExitNoReply;
  return rejected > 0 ? kExitRejected : kExitOk;
}
