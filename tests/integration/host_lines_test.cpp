// varn-host with several lines, as a user runs it: a worker per line, each
// on its own simulated line over a pty; their rows labelled and never split;
// a line that cannot open or whose modules never answer beside lines that
// run; a stop that reaches every worker; workers that end with their parent.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "host_run.h"

namespace varn::host {
namespace {

using Json = nlohmann::json;
using test::jsonLines;
using test::ProcessOptions;
using test::ProcessResult;
using test::runHost;
using test::writeFile;

const std::string kExamples = VARN_EXAMPLES_DIR;
const std::string kPlant = kExamples + "/demo-plant.toml";

// A line of the x86 build on COM<port_index + 1> reading one group.
std::string line(const std::string& name, int portIndex, const std::string& group,
                 const std::string& more = "") {
  return "[[line]]\nname = \"" + name + "\"\n" + more +
         "[line.settings]\nport_index = " + std::to_string(portIndex) +
         "\ntimeout_ms = 300\n[[line.group]]\n" + group;
}

const std::string kCounter =
    "header = \"Counter\"\ntags = [{ name = \"count0\", address = \"04:-1:0:0:0\" }]\n";
const std::string kAbsent =
    "header = \"DI\"\ntags = [{ name = \"absent\", address = \"09:-1:8:0:0\" }]\n";

std::vector<Json> eventsOf(const std::vector<Json>& events, const std::string& line,
                           const std::string& name) {
  std::vector<Json> found;
  for (const auto& event : events) {
    if (event.value("line", "") == line && event["event"] == name) found.push_back(event);
  }
  return found;
}

// Makes this process the reaper of the workers a dead parent leaves, so
// that a test can tell whether any is left.
class Reaper {
 public:
  Reaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~Reaper() { prctl(PR_SET_CHILD_SUBREAPER, 0); }

