// varn-host's exit statuses in one table: the program ends with them, the
// parent of a run with several lines reads its workers' by them, and --help
// (and the man page made from it) lists them.
#pragma once

#include <string_view>

#include "varn/tools/cli.h"

namespace varn::host {

inline constexpr int kExitTagsFailed = 3;       // --fail-on-error: a read or a write failed
inline constexpr int kExitLineFailed = 4;       // several lines: a line failed, others ran
inline constexpr int kExitEveryLineFailed = 5;  // several lines: every line failed

struct ExitStatusRow {
  int status;
  std::string_view code;     // the status as text, for the help
  std::string_view meaning;  // for the help: lines of at most 50 characters
};

inline constexpr ExitStatusRow kExitStatuses[] = {
    {tools::kExitOk, "0", "ran its cycles, or was stopped with Ctrl-C or SIGTERM"},
    {tools::kExitFailure, "1",
     "the driver cannot be loaded or lacks an export,\n"
     "UDrvOpen failed (the line cannot be opened), or the\n"
     "simulated line cannot be served"},
    {tools::kExitUsage, "2", "bad arguments, or a bad host file or plant file"},
    {kExitTagsFailed, "3", "--fail-on-error, and a read or a write failed"},
    {kExitLineFailed, "4",
     "a host file with several lines: a line failed (as\n"
     "1 or 2 above, or its worker died); the others ran"},
    {kExitEveryLineFailed, "5", "a host file with several lines: every line failed"},
};

// A line's worker that ended with this status ran its line: its cycles, with
// or without failed reads and writes.
constexpr bool workerRanItsLine(int exitStatus) {
  return exitStatus == tools::kExitOk || exitStatus == kExitTagsFailed;
}

}  // namespace varn::host
