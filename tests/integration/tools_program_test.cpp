// The three tools as a user runs them: the same command-line behaviour for
// each (help on standard output, --version, a message naming the bad
// argument), varn-send against a simulated line (replies, rejects, time-outs
// and their exit statuses, a device that is not there, --trace), varn-sim
// refusing what it cannot serve, and varn-host's live table in a real
// terminal (tmux) of 80x24 and of less.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "host_process.h"
#include "varn/sim/line/digital_io_module.h"
#include "varn/sim/line/module_line.h"
#include "varn/sim/line/module_server.h"

namespace {

using varn::host::test::linesOf;
using varn::host::test::ProcessOptions;
using varn::host::test::ProcessResult;
using varn::host::test::runProcess;

// The build's examples directory, which holds the host and plant files; SimRefuses passes the
// directory itself to provoke "Is a directory".
const std::string kExamples = VARN_EXAMPLES_DIR;

// The pid prefix keeps files apart when test processes share TempDir. The stream is a temporary,
// so it is flushed and closed at the end of its statement, before the path reaches a child
// process.
std::string writeFile(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "_" + name;
  std::ofstream(path) << text;
  return path;
}

// name is how the tool prints itself in usage and errors; program is the path that is run.
struct Tool {
  const char* name;
  const char* program;
  std::vector<std::string> helpParts;  // besides what every tool's help holds
};

class ToolCommandLine : public ::testing::TestWithParam<Tool> {};

TEST_P(ToolCommandLine, HelpOnStandardOutput) {
  const ProcessResult help = runProcess({GetParam().program, "--help"}, ProcessOptions{});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.err, "");
  // "  0 " and "  2 " are rows of the exit-status section, which every tool's help must list.
  std::vector<std::string> parts{"Usage: " + std::string(GetParam().name),
                                 "--version",
                                 "-h,--help",
                                 "Exit status:",
                                 "  0 ",
                                 "  2 ",
                                 "Documentation: "};
  parts.insert(parts.end(), GetParam().helpParts.begin(), GetParam().helpParts.end());
  for (const auto& part : parts) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part << " in\n" << help.out;
  }
  // Each line is measured in bytes and must fit in 80.
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80u) << "fits a terminal: " << line;
  }
  // 15 is the length of "Documentation: ". The rest of that line is a path that must exist, so
  // "Documentation: /src/docs\n" checks "/src/docs".
  const auto docs = help.out.substr(help.out.find("Documentation: ") + 15);
  EXPECT_TRUE(std::filesystem::exists(docs.substr(0, docs.find('\n')))) << docs;
}

TEST_P(ToolCommandLine, Version) {
  const ProcessResult version = runProcess({GetParam().program, "--version"}, ProcessOptions{});
  EXPECT_EQ(version.exitCode, 0);
  // The whole standard output is compared: exactly "name version" and a newline.
  EXPECT_EQ(version.out, std::string(GetParam().name) + " " + VARN_VERSION + "\n");
}

TEST_P(ToolCommandLine, BadArgumentsAreNamed) {
  // An unknown short and an unknown long option, each followed by a positional. Each run must exit
  // 2, write nothing to standard output, name the option and point to --help.
  for (const std::string bad : {"-x", "--fast"}) {
    const ProcessResult run = runProcess({GetParam().program, bad, "positional"}, ProcessOptions{});
    EXPECT_EQ(run.exitCode, 2) << bad;
    EXPECT_EQ(run.out, "") << bad;
    EXPECT_NE(run.err.find(std::string(GetParam().name) +
                           ": The following argument was not "
                           "expected: " +
                           bad),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
  }
}

// A mistyped option is given the one it was likely meant to be; an
// argument like no option is named alone.
TEST_P(ToolCommandLine, MistypedOptionsAreGivenTheOneMeant) {
  const std::string program = GetParam().name;
  // Builds the exact suggestion line a tool prints for one mistyped option.
  const auto meant = [&](const std::string& given, const std::string& option) {
    return program + ": did you mean " + option + " (not " + given + ")?\n";
  };
  // Two typos in one run. The "=1" value is dropped from the name quoted back, so "--hlep=1" is
  // reported as "--hlep".
  const ProcessResult typos =
      runProcess({GetParam().program, "positional", "--verison", "--hlep=1"}, ProcessOptions{});
  EXPECT_EQ(typos.exitCode, 2);
  EXPECT_NE(typos.err.find(meant("--verison", "--version")), std::string::npos) << typos.err;
  EXPECT_NE(typos.err.find(meant("--hlep", "--help")), std::string::npos) << typos.err;
  // "--fast" is close to no option, so no suggestion may appear.
  const ProcessResult far =
      runProcess({GetParam().program, "positional", "--fast"}, ProcessOptions{});
  EXPECT_EQ(far.err.find("did you mean"), std::string::npos) << far.err;
}

// The whole standard error is compared, so the order "3 --cycle", the suggestion and the closing
// hint line are all fixed.
TEST(ToolTypos, VarnHostCycle) {
  const ProcessResult run = runProcess(
      {VARN_HOST_PROGRAM, kExamples + "/host-ce.toml", "--cycle", "3"}, ProcessOptions{});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "varn-host: The following arguments were not expected: 3 --cycle\n"
            "varn-host: did you mean --cycles (not --cycle)?\n"
            "Run 'varn-host --help' for the options.\n");
}