  // Waits for the processes left to this one, up to the time-out. How many
  // there were, and whether every one has ended.
  std::pair<int, bool> reapLeftovers(std::chrono::seconds timeout) const {
    int reaped = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const pid_t pid = waitpid(-1, nullptr, WNOHANG);
      if (pid > 0) {
        ++reaped;
      } else if (pid < 0) {
        return {reaped, errno == ECHILD};
      } else if (std::chrono::steady_clock::now() >= deadline) {
        return {reaped, false};
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
};

TEST(HostLines, EachLineRunsInItsOwnWorkerAndFailsAlone) {
  // a and b are served from the demo plant, each on its own pty; b reads a
  // module the plant does not have; c's port leads to no device.
  const std::string hostFile =
      writeFile("three.toml",
                "driver = \"x86\"\n" + line("a", 2, kCounter, "plant = \"" + kPlant + "\"\n") +
                    line("b", 3, kAbsent, "plant = \"" + kPlant + "\"\n") + line("c", 4, kCounter));
  ProcessOptions options;
  options.environment = {{"VARN_PORT_COM5", "/nonexistent/ttyUSB9"}};
  const ProcessResult run =
      runHost({hostFile, "--cycles", "2", "--interval", "0", "--json"}, options);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 4) << "a line failed\n" << run.err;
  const auto events = jsonLines(run.out);

  // a: its values, its cycles and their statistics.
  const auto readsOfA = eventsOf(events, "a", "read");
  ASSERT_EQ(readsOfA.size(), 2u) << run.out;
  for (const auto& read : readsOfA) {
    EXPECT_EQ(read["value"], 42);
    EXPECT_EQ(read["status"], "0");
  }
  EXPECT_EQ(eventsOf(events, "a", "open").at(0)["port"], "COM3");
  const auto statsOfA = eventsOf(events, "a", "cycle_stats");
  ASSERT_EQ(statsOfA.size(), 1u);
  EXPECT_EQ(statsOfA[0]["cycles"], 2);

  // b: polled on, every read timed out.
  const auto readsOfB = eventsOf(events, "b", "read");
  ASSERT_EQ(readsOfB.size(), 2u) << run.out;
  for (const auto& read : readsOfB) EXPECT_EQ(read["status"], "0x14001");
  EXPECT_EQ(eventsOf(events, "b", "cycle_stats").size(), 1u);

  // c: reported with the code and the message, on standard output and error.
  EXPECT_TRUE(eventsOf(events, "c", "read").empty());
  const auto failed = eventsOf(events, "c", "line_failed");
  ASSERT_EQ(failed.size(), 1u) << run.out;
  EXPECT_EQ(failed[0]["exit"], 1);
  EXPECT_NE(failed[0]["error"].get<std::string>().find("UDrvOpen failed: status 0x1400B"),
            std::string::npos)
      << failed[0];
  EXPECT_NE(run.err.find("varn-host: line c: UDrvOpen failed: cannot open the remote line"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("device:  /nonexistent/ttyUSB9 (from VARN_PORT_COM5)"), std::string::npos)
      << run.err;

  // No line's cycle is split by another line's events.
  std::set<std::string> closed;
  std::string current;
  for (const auto& event : events) {
    const std::string key = event.contains("cycle") ? event.value("line", "") + "/" +
                                                          std::to_string(event["cycle"].get<int>())
                                                    : "";
    if (key != current && !current.empty()) closed.insert(current);
    EXPECT_EQ(closed.count(key), 0u) << "cycle " << key << " split in\n" << run.out;
    current = key;
  }
}

// Every line failing is told apart from some failing: the run polled nothing.
TEST(HostLines, EveryLineFailedHasItsOwnStatus) {
  const std::string hostFile = writeFile(
      "none.toml", "driver = \"x86\"\n" + line("a", 4, kCounter) + line("b", 5, kCounter));
  ProcessOptions options;
  options.environment = {{"VARN_PORT_COM5", "/nonexistent/ttyUSB8"},
                         {"VARN_PORT_COM6", "/nonexistent/ttyUSB9"}};
  const ProcessResult run =
      runHost({hostFile, "--cycles", "1", "--interval", "0", "--json", "--fail-on-error"}, options);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 5) << run.err;
  const auto events = jsonLines(run.out);
  for (const std::string name : {"a", "b"}) {
    EXPECT_EQ(eventsOf(events, name, "line_failed").size(), 1u) << name << "\n" << run.out;
  }
}

TEST(HostLines, TableAndCsvNameTheLine) {
  const std::string hostFile = writeFile(
      "two.toml", "driver = \"x86\"\n" + line("north", 2, kCounter) + line("south", 3, kCounter));
  const ProcessResult csv =
      runHost({hostFile, "--simulate", kPlant, "--cycles", "1", "--interval", "0", "--csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  std::multiset<std::string> rows;
  std::istringstream in(csv.out);
  for (std::string row; std::getline(in, row);) {
    // Each line ends with its statistics, whose times vary.
    const std::regex stats(
        R"(^(north|south),1,cycle_stats,,,,,,,"timing: median .* over 1 cycle, 0 overruns"$)");
    rows.insert(std::regex_match(row, stats) ? row.substr(0, row.find(',')) + " stats" : row);
  }
  EXPECT_EQ(rows, (std::multiset<std::string>{
                      "north stats", "south stats",
                      "line,cycle,event,header,name,address,type,value,status,error",
                      "north,1,read,Counter,count0,04:-1:0:0:0,integer,42,0,",
                      "south,1,read,Counter,count0,04:-1:0:0:0,integer,42,0,"}));

  const ProcessResult table =
      runHost({hostFile, "--simulate", kPlant, "--cycles", "1", "--interval", "0", "--table"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  const std::string last = table.out.substr(table.out.rfind("varn-host: 2 lines"));
  EXPECT_NE(last.find("LINE   HEADER   NAME    ADDRESS      VALUE  STATUS"), std::string::npos)
      << last;
  EXPECT_NE(last.find("north  Counter  count0  04:-1:0:0:0  42     ok"), std::string::npos) << last;
  EXPECT_NE(last.find("south  Counter  count0  04:-1:0:0:0  42     ok"), std::string::npos) << last;
  EXPECT_NE(last.find("south: x86 driver"), std::string::npos) << last;
}

TEST(HostLines, TraceLinesSayTheirLine) {
  const std::string hostFile = writeFile(
      "trace.toml", "driver = \"x86\"\n" + line("north", 2, kCounter) + line("south", 3, kCounter));
  const ProcessResult run = runHost(
      {hostFile, "--simulate", kPlant, "--cycles", "1", "--interval", "0", "--json", "--trace"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::map<std::string, int> traced;
  std::istringstream in(run.err);
  for (std::string row; std::getline(in, row);) {
    const std::regex exchange(
        R"(^(north|south): \d\d:\d\d:\d\d\.\d{3} /dev/pts/\d+ > .*\(\d+\.\d ms, ok\)$)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(row, match, exchange)) << row << "\nin\n" << run.err;
    ++traced[match[1]];
  }
  EXPECT_GE(traced["north"], 1) << run.err;
  EXPECT_GE(traced["south"], 1) << run.err;
}

// Runs lines "a" and "b" until both have reached cycle, then sends signal
// to varn-host.
ProcessResult runTwoLinesUntil(const std::string& fileName, int cycle, int signal) {
  const std::string hostFile =
      writeFile(fileName, "driver = \"x86\"\n" + line("a", 2, kCounter) + line("b", 3, kCounter));
  ProcessOptions options;
  options.interruptWhenOut = R"("line":"a","cycle":)" + std::to_string(cycle);
  options.andWhenOut = {R"("line":"b","cycle":)" + std::to_string(cycle)};
  options.interruptSignal = signal;
  return runHost({hostFile, "--simulate", kPlant, "--cycles", "0", "--interval", "20", "--json"},
                 options);
}

TEST(HostLines, StopReachesEveryWorkerAndLeavesNoneBehind) {
  const Reaper reaper;
  const ProcessResult run = runTwoLinesUntil("stop.toml", 3, SIGINT);
  ASSERT_FALSE(run.timedOut) << "the stop did not end the run";
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const auto events = jsonLines(run.out);
  for (const std::string name : {"a", "b"}) {
    // Each worker stopped as a single line does: the run's statistics last.
    const auto stats = eventsOf(events, name, "cycle_stats");
    ASSERT_EQ(stats.size(), 1u) << name << "\n" << run.out;
    EXPECT_GE(stats[0]["cycles"], 3) << name;
  }
  const auto [left, allEnded] = reaper.reapLeftovers(std::chrono::seconds(0));
  EXPECT_EQ(left, 0) << "the parent reaps its workers";
  EXPECT_TRUE(allEnded);
}

TEST(HostLines, WorkersEndWithTheirParent) {
  const Reaper reaper;
  const ProcessResult run = runTwoLinesUntil("orphans.toml", 2, SIGKILL);
  // The workers share the parent's standard error: the run is over only
  // once they have closed it too.
  ASSERT_FALSE(run.timedOut) << "a worker outlived its parent";
  const auto [left, allEnded] = reaper.reapLeftovers(std::chrono::seconds(20));
  EXPECT_EQ(left, 2) << "both workers were running when the parent died";
  EXPECT_TRUE(allEnded);
}

TEST(HostLines, TheExampleRunsBothBuilds) {
  const ProcessResult run = runHost({kExamples + "/host-two-lines.toml", "--simulate", kPlant,
                                     "--cycles", "1", "--interval", "0", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "") << "the example draws no warning";
  const auto events = jsonLines(run.out);
  EXPECT_EQ(eventsOf(events, "north", "open").at(0)["build"], "x86");
  EXPECT_EQ(eventsOf(events, "south", "open").at(0)["build"], "ce");
  for (const std::string name : {"north", "south"}) {
    const auto reads = eventsOf(events, name, "read");
    ASSERT_FALSE(reads.empty()) << name;
    for (const auto& read : reads) EXPECT_EQ(read["status"], "0") << read;
  }
}

TEST(HostLines, ALoneLineRunsAsBefore) {
  // One [[line]]: no worker, no line in the events, the same output as the
  // form without lines.
  const std::string hostFile =
      writeFile("lone.toml", "driver = \"x86\"\n" + line("only", 2, kCounter));
  const ProcessResult run =
      runHost({hostFile, "--simulate", kPlant, "--cycles", "1", "--interval", "0", "--csv"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.rfind("1,cycle_stats,")),
            "cycle,event,header,name,address,type,value,status,error\n"
            "1,read,Counter,count0,04:-1:0:0:0,integer,42,0,\n");
}

// With several lines, CSV says what it says for one: a write's type, and
// each line's statistics at its end.
TEST(HostLines, CsvSaysWhatOneLineSays) {
  const ProcessResult run = runHost({kExamples + "/host-two-lines.toml", "--simulate", kPlant,
                                     "--cycles", "2", "--interval", "0", "--csv"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::map<std::string, std::vector<std::string>> rowsOfLine;
  std::istringstream in(run.out);
  std::string row;
  std::getline(in, row);  // the header line
  while (std::getline(in, row)) rowsOfLine[row.substr(0, row.find(','))].push_back(row);
  const std::map<std::string, std::string> writeType{{"north", "integer"}, {"south", "real"}};
  for (const auto& [name, type] : writeType) {
    const auto& rows = rowsOfLine[name];
    ASSERT_FALSE(rows.empty()) << name << " in\n" << run.out;
    int writes = 0;
    for (const auto& line : rows) {
      if (line.find(",write,") == std::string::npos) continue;
      ++writes;
      EXPECT_NE(line.find("," + type + ","), std::string::npos) << line;
    }
    EXPECT_GE(writes, 1) << name << " in\n" << run.out;
    EXPECT_TRUE(std::regex_match(
        rows.back(),
        std::regex(name +
                   R"(,2,cycle_stats,,,,,,,"timing: median .* over 2 cycles, \d+ overruns?")")))
        << rows.back();
  }
}

}  // namespace
}  // namespace varn::host
