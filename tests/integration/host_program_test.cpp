// varn-host as a user runs it: a subprocess on the example host files and the
// demo plant (--simulate), its JSON lines and CSV parsed, its messages and
// exit codes for bad input, its warnings, its account of a line that does not
// open, --trace and --fail-on-error.
#include <gtest/gtest.h>
#include <qor_errors.h>
#include <udrv_status.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <utility>

#include "host_run.h"

namespace varn::host {
namespace {

using Json = nlohmann::json;
using test::jsonLines;
using test::ProcessOptions;
using test::ProcessResult;
using test::runHost;
using test::writeFile;

constexpr auto kTimeout = std::chrono::seconds(20);
const std::string kExamples = VARN_EXAMPLES_DIR;
const std::string kPlant = kExamples + "/demo-plant.toml";

std::string withBuild(std::string text, const std::string& build) {
  for (size_t at = text.find("BUILD"); at != std::string::npos; at = text.find("BUILD")) {
    text.replace(at, 5, build);
  }
  return text;
}

// Reads of one cycle by tag name.
std::map<std::string, Json> readsOfCycle(const std::vector<Json>& events, int cycle) {
  std::map<std::string, Json> reads;
  for (const auto& event : events) {
    if (event["event"] == "read" && event["cycle"] == cycle) reads[event["name"]] = event;
  }
  return reads;
}

std::string nameOfBuild(const ::testing::TestParamInfo<std::string>& test) {
  return test.param;
}

class HostProgramDemo : public ::testing::TestWithParam<std::string> {};

TEST_P(HostProgramDemo, PollsTheDemoPlant) {
  const std::string build = GetParam();
  const ProcessResult run = runHost({kExamples + "/host-" + build + ".toml", "--simulate", kPlant,
                                     "--cycles", "2", "--interval", "0"});  // piped: JSON lines
  ASSERT_FALSE(run.timedOut);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "") << "the example files draw no warning";
  const auto events = jsonLines(run.out);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0]["event"], "open");
  EXPECT_EQ(events[0]["build"], build);
  EXPECT_EQ(events[0]["port"], "COM3");
  EXPECT_EQ(events[0]["device"].get<std::string>().rfind("/dev/pts/", 0), 0u)
      << "the device the port leads to: the simulated line's pty";
  EXPECT_FALSE(events[0]["version"].get<std::string>().empty());

  std::map<int, int> writesPerCycle;
  for (const auto& event : events) {
    if (event["event"] != "write") continue;
    EXPECT_EQ(event["status"], "0") << event["name"];
    ++writesPerCycle[event["cycle"].get<int>()];
  }
  // The start and cycle writes: (CE) the on-board, panel and expansion-board
  // ones beside the remote ones.
  EXPECT_EQ(writesPerCycle[1], build == "ce" ? 17 : 8) << "the start writes and the cycle writes";
  EXPECT_EQ(writesPerCycle[2], build == "ce" ? 2 : 1) << "the cycle writes only";

  // A constant, or the bounds of an input that follows a behaviour over time
  // (the plant's own tests check those values at known times).
  struct Expected {
    const char* name;
    double low;
    double high;
  };
  const auto exactly = [](const char* name, double value) { return Expected{name, value, value}; };
  std::vector<Expected> expected{
      exactly("in0", 1),
      {"in1", 0, 1},  // a square wave
      exactly("in2", 1),
      exactly("in3", 1),  // wired to out4
      exactly("out0", 1),
      exactly("out4", 1),  // switched on by the start write
      {"ai0", -5, 5},      // a sine
      exactly("ai1", 2.5),
      {"ai2", -10, 10},     // a ramp
      exactly("ai3", 4.5),  // wired to ao1, set by the cycle write
      exactly("ao1", 4.5),  // the cycle write's setpoint
      exactly("count0", 42),
      {"count1", 100000, 100000 + 100 * 20},  // 100 a second, within the run's time-out
      {"dicount0", 7, 7 + 5 * 20},            // 5 rising edges a second
      exactly("gw5", 63),
      // On-board branch: the demo plant's controller has a slot.
      {"celsius", 22, 25},  // drifts
      {"fahrenheit", 22 * 9.0 / 5 + 32 - 0.01, 25 * 9.0 / 5 + 32 + 0.01},
      {"humidity", 40, 50},
      // The controller's slot modules.
      exactly("k620f ch0", 1.5),
      exactly("k620f ch1", -2.25),
      exactly("k620f ch2", 3.75),
      exactly("k620f ch3", 10),
      exactly("k650 di0", 1),
      exactly("k650 di1", 0),
      exactly("qlink 1.2.9", 0),
      exactly("qlink 1.2.10", 1),
      exactly("k7502m in0", 1),
      exactly("k7502m in1", 0),
      exactly("k7502m in2", 1),
      exactly("k7502m in15", 1),
      exactly("k7502m out0", 1),
      exactly("k7502m out4", 1),  // switched on by a start write
      exactly("k7502m count0", 17),
      exactly("slot ao1", 6.25),  // a start write's setpoint
  };
  if (build == "ce") {
    for (const Expected& e : std::vector<Expected>{
             exactly("last integer", 63), exactly("last real 0", 4.5), exactly("last real 1", 2.5),
             exactly("k610 ch0", 0.125), exactly("k610 ch1", 0.25),
             // The panel, as the start writes left it.
             exactly("beep on time", 100), exactly("beep count", 2), exactly("buzzer hz", 2500),
             exactly("buzzer duty", 50)}) {
      expected.push_back(e);
    }
  }
  for (int cycle = 1; cycle <= 2; ++cycle) {
    const auto reads = readsOfCycle(events, cycle);
    for (const auto& e : expected) {
      ASSERT_TRUE(reads.count(e.name)) << "cycle " << cycle << " " << e.name;
      const Json& read = reads.at(e.name);
      EXPECT_EQ(read["status"], "0") << e.name;
      ASSERT_TRUE(read["value"].is_number()) << e.name;
      EXPECT_GE(read["value"].get<double>(), e.low) << "cycle " << cycle << " " << e.name;
      EXPECT_LE(read["value"].get<double>(), e.high) << "cycle " << cycle << " " << e.name;
    }
    // The K640's first group sets its channels' modes (which clears the
    // count) and shows no value; the second reads them.
    for (const char* name : {"k640 count0", "k640 hz2"}) {
      ASSERT_TRUE(reads.count(name)) << name;
      if (cycle == 1) {
        EXPECT_EQ(reads.at(name)["status"], "0x15008") << name << ": UDRV_STATUS_VALUES_UNSERVED";
        EXPECT_TRUE(reads.at(name)["value"].is_null()) << name;
      } else {
        ASSERT_TRUE(reads.at(name)["value"].is_number()) << name;
        EXPECT_EQ(reads.at(name)["value"].get<double>(), name == std::string("k640 hz2") ? 50 : 0);
      }
    }
    ASSERT_TRUE(reads.count("raw"));
    EXPECT_EQ(reads.at("raw")["type"], "text");
    // Inputs 0, 2, 5 and 7, input 3 through its wire, and the square wave on input 1.
    const std::string raw = reads.at("raw")["value"].get<std::string>();
    EXPECT_TRUE(raw == "!01000000AD" || raw == "!01000000AF") << "the reply line to $01DI: " << raw;
    if (build != "ce") continue;
    // The expansion board's inputs, live through the board SDK and the ZB302
    // library: the volts within half a count of the plant's.
    const std::vector<std::pair<const char*, double>> board{
        {"zb di0", 1},   {"zb di1", 0},     {"zb di2", 0},   {"zb di3", 1},
        {"zb ai0", 1.5}, {"zb ai1", -2.25}, {"zb ai2", 7.0}, {"zb ai3", -9.5}};
    for (const auto& [name, value] : board) {
      ASSERT_TRUE(reads.count(name)) << "cycle " << cycle << " " << name;
      EXPECT_EQ(reads.at(name)["status"], "0") << name;
      ASSERT_TRUE(reads.at(name)["value"].is_number()) << name;
      EXPECT_NEAR(reads.at(name)["value"].get<double>(), value, 0.0025) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, HostProgramDemo, ::testing::Values("ce", "x86"), nameOfBuild);

// A module that is not on the line never answers: its group shows the SDK's
// time-out code and message, the other group its values. The time-out leaves
// a loaded machine room to answer for the module that is there.
constexpr const char* kSilentModuleHost = R"(driver = "BUILD"
[settings]
timeout_ms = 500
[[group]]
header = "DI"
tags = [{ name = "absent", address = "09:-1:8:0:0" }]
[[group]]
header = "Counter"
tags = [{ name = "count0", address = "04:-1:0:0:0" }]
)";