// helpParts adds each tool's own lines, for example the extra exit-status rows "  3 " for
// varn-host and "  4 " for varn-send.
INSTANTIATE_TEST_SUITE_P(
    Tools, ToolCommandLine,
    ::testing::Values(
        Tool{"varn-host", VARN_HOST_PROGRAM, {"--simulate PLANT", "VARN_PORT_<NAME>", "  3 "}},
        Tool{"varn-send", VARN_SEND_PROGRAM, {"--device PATH", "--timeout MS=500", "  4 "}},
        Tool{"varn-sim", VARN_SIM_PROGRAM, {"--device PATH", "--no-pace", "VARN_PLANT"}}),
    [](const auto& row) {
      // Test names may not contain '-', so the one hyphen is removed: "varn-host" becomes
      // "varnhost".
      std::string name = row.param.name;
      name.erase(name.find('-'), 1);
      return name;
    });

// The options a text names: every "--word" in it.
std::set<std::string> optionsIn(const std::string& text) {
  std::set<std::string> options;
  // Two hyphens, then a lowercase letter, then letters, digits or hyphens. "--timeout MS=500"
  // yields "--timeout", and "-h,--help" yields "--help".
  const std::regex option(R"(--[a-z][a-z0-9-]*)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it) {
    options.insert(it->str());
  }
  return options;
}

