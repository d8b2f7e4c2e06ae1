// What the three tools share on their command lines: CLI11 set up the same
// way, full help on standard output (options with defaults, environment,
// exit status, the doc page), --version, and a message on standard error
// that names the bad argument.
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varn::tools {

// Exit statuses every tool uses the same way; a tool documents which it gives.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the device, driver or line could not be used
inline constexpr int kExitUsage = 2;    // bad arguments, or a bad host or plant file

struct HelpRow {
  std::string_view name;
  std::string_view meaning;
};

struct ProgramInfo {
  std::string_view name;     // "varn-host"
  std::string_view summary;  // one line: what the program does
  std::string_view docPage;  // "usage.md", under docs/
  std::vector<HelpRow> environment;
  std::vector<HelpRow> exitStatus;  // name: the status as text
};

// "varn-host 0.1.0".
std::string versionLine(std::string_view program);

// The directory of the running program.
std::filesystem::path programDirectory();

// Where a doc page is: the installed copy when this program is installed,
// else the source tree's docs/ (a build tree).
std::string docPagePath(std::string_view page);

// Names the program, adds --version, and puts the environment, the exit
// statuses and the doc page in the help's footer.
void describeProgram(CLI::App& app, const ProgramInfo& info);

// Parses the command line. An exit status when the run ends here: 0 after
// --help or --version (printed on out), kExitUsage after a message on err
// that names the bad argument; nullopt to go on.
std::optional<int> parseCommandLine(CLI::App& app, int argc, const char* const* argv,
                                    std::ostream& out, std::ostream& err);

}  // namespace varn::tools