// Only the module that answers: every read succeeds.
constexpr const char* kAnsweringModuleHost = R"(driver = "BUILD"
[[group]]
header = "Counter"
tags = [{ name = "count0", address = "04:-1:0:0:0" }]
)";

class HostProgramFailure : public ::testing::TestWithParam<std::string> {};

TEST_P(HostProgramFailure, GroupShowsStatusAndMessage) {
  const std::string hostFile = writeFile("silent.toml", withBuild(kSilentModuleHost, GetParam()));

  const ProcessResult json = runHost({hostFile, "--simulate", kPlant, "--cycles", "1", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const auto reads = readsOfCycle(jsonLines(json.out), 1);
  ASSERT_EQ(reads.size(), 2u) << json.out;
  EXPECT_EQ(reads.at("absent")["status"], "0x14001");
  EXPECT_EQ(reads.at("absent")["error"], qor_ErrorText(QOR_ERR_TIMEOUT));
  EXPECT_TRUE(reads.at("absent")["value"].is_null());
  EXPECT_EQ(reads.at("count0")["value"], 42);

  const ProcessResult csv = runHost({hostFile, "--simulate", kPlant, "--cycles", "1", "--csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  const size_t stats = csv.out.rfind("1,cycle_stats,,,,,,,\"timing: median ");
  ASSERT_NE(stats, std::string::npos) << "the statistics end the run:\n" << csv.out;
  EXPECT_EQ(csv.out.substr(0, stats),
            "cycle,event,header,name,address,type,value,status,error\n"
            "1,read,DI,absent,09:-1:8:0:0,,,0x14001,no reply within the port's time-out\n"
            "1,read,Counter,count0,04:-1:0:0:0,integer,42,0,\n");
}

TEST_P(HostProgramFailure, FailOnErrorExitsWithThree) {
  const std::string silent = writeFile("silent.toml", withBuild(kSilentModuleHost, GetParam()));
  const std::string good = writeFile("answering.toml", withBuild(kAnsweringModuleHost, GetParam()));
  const auto exitOf = [](const std::vector<std::string>& args) { return runHost(args).exitCode; };
  EXPECT_EQ(exitOf({silent, "--simulate", kPlant, "--cycles", "1", "--fail-on-error"}), 3);
  EXPECT_EQ(exitOf({silent, "--simulate", kPlant, "--cycles", "1"}), 0) << "shown, not fatal";
  EXPECT_EQ(exitOf({good, "--simulate", kPlant, "--cycles", "1", "--fail-on-error"}), 0);
}

TEST_P(HostProgramFailure, TracePrintsEveryExchange) {
  const std::string hostFile = writeFile("silent.toml", withBuild(kSilentModuleHost, GetParam()));
  const ProcessResult run =
      runHost({hostFile, "--simulate", kPlant, "--cycles", "1", "--json", "--trace"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // One line per exchange: time, device, command, reply, elapsed time, outcome.
  const std::regex silent(
      R"(^\d\d:\d\d:\d\d\.\d{3} /dev/pts/\d+ > \$09DI < \(nothing\) \(\d+\.\d ms, 0x14001 no reply within the port's time-out\)$)");
  const std::regex counted(
      R"(^\d\d:\d\d:\d\d\.\d{3} /dev/pts/\d+ > #04CN00 < >0000000042 \(\d+\.\d ms, ok\)$)");
  int silentLines = 0;
  int countedLines = 0;
  std::istringstream in(run.err);
  for (std::string line; std::getline(in, line);) {
    silentLines += std::regex_match(line, silent) ? 1 : 0;
    countedLines += std::regex_match(line, counted) ? 1 : 0;
  }
  EXPECT_EQ(silentLines, 1) << run.err;
  EXPECT_EQ(countedLines, 1) << run.err;
  // Standard output keeps its JSON lines: the open, the two reads, an
  // overrun should the loaded machine take longer than the interval, and
  // the statistics.
  const auto events = jsonLines(run.out);
  EXPECT_EQ(readsOfCycle(events, 1).size(), 2u) << run.out;
  EXPECT_EQ(events.back()["event"], "cycle_stats") << run.out;
}

INSTANTIATE_TEST_SUITE_P(Builds, HostProgramFailure, ::testing::Values("ce", "x86"), nameOfBuild);

TEST(HostProgram, RunsUntilInterrupted) {
  // --cycles 0 polls until Ctrl-C, then closes the driver and exits with 0.
  // The interrupt goes once the third cycle has begun: two whole cycles are
  // in, however long the machine took for them.
  ProcessOptions options;
  options.interruptWhenOut = "\"cycle\":3";
  const ProcessResult run = runHost({kExamples + "/host-x86.toml", "--simulate", kPlant, "--cycles",
                                     "0", "--interval", "20", "--json"},
                                    options);
  ASSERT_FALSE(run.timedOut) << "SIGINT did not stop the host";
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const auto events = jsonLines(run.out);
  ASSERT_GE(events.size(), 2u);
  const Json& lastOfCycles = events[events.size() - 2];  // a read, or an overrun
  EXPECT_GE(lastOfCycles.value("cycle", 0), 3) << "polled until the stop";
  // Then the run's cycle times, every cycle counted.
  const Json& stats = events.back();
  EXPECT_EQ(stats["event"], "cycle_stats");
  EXPECT_EQ(stats["cycles"], lastOfCycles["cycle"]);
  EXPECT_LE(stats["median_ms"].get<double>(), stats["p99_ms"].get<double>());
  EXPECT_LE(stats["p99_ms"].get<double>(), stats["max_ms"].get<double>());
}

TEST(HostProgram, HelpAndVersion) {
  const ProcessResult help = runHost({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.err, "");
  for (const char* part :
       {"Usage: varn-host [OPTIONS] HOSTFILE", "--simulate PLANT", "--interval MS=1000",
        "--fail-on-error", "--trace", "--build BUILD", "Environment:", "VARN_PORT_<NAME>",
        "Exit status:", "  3 ", "Documentation: "}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part << " in\n" << help.out;
  }
  const auto docs = help.out.substr(help.out.find("Documentation: ") + 15);
  EXPECT_TRUE(std::filesystem::exists(docs.substr(0, docs.find('\n')))) << docs;

  const ProcessResult version = runHost({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string("varn-host ") + VARN_VERSION + "\n");
}

struct BadRun {
  const char* name;
  std::vector<std::string> args;  // "HOST" is replaced by a file holding hostText
  std::string hostText;
  int exitCode;
  std::string message;  // part of standard error
};

class HostProgramBadInput : public ::testing::TestWithParam<BadRun> {};

TEST_P(HostProgramBadInput, GivesMessageAndExitCode) {
  const BadRun& c = GetParam();
  std::vector<std::string> args = c.args;
  for (auto& arg : args) {
    if (arg == "HOST") arg = writeFile("bad.toml", c.hostText);
  }
  const ProcessResult run = runHost(args);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

const std::string kGood = kExamples + "/host-x86.toml";
const std::string kEmptyPlant = "HOST";

INSTANTIATE_TEST_SUITE_P(
    Cases, HostProgramBadInput,
    ::testing::Values(
        BadRun{"NoArguments", {}, "", 2, "HOSTFILE is required"},
        BadRun{"UnknownOption", {kGood, "--fast"}, "", 2, "not expected: --fast"},
        BadRun{"UnknownShortOption", {"-x"}, "", 2, "not expected: -x"},
        BadRun{"BadCycles", {kGood, "--cycles", "many"}, "", 2, "--cycles"},
        BadRun{"IntervalOutOfRange", {kGood, "--interval", "3600001"}, "", 2, "--interval"},
        BadRun{"TwoFormats", {kGood, "--json", "--csv"}, "", 2, "--json excludes --csv"},
        BadRun{"BadBuild", {kGood, "--build", "arm"}, "", 2, "--build"},
        BadRun{"MissingHostFile",
               {"/nonexistent/host.toml"},
               "",
               2,
               "/nonexistent/host.toml: cannot open: No such file or directory"},
        BadRun{"DirectoryAsHostFile", {VARN_EXAMPLES_DIR}, "", 2, "cannot open: Is a directory"},
        BadRun{"UnknownKey",
               {"HOST"},
               "driver = \"x86\"\n[settings]\nbaud_rate = 9600\n",
               2,
               "bad.toml:3: unknown key \"baud_rate\" in [settings]"},
        BadRun{"UnsupportedBaud",
               {"HOST"},
               "driver = \"x86\"\n[settings]\nbaud = 12345\n[[group]]\nheader = \"DI\"\n"
               "tags = [\"01\"]\n",
               2,
               "bad.toml:3: baud = 12345 is not a rate serial ports support (the nearest are "
               "9600 and 19200)"},
        BadRun{"WriteType",
               {"HOST", "--simulate", kPlant},
               "driver = \"x86\"\n[[write]]\nheader = \"AO\"\naddress = \"03:-1:0:4:1\"\nvalue = "
               "\"high\"\n",
               2,
               "bad.toml:5: write to \"AO\" takes a real, not a text"},
        BadRun{"HeaderTheX86DriverRewrites",
               {"HOST"},
               "driver = \"x86\"\n[[group]]\nheader = \"Dl\"\ntags = [\"01:-1:8:0:0\"]\n",
               2,
               "bad.toml:2: header \"Dl\" is not one the x86 driver knows"},
        BadRun{"BadPlant", {kGood, "--simulate", kGood}, "", 2, "host-x86.toml:5: "},
        BadRun{"DirectoryAsPlant",
               {kGood, "--simulate", VARN_EXAMPLES_DIR},
               "",
               2,
               "cannot open: Is a directory"},
        BadRun{"EmptyPlant", {kGood, "--simulate", "HOST"}, "", 2, "nothing to serve"},
        BadRun{
            "NotADriver", {kGood, "--driver", VARN_NOT_A_DRIVER}, "", 1, "missing export UDrvOpen"},
        BadRun{"NoDriverLibrary",
               {kGood, "--driver", "/nonexistent/libvarn_x86.so"},
               "",
               1,
               "cannot load driver /nonexistent/libvarn_x86.so"},
        BadRun{"LibraryOfTheOtherBuild",
               {kGood, "--driver", VARN_DRIVER_CE},
               "",
               2,
               "behaves as the ce build, not the x86 build"},
        BadRun{"LibraryOfTheOtherBuildByBuild",
               {kGood, "--driver", VARN_DRIVER_X86, "--build", "ce"},
               "",
               2,
               "behaves as the x86 build, not the ce build"},
        BadRun{"BuildContradictsDriver",
               {kGood, "--driver", "ce", "--build", "x86"},
               "",
               2,
               "--build x86 contradicts --driver ce"},
        BadRun{"BuildContradictsTheFile",
               {kGood, "--build", "ce"},
               "",
               2,
               "contradicts the host file's driver \"x86\""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(HostProgram, AnotherBuildByNameIsSaidAndRun) {
  const std::string hostFile =
      writeFile("counter.toml", withBuild(kSilentModuleHost, "x86").substr(0) /* x86 file */);
  const ProcessResult run =
      runHost({hostFile, "--driver", "ce", "--simulate", kPlant, "--cycles", "1", "--json"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("is written for the x86 build; --driver ce checks and runs it on the ce"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(jsonLines(run.out).at(0)["build"], "ce");
}

// Headers and addresses the build would read as something else are warned
// about at load, with the line, and the run goes on.
constexpr const char* kDoubtfulHost = R"(driver = "BUILD"
[[group]]
header = "NOPE"
tags = ["01:-1:8:0:0"]
[[group]]
header = "DI"
tags = [
  "zz:qq",
  "01:-1:8:0:1x",
]
[[group]]
header = "HTCmdData"
tags = ["08:-1:0:0:0:05_GG_80_03_00:1"]
[[write]]
header = "DI"
address = "01:-1:0:8:4"
value = 1
)";

struct Warned {
  const char* name;
  std::string build;
  std::vector<std::string> warnings;  // each a part of one line of standard error
};

class HostProgramWarnings : public ::testing::TestWithParam<Warned> {};

TEST_P(HostProgramWarnings, NameTheLineAndWhatWillHappen) {
  const Warned& c = GetParam();
  std::string text = withBuild(kDoubtfulHost, c.build);
  // A header the build knows and delivers nothing for ("NOPE" it refuses).
  text.replace(text.find("NOPE"), 4, c.build == "x86" ? "SMINT" : "ZBDO");
  const std::string hostFile = writeFile("doubtful.toml", text);
  const ProcessResult run = runHost({hostFile, "--simulate", kPlant, "--cycles", "1", "--json"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  for (const auto& warning : c.warnings) {
    EXPECT_NE(run.err.find("doubtful.toml:" + warning), std::string::npos) << warning << " in\n"
                                                                           << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Builds, HostProgramWarnings,
    ::testing::Values(
        Warned{"Ce",
               "ce",
               {"2: warning: the ce build delivers no value for header \"ZBDO\": its tags read "
                "nothing",
                "8: warning: address \"zz:qq\": field 1 \"zz\" is not a hex number; the driver "
                "reads it as 0",
                "8: warning: address \"zz:qq\": field 2 \"qq\" is not a decimal number",
                "9: warning: address \"01:-1:8:0:1x\": field 5 \"1x\" is not a decimal number; the "
                "driver reads it as 1",
                "13: warning: address \"08:-1:0:0:0:05_GG_80_03_00:1\": HART request token \"GG\"",
                "14: warning: the ce build writes nothing for header \"DI\""}},
        Warned{"X86",
               "x86",
               {"2: warning: the x86 build delivers no value for header \"SMINT\": its groups fail "
                "with status 33",
                "8: warning: address \"zz:qq\": field 1 \"zz\" is not a hex number",
                "9: warning: address \"01:-1:8:0:1x\": field 5",
                "13: warning: address \"08:-1:0:0:0:05_GG_80_03_00:1\": HART request token",
                "14: warning: the x86 build writes nothing for header \"DI\""}}),
    [](const auto& row) { return std::string(row.param.name); });

// Whether the line's controller has slots comes from the platform the
// driver runs on: the plant --simulate serves. Without a [controller], a
// "TH" tag is warned of at its line; with one, not.
TEST(HostProgram, TagsForSlotsAreWarnedOfOnALineWithoutThem) {
  const std::string hostFile = writeFile("th.toml", R"(driver = "x86"
[[group]]
header = "TH"
tags = ["06:0"]
)");
  const ProcessResult bare =
      runHost({hostFile, "--simulate", kExamples + "/plant.toml", "--cycles", "1", "--json"});
  EXPECT_EQ(bare.exitCode, 0) << bare.err;
  EXPECT_NE(bare.err.find("th.toml:4: warning: address \"06:0\": header \"TH\" is served only in "
                          "a controller's slots"),
            std::string::npos)
      << bare.err;
  const ProcessResult withSlots =
      runHost({hostFile, "--simulate", kPlant, "--cycles", "1", "--json"});
  EXPECT_EQ(withSlots.exitCode, 0) << withSlots.err;
  EXPECT_EQ(withSlots.err, "");
}

TEST(HostProgram, AHeaderTheCeBuildDoesNotKnowIsRefused) {
  const std::string hostFile = writeFile("typo.toml", R"(driver = "ce"
[[group]]
header = "DJ"
tags = ["01:-1:8:0:0"]
)");
  const ProcessResult run = runHost({hostFile, "--simulate", kPlant, "--cycles", "1"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "varn-host: " + hostFile +
                         ":2: header \"DJ\" is not one the ce driver knows: it accepts the header "
                         "and serves none of its tags (did you mean \"DI\"?)\n");
}

// A line that does not open says why: the port, the device it leads to, the
// OS reason, and the variable that would change it.
struct OpenFailure {
  const char* name;
  std::string settings;  // the [settings] table's lines
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  std::vector<std::string> lines;  // parts of standard error
};

class HostProgramOpenFailure : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(HostProgramOpenFailure, SaysWhy) {
  const OpenFailure& c = GetParam();
  const std::string hostFile =
      writeFile("open.toml", "driver = \"ce\"\n[settings]\n" + c.settings +
                                 "[[group]]\nheader = \"DI\"\ntags = [\"01:-1:8:0:0\"]\n");
  ProcessOptions options;
  options.environment = c.environment;
  const ProcessResult run = runHost({hostFile, "--cycles", "1"}, options);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  for (const auto& line : c.lines) {
    EXPECT_NE(run.err.find(line), std::string::npos) << line << " in\n" << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HostProgramOpenFailure,
    ::testing::Values(
        OpenFailure{"MissingDevice",
                    "",
                    {{"VARN_PORT_COM3", "/nonexistent/ttyUSB0"}},
                    {"cannot open the remote line", "status:  0x1400B serial device error",
                     "port:    COM3", "device:  /nonexistent/ttyUSB0 (from VARN_PORT_COM3)",
                     "reason:  open /nonexistent/ttyUSB0: No such file or directory",
                     "change:  VARN_PORT_COM3="}},
        OpenFailure{"NotATty",
                    "",
                    {{"VARN_PORT_COM3", "/dev/null"}},
                    {"device:  /dev/null (from VARN_PORT_COM3)",
                     "reason:  tcgetattr /dev/null: Inappropriate ioctl for device",
                     "hint:    /dev/null is not a serial device"}},
        OpenFailure{"DefaultDevice",
                    "port_index = 199\n",
                    {{"VARN_PORT_COM200", std::nullopt}},
                    {"port:    COM200",
                     "device:  /dev/ttyS199 (COM200's default; VARN_PORT_COM200 "
                     "is not set)",
                     "reason:  open /dev/ttyS199: No such file or directory"}},
        OpenFailure{"PrefixWithoutDevice",
                    "port_prefix = \"TTY\"\n",
                    {{"VARN_PORT_TTY3", std::nullopt}},
                    {"status:  0x1400A no device for the port name", "port:    TTY3",
                     "device:  none: TTY3 has no default device and VARN_PORT_TTY3 is not set",
                     "change:  VARN_PORT_TTY3="}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace varn::host