// A file that cannot be opened yields an empty text. Callers catch this either through a failed
// find or by asserting the page is non-empty.
std::string readSource(const std::string& path) {
  std::ifstream in(std::string(VARN_SOURCE_DIR) + "/" + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The statuses an exit-status section lists: the help's "Exit status:" rows
// ("  3   meaning") or a doc page's "## Exit status" table ("| 3 | meaning |").
std::set<int> exitStatusesIn(const std::string& text, const std::string& section,
                             const std::regex& row) {
  std::set<int> statuses;
  const size_t start = text.find(section);
  // With no section, the set is empty. For a page, that then fails the comparison against the
  // help's statuses.
  if (start == std::string::npos) return statuses;
  std::istringstream lines(text.substr(start + section.size()));
  std::string line;
  std::getline(lines, line);  // the rest of the section's title line
  while (std::getline(lines, line)) {
    // Help text has no line starting with '#', so there the scan runs to the end of the text it is
    // given. This is why the caller cuts the help before "Documentation:".
    if (line.rfind("#", 0) == 0) break;  // the next section of a page
    if (std::smatch match; std::regex_search(line, match, row)) {
      // match[1] is the captured digits: "| 3 | meaning |" gives 3.
      statuses.insert(std::stoi(match[1]));
    }
  }
  return statuses;
}

struct DocumentedTool {
  const char* name;
  const char* program;
  const char* docPage;  // under the source tree
};

class ToolDocs : public ::testing::TestWithParam<DocumentedTool> {};

// The README's line for the tool names exactly the options the tool has, and
// its doc page names every one: what --help lists is what the docs say.
TEST_P(ToolDocs, NameEveryOptionTheToolHas) {
  const ProcessResult help = runProcess({GetParam().program, "--help"}, ProcessOptions{});
  ASSERT_EQ(help.exitCode, 0);
  std::set<std::string> options = optionsIn(help.out);
  options.erase("--help");
  options.erase("--version");
  // Without this, an empty option set would match an empty README bullet and pass vacuously.
  ASSERT_FALSE(options.empty()) << help.out;

  const std::string readme = readSource("README.md");
  // The tool's item in the README's Tools list, for example "- `varn-host ".
  const std::string bulletStart = "- `" + std::string(GetParam().name) + " ";
  const size_t start = readme.find(bulletStart);
  ASSERT_NE(start, std::string::npos) << "the README's Tools list has no " << bulletStart;
  // The bullet ends at the next bullet or the next blank line, whichever comes first. If neither
  // is found, min gives npos and substr takes the rest of the file.
  const size_t end = std::min(readme.find("\n- `", start + 1), readme.find("\n\n", start));
  // Equality is required: the README bullet may name no option the help lacks, and may miss none.
  EXPECT_EQ(optionsIn(readme.substr(start, end - start)), options)
      << "README.md: " << readme.substr(start, end - start);

  const std::string page = readSource(GetParam().docPage);
  ASSERT_FALSE(page.empty()) << GetParam().docPage;
  // The page only has to contain every option, so extra options on the page are allowed.
  const std::set<std::string> onPage = optionsIn(page);
  for (const auto& option : options) {
    EXPECT_TRUE(onPage.count(option)) << GetParam().docPage << " does not name " << option;
  }
}

// The exit statuses --help lists (and the man page made from it) are the
// ones the tool's page documents.
TEST(ToolExitStatuses, DocumentedAsTheHelpListsThem) {
  for (const auto& [program, page] : {std::pair{VARN_HOST_PROGRAM, "docs/usage.md"},
                                      std::pair{VARN_SEND_PROGRAM, "docs/varn-send.md"}}) {
    const ProcessResult help = runProcess({program, "--help"}, ProcessOptions{});
    ASSERT_EQ(help.exitCode, 0);
    // The help's section ends at the blank line before "Documentation:".
    const std::string helpSection = help.out.substr(0, help.out.find("\n\nDocumentation:"));
    // Matches help rows such as "  3   meaning"; a row must begin with two spaces and the number.
    const std::set<int> helped =
        exitStatusesIn(helpSection, "Exit status:", std::regex(R"(^  (\d+) )"));
    // At least 0, 2 and one tool-specific status, so an empty or truncated section cannot pass.
    ASSERT_GE(helped.size(), 3u) << help.out;
    EXPECT_EQ(exitStatusesIn(readSource(page), "## Exit status", std::regex(R"(^\| (\d+) \|)")),
              helped)
        << page;
  }
}

// varn-sim's options are checked against the plant-file page.
INSTANTIATE_TEST_SUITE_P(
    Tools, ToolDocs,
    ::testing::Values(DocumentedTool{"varn-host", VARN_HOST_PROGRAM, "docs/usage.md"},
                      DocumentedTool{"varn-send", VARN_SEND_PROGRAM, "docs/varn-send.md"},
                      DocumentedTool{"varn-sim", VARN_SIM_PROGRAM, "docs/plant-file.md"}),
    [](const auto& row) {
      std::string name = row.param.name;
      name.erase(name.find('-'), 1);
      return name;
    });

// varn-send against a simulated line with one digital module at 01.
class SendLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // The module answers at address 01. Its inputs 0xA5 appear at the end of each DI reply, as
    // "!01000000A5".
    line_.add<varn::sim::DigitalIoModule>(0x01, 8, 8).setInputs(0xA5);
    // The pseudo-terminal path this returns is handed to varn-send as --device.
    path_ = server_.startPty();
  }

  // args is taken by value so the program path can be prepended without touching the caller's
  // vector.
  ProcessResult send(std::vector<std::string> args, ProcessOptions options = {}) {
    args.insert(args.begin(), VARN_SEND_PROGRAM);
    return runProcess(args, options);
  }

  // Declared before server_, which is constructed from it; members are built in declaration order.
  varn::sim::ModuleLine line_;
  varn::sim::ModuleServer server_{line_};
  std::string path_;
};

