// The worker processes of a run with several lines: one varn-host per line,
// each with its own driver instance (the driver keeps one state per
// process), streaming its events to the parent on a pipe.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "varn/host/cycle_schedule.h"

namespace varn::host {

struct WorkerCommand {
  std::string line;               // the line's name
  std::vector<std::string> args;  // argv, the program's name first
};

struct WorkerEnd {
  std::string line;
  int exitStatus = -1;  // -1 when killed by a signal
  int signal = 0;       // the signal that killed it, 0 when it exited
};

// Starts program once per command (fork and exec, no shell; standard output a
// pipe to this process, standard error shared; SIGTERM to the worker should
// this process die) and hands each whole line a worker writes to
// onLine(line, text). The first stop request is forwarded to the workers as
// SIGTERM, a further one as SIGKILL. Returns once every worker has closed its
// output and been reaped, in the commands' order. std::system_error when a pipe
// or a process cannot be made (the workers already started are stopped and
// reaped first).
std::vector<WorkerEnd> runWorkers(
    const std::string& program, const std::vector<WorkerCommand>& commands, StopSignal& stop,
    const std::function<void(const std::string& line, std::string_view text)>& onLine);

}  // namespace varn::host