TEST_F(SendLine, PrintsEachReplyAndTellsOutcomesApartByExitStatus) {
  const ProcessResult answered = send({"--device", path_, "$01DI"});
  EXPECT_EQ(answered.exitCode, 0) << answered.err;
  EXPECT_EQ(answered.out, "> $01DI\n< !01000000A5\n");

  // One rejected command among answered ones makes the exit status 4, and the lines already
  // answered are still printed.
  const ProcessResult rejected = send({"--device", path_, "$01DI", "$01ZZ"});
  EXPECT_EQ(rejected.exitCode, 4) << rejected.err;
  EXPECT_EQ(rejected.out, "> $01DI\n< !01000000A5\n> $01ZZ\n< ?01 (rejected)\n");

  // $01ZZ is rejected, and nothing answers at 09 within the 50 ms time-out. The exit status is 3
  // rather than 4, and $01DI is still sent afterwards.
  const ProcessResult silent =
      send({"--device", path_, "--timeout", "50", "$01ZZ", "$09DI", "$01DI"});
  EXPECT_EQ(silent.exitCode, 3) << "no reply outweighs a reject";
  EXPECT_NE(silent.out.find("> $09DI\n! 0x14001 no reply within the port's time-out\n"),
            std::string::npos)
      << silent.out;
  EXPECT_NE(silent.out.find("> $01DI\n< !01000000A5\n"), std::string::npos)
      << "goes on after a failure";
}

TEST_F(SendLine, ChecksumAndTrace) {
  line_.setChecksum(true);
  const ProcessResult run = send({"--device", path_, "--checksum", "--trace", "$01DI"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // An rfind at position 0 is a starts-with test. Standard output shows the command and reply
  // without the checksum.
  EXPECT_EQ(run.out.rfind("> $01DI\n< !01000000A5", 0), 0u) << run.out;
  // The trace goes to standard error as one line: time, device, the command and reply each with
  // two hex checksum digits, then the round-trip time and outcome.
  const std::regex traced(R"(^\d\d:\d\d:\d\d\.\d{3} /dev/pts/\d+ > \$01DI[0-9A-F]{2} < )"
                          R"(!01000000A5[0-9A-F]{2} \(\d+\.\d ms, ok\)\n$)");
  EXPECT_TRUE(std::regex_match(run.err, traced)) << run.err;

  const ProcessResult refused = send({"--device", path_, "--checksum", "--trace", "$01ZZ"});
  EXPECT_EQ(refused.exitCode, 4) << refused.err;
  const std::regex tracedReject(R"(^\d\d:\d\d:\d\d\.\d{3} /dev/pts/\d+ > \$01ZZ[0-9A-F]{2} < )"
                                R"(\?01[0-9A-F]{2} \(\d+\.\d ms, rejected by the module\)\n$)");
  EXPECT_TRUE(std::regex_match(refused.err, tracedReject)) << refused.err;
}

struct SendFailure {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  int exitCode;
  std::vector<std::string> lines;  // parts of standard error
};

class SendOpenFailure : public ::testing::TestWithParam<SendFailure> {};

TEST_P(SendOpenFailure, SaysWhy) {
  std::vector<std::string> args = GetParam().args;
  args.insert(args.begin(), VARN_SEND_PROGRAM);
  ProcessOptions options;
  // A std::nullopt value means the variable is unset for the child, so an inherited setting cannot
  // change the outcome.
  options.environment = GetParam().environment;
  const ProcessResult run = runProcess(args, options);
  EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
  EXPECT_EQ(run.out, "");
  for (const auto& line : GetParam().lines) {
    EXPECT_NE(run.err.find(line), std::string::npos) << line << " in\n" << run.err;
  }
}

// Failures to open the line exit 1; usage errors exit 2. NamedPortWithoutDevice unsets
// VARN_PORT_TTY3 so the port has no device to resolve to.
INSTANTIATE_TEST_SUITE_P(
    Lines, SendOpenFailure,
    ::testing::Values(
        SendFailure{"MissingDevice",
                    {"--device", "/nonexistent/ttyUSB0", "$01M"},
                    {},
                    1,
                    {"varn-send: cannot open /nonexistent/ttyUSB0\n",
                     "reason:  open /nonexistent/ttyUSB0: No such file or directory",
                     "hint:    no such device"}},
        SendFailure{"NotATty",
                    {"--device", "/dev/null", "$01M"},
                    {},
                    1,
                    {"reason:  tcgetattr /dev/null: Inappropriate ioctl for device"}},
        SendFailure{
            "NamedPortWithoutDevice",
            {"--port", "TTY3,9600,N,8,1", "$01M"},
            {{"VARN_PORT_TTY3", std::nullopt}},
            1,
            {"cannot open port TTY3", "VARN_PORT_TTY3 is not set", "change:  VARN_PORT_TTY3="}},
        SendFailure{"NamedPortToAMissingDevice",
                    {"--port", "COM3,9600,N,8,1", "$01M"},
                    {{"VARN_PORT_COM3", "/nonexistent/ttyACM0"}},
                    1,
                    {"device:  /nonexistent/ttyACM0 (from VARN_PORT_COM3)"}},
        SendFailure{"MalformedPortText",
                    {"--port", "COM3,9600", "$01M"},
                    {},
                    2,
                    {"malformed port-open text"}},
        SendFailure{"NoLine", {"$01M"}, {}, 2, {"give the line: --device PATH or --port TEXT"}},
        SendFailure{"DeviceAndPort",
                    {"--device", "/dev/null", "--port", "COM3,9600,N,8,1", "$01M"},
                    {},
                    2,
                    {"--device excludes --port"}},
        SendFailure{"TimeoutOutOfRange",
                    {"--device", "/dev/null", "--timeout", "0", "$01M"},
                    {},
                    2,
                    {"--timeout"}}),
    [](const auto& row) { return std::string(row.param.name); });

struct SimRefusal {
  const char* name;
  std::string plantText;  // written to a file; empty: the examples directory is given
  std::string message;
};

class SimRefuses : public ::testing::TestWithParam<SimRefusal> {};

TEST_P(SimRefuses, WhatItCannotServe) {
  // An empty plantText passes the examples directory itself, which cannot be opened as a file.
  const std::string plant =
      GetParam().plantText.empty() ? kExamples : writeFile("plant.toml", GetParam().plantText);
  const ProcessResult run = runProcess({VARN_SIM_PROGRAM, plant}, ProcessOptions{});
  // Every refusal exits 2 with nothing on standard output; only the message differs.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "") << "nothing served";
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Plants, SimRefuses,
    ::testing::Values(SimRefusal{"Directory", "", "cannot open: Is a directory"},
                      SimRefusal{"EmptyFile", "\n", "nothing to serve"},
                      SimRefusal{"NoModules", "[remote]\nbaud = 9600\n", "nothing to serve"}),
    [](const auto& row) { return std::string(row.param.name); });

// Being interrupted is a normal end for the server: exit status 0, with the serving line first on
// standard output.
TEST(Sim, ServesUntilInterrupted) {
  ProcessOptions options;
  options.interruptWhenOut = "\n";
  const ProcessResult run =
      runProcess({VARN_SIM_PROGRAM, kExamples + "/plant.toml", "--no-pace"}, options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind("varn-sim: serving remote line on /dev/pts/", 0), 0u) << run.out;
}

// varn-host's table in a terminal of its own: a tmux server on a socket of
// this test, a window of the given size.
class Terminal {
 public:
  // The socket name combines the pid and a per-process counter, so concurrent test processes and
  // successive terminals never share a tmux server. "-f /dev/null" skips any user configuration.
  // The trailing "sleep 600" keeps the pane, and its last screen, alive after the host exits.
  Terminal(int columns, int rows, const std::string& command)
      : socket_("varn-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count_)) {
    tmux({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(columns), "-y",
          std::to_string(rows), "-s", "host", command + "; sleep 600"});
  }
  // Killing this server ends the host and the sleep along with it.
  ~Terminal() { tmux({"kill-server"}); }

  // The screen, or with history the lines scrolled off above it too.
  std::string capture(bool withHistory = false) {
    std::vector<std::string> args{"capture-pane", "-p", "-t", "host"};
    // "-S -" starts the capture at the oldest history line instead of the top of the visible
    // screen.
    if (withHistory) args.insert(args.end(), {"-S", "-"});
    return tmux(args).out;
  }
  // The number of lines that have scrolled off above the visible screen.
  int historySize() {
    return std::stoi(tmux({"display", "-p", "-t", "host", "#{history_size}"}).out);
  }

  // Waits until the screen (with its history) holds text.
  bool waitFor(const std::string& text, bool withHistory = false) {
    return waitUntil(
        [&](const std::string& screen) { return screen.find(text) != std::string::npos; },
        withHistory);
  }

  // Waits until a capture of the screen satisfies done.
  bool waitUntil(const std::function<bool(const std::string&)>& done, bool withHistory = false) {
    // Polls every 50 ms for up to 30 s and returns false on time-out. Callers then print a capture
    // so the failure shows what was on screen.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done(capture(withHistory))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  static bool available() {
    return runProcess({"/bin/sh", "-c", "command -v tmux"}, ProcessOptions{}).exitCode == 0;
  }

 private:
  ProcessResult tmux(std::vector<std::string> args) {
    // The socket name becomes $0 and the remaining arguments "$@", each passed as its own word. So
    // {"kill-server"} runs tmux -L varn-test-<pid>-<n> kill-server.
    args.insert(args.begin(), {"/bin/sh", "-c", "exec tmux -L \"$0\" \"$@\"", socket_});
    ProcessOptions options;
    options.environment = {{"TMUX", std::nullopt}};  // a server of its own, even inside tmux
    return runProcess(args, options);
  }

  // Shared by every Terminal in the process and incremented once per construction.
  static inline int count_ = 0;
  std::string socket_;
};

std::string hostCommand(const std::string& hostFile = kExamples + "/host-ce.toml",
                        int intervalMs = 50) {
  // Paths are single-quoted because the command is run through a shell inside tmux.
  return std::string("'") + VARN_HOST_PROGRAM + "' '" + hostFile + "' --simulate '" + kExamples +
         "/demo-plant.toml' --interval " + std::to_string(intervalMs);
}

TEST(HostTerminal, TableFitsEightyByTwentyFourAndRedrawsInPlace) {
  if (!Terminal::available()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh)";
  Terminal terminal(80, 24, hostCommand());
  // Six cycles mean the table has been redrawn several times before it is checked.
  ASSERT_TRUE(terminal.waitFor("cycle 6")) << terminal.capture();

  // An empty history means redraws happened in place; appended tables would have pushed lines off
  // the top.
  EXPECT_EQ(terminal.historySize(), 0) << "nothing scrolled off:\n" << terminal.capture(true);
  const auto screen = linesOf(terminal.capture());
  ASSERT_FALSE(screen.empty());
  EXPECT_EQ(screen[0].rfind("varn-host: ce driver ", 0), 0u) << "the title stays on top";
  EXPECT_NE(screen[0].find("remote line COM3 on /dev/pts/"), std::string::npos) << screen[0];
  // Exactly one cycle line and one HEADER line on screen: the table replaces itself instead of
  // repeating.
  int cycleLines = 0;
  int headingLines = 0;
  for (const auto& line : screen) {
    cycleLines += line.rfind("cycle ", 0) == 0 ? 1 : 0;
    headingLines += line.rfind("HEADER ", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(cycleLines, 1) << terminal.capture();
  EXPECT_EQ(headingLines, 1) << terminal.capture();
  // The example host file has more tags than 24 lines hold.
  EXPECT_TRUE(
      std::regex_search(terminal.capture(), std::regex(R"(rows \d+-\d+ of \d+, page \d+ of \d+)")))
      << "the rows are paged:\n"
      << terminal.capture();
}

// A status text is shown whole at 80 columns, however long the values and
// addresses beside it.
TEST(HostTerminal, StatusTextsShowWholeAtEighty) {
  if (!Terminal::available()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh)";
  const std::string hostFile = writeFile("status.toml", R"(driver = "x86"
[settings]
timeout_ms = 100
[[group]]
header = "HTCmdStr"
tags = [{ name = "tt command 1", address = "08:-1:0:0:0:05_02_80_01_00" },
        { name = "pt command 0", address = "08:-1:0:0:1:05_82_A6060B0C0D_00_00" }]
[[group]]
header = "DI"
tags = [{ name = "absent", address = "09:-1:8:0:0" }]
)");
  Terminal terminal(80, 24, hostCommand(hostFile));
  // Two cycles give every tag time to get its reply or its time-out status.
  ASSERT_TRUE(terminal.waitFor("cycle 2")) << terminal.capture();
  const std::string screen = terminal.capture();
  EXPECT_NE(screen.find("0x14001 no reply within the port's time-out"), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("05_86_A6060B0C0D"), std::string::npos)
      << "the long reply beside it, cut:\n"
      << screen;
}

// Pages turn at most about once a second, not every cycle: with a cycle
// every 100 ms, two screens a few cycles apart show the same page (turning
// each cycle, a page came back only after a cycle per page).
TEST(HostTerminal, PagesAreHeldForReading) {
  if (!Terminal::available()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh)";
  Terminal terminal(80, 24, hostCommand(kExamples + "/host-ce.toml", 100));
  // Read from the second line, since the first holds the title.
  const std::regex paged(R"(^cycle (\d+)   rows \d+-\d+ of \d+, page (\d+) of (\d+))");
  std::map<int, int> pageOfCycle;
  const bool held = terminal.waitUntil([&](const std::string& screen) {
    std::smatch match;
    const std::string second = screen.substr(screen.find('\n') + 1);
    if (!std::regex_search(second, match, paged)) return false;
    const int cycle = std::stoi(match[1]);
    const int page = std::stoi(match[2]);
    const int pages = std::stoi(match[3]);
    // A later capture of the same cycle overwrites the page recorded for it.
    pageOfCycle[cycle] = page;
    // Turning a page every cycle, a page would recur only after exactly `pages` cycles. For
    // example, with pages = 3, page 2 seen at cycles 5 and 7 gives 7 - 5 = 2 < 3, so it was held.
    for (const auto& [earlier, itsPage] : pageOfCycle) {
      if (earlier < cycle && cycle - earlier < pages && itsPage == page) return true;
    }
    return false;
  });
  // Lists every cycle:page pair seen, for the failure message.
  std::string seen;
  for (const auto& [cycle, page] : pageOfCycle) {
    seen += " " + std::to_string(cycle) + ":" + std::to_string(page);
  }
  EXPECT_TRUE(held) << "cycle:page seen:" << seen;
}

// With two lines at 80 columns the footer keeps each line's timing whole.
TEST(HostTerminal, EachLinesTimingShowsAtEighty) {
  if (!Terminal::available()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh)";
  Terminal terminal(80, 24, hostCommand(kExamples + "/host-two-lines.toml"));
  // Accepts either footer form: the long "median x ms, p99 y ms, max z ms over " or the compact
  // "median x, p99 y, max z ms; ". Both then need the cycle and overrun counts, with the plural
  // optional.
  const std::regex timing(
      R"((north|south): (median [\d.]+ ms, p99 [\d.]+ ms, max [\d.]+ ms over )"
      R"(|median [\d.]+, p99 [\d.]+, max [\d.]+ ms; )\d+ cycles?, \d+ overruns?)");
  std::set<std::string> timed;
  const bool both = terminal.waitUntil([&](const std::string& screen) {
    // Cleared on each capture, so both lines must appear in the same screen.
    timed.clear();
    for (const auto& line : linesOf(screen)) {
      // The whole line: nothing of the timing cut.
      if (std::smatch match; std::regex_match(line, match, timing)) timed.insert(match[1]);
    }
    return timed.size() == 2;
  });
  EXPECT_TRUE(both) << terminal.capture();
}

TEST(HostTerminal, TooSmallATerminalGetsAppendedTables) {
  if (!Terminal::available()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh)";
  // A 30x6 window is too small for the paged table, so tables are appended and scroll into
  // history.
  Terminal terminal(30, 6, hostCommand());
  ASSERT_TRUE(terminal.waitFor("cycle 3", true)) << terminal.capture(true);
  // Earlier tables stay, appended: several cycles' lines in the screen and
  // its history (which keeps only the latest lines, so not always cycle 1).
  std::set<std::string> cycles;
  for (const auto& line : linesOf(terminal.capture(true))) {
    // Only lines consisting of "cycle N" plus padding are counted, so each appended table adds one
    // distinct line.
    if (std::regex_match(line, std::regex(R"(cycle \d+\s*)"))) cycles.insert(line);
  }
  // At least two different cycle lines plus a non-empty history show that earlier tables were
  // kept.
  EXPECT_GE(cycles.size(), 2u) << terminal.capture(true);
  EXPECT_GT(terminal.historySize(), 0);
}

}  // namespace
