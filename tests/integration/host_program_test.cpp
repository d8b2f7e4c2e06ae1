// varn-host as a user runs it: a subprocess on the example host files and the
// demo plant (--simulate), its JSON lines and CSV parsed, and its messages and
// exit codes for bad input.
#include <gtest/gtest.h>
#include <qor_errors.h>
#include <udrv_status.h>

#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "host_json.h"
#include "host_process.h"

namespace varn::host {
namespace {

using test::Json;
using test::JsonReader;
using test::ProcessResult;

constexpr auto kTimeout = std::chrono::seconds(20);
const std::string kExamples = VARN_EXAMPLES_DIR;

ProcessResult runHost(std::vector<std::string> args) {
  args.insert(args.begin(), VARN_HOST_PROGRAM);
  return test::runProcess(args, kTimeout);
}

std::vector<Json> jsonLines(const std::string& out) {
  std::vector<Json> events;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) events.push_back(JsonReader::parse(line));
  return events;
}

std::string writeFile(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "_" + name;
  std::ofstream(path) << text;
  return path;
}

// Reads of one cycle by tag name.
std::map<std::string, Json> readsOfCycle(const std::vector<Json>& events, int cycle) {
  std::map<std::string, Json> reads;
  for (const auto& event : events) {
    if (event["event"].text() == "read" && event["cycle"].number() == cycle) {
      reads[event["name"].text()] = event;
    }
  }
  return reads;
}

class HostProgramDemo : public ::testing::TestWithParam<std::string> {};

TEST_P(HostProgramDemo, PollsTheDemoPlant) {
  const std::string build = GetParam();
  const ProcessResult run =
      runHost({kExamples + "/host-" + build + ".toml", "--simulate", kExamples + "/demo-plant.toml",
               "--cycles", "2", "--interval", "0"});  // piped: JSON lines by default
  ASSERT_FALSE(run.timedOut);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto events = jsonLines(run.out);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0]["event"].text(), "open");
  EXPECT_EQ(events[0]["build"].text(), build);
  EXPECT_EQ(events[0]["port"].text(), "COM3");
  EXPECT_FALSE(events[0]["version"].text().empty());

  std::map<int, int> writesPerCycle;
  for (const auto& event : events) {
    if (event["event"].text() != "write") continue;
    EXPECT_EQ(event["status"].number(), 0) << event["name"].text();
    ++writesPerCycle[static_cast<int>(event["cycle"].number())];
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
      EXPECT_EQ(read["status"].number(), 0) << e.name;
      ASSERT_FALSE(read["value"].isNull()) << e.name;
      EXPECT_GE(read["value"].number(), e.low) << "cycle " << cycle << " " << e.name;
      EXPECT_LE(read["value"].number(), e.high) << "cycle " << cycle << " " << e.name;
    }
    // The K640's first group sets its channels' modes (which clears the
    // count) and shows no value; the second reads them.
    for (const char* name : {"k640 count0", "k640 hz2"}) {
      ASSERT_TRUE(reads.count(name)) << name;
      if (cycle == 1) {
        EXPECT_EQ(reads.at(name)["status"].number(), UDRV_STATUS_VALUES_UNSERVED) << name;
        EXPECT_TRUE(reads.at(name)["value"].isNull()) << name;
      } else {
        EXPECT_EQ(reads.at(name)["value"].number(), name == std::string("k640 hz2") ? 50 : 0);
      }
    }
    ASSERT_TRUE(reads.count("raw"));
    EXPECT_EQ(reads.at("raw")["type"].text(), "text");
    // Inputs 0, 2, 5 and 7, input 3 through its wire, and the square wave on input 1.
    const std::string raw = reads.at("raw")["value"].text();
    EXPECT_TRUE(raw == "!01000000AD" || raw == "!01000000AF") << "the reply line to $01DI: " << raw;
    if (build != "ce") continue;
    // The expansion board's inputs, live through the board SDK and the ZB302
    // library: the volts within half a count of the plant's.
    const std::vector<std::pair<const char*, double>> board{
        {"zb di0", 1},   {"zb di1", 0},     {"zb di2", 0},   {"zb di3", 1},
        {"zb ai0", 1.5}, {"zb ai1", -2.25}, {"zb ai2", 7.0}, {"zb ai3", -9.5}};
    for (const auto& [name, value] : board) {
      ASSERT_TRUE(reads.count(name)) << "cycle " << cycle << " " << name;
      EXPECT_EQ(reads.at(name)["status"].number(), 0) << name;
      EXPECT_NEAR(reads.at(name)["value"].number(), value, 0.0025) << name;
    }
  }
}

std::string nameOfBuild(const ::testing::TestParamInfo<std::string>& test) {
  return test.param;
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

class HostProgramFailure : public ::testing::TestWithParam<std::string> {};

TEST_P(HostProgramFailure, GroupShowsStatusAndMessage) {
  std::string text = kSilentModuleHost;
  text.replace(text.find("BUILD"), 5, GetParam());
  const std::string hostFile = writeFile("silent.toml", text);
  const std::string plant = kExamples + "/demo-plant.toml";

  const ProcessResult json = runHost({hostFile, "--simulate", plant, "--cycles", "1", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const auto reads = readsOfCycle(jsonLines(json.out), 1);
  ASSERT_EQ(reads.size(), 2u) << json.out;
  EXPECT_EQ(reads.at("absent")["status"].number(), QOR_ERR_TIMEOUT);
  EXPECT_EQ(reads.at("absent")["error"].text(), qor_ErrorText(QOR_ERR_TIMEOUT));
  EXPECT_TRUE(reads.at("absent")["value"].isNull());
  EXPECT_EQ(reads.at("count0")["value"].number(), 42);

  const ProcessResult csv = runHost({hostFile, "--simulate", plant, "--cycles", "1", "--csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "cycle,event,header,name,address,type,value,status,error\n"
            "1,read,DI,absent,09:-1:8:0:0,,,81921,no reply within the port's time-out\n"
            "1,read,Counter,count0,04:-1:0:0:0,integer,42,0,\n");
}

INSTANTIATE_TEST_SUITE_P(Builds, HostProgramFailure, ::testing::Values("ce", "x86"), nameOfBuild);

TEST(HostProgram, RunsUntilInterrupted) {
  // --cycles 0 polls until Ctrl-C, then closes the driver and exits with 0.
  // The interrupt goes once the third cycle has begun: two whole cycles are
  // in, however long the machine took for them.
  const ProcessResult run = test::runProcess(
      {VARN_HOST_PROGRAM, kExamples + "/host-x86.toml", "--simulate",
       kExamples + "/demo-plant.toml", "--cycles", "0", "--interval", "20", "--json"},
      kTimeout,
      [](const std::string& out) { return out.find("\"cycle\":3,") != std::string::npos; });
  ASSERT_FALSE(run.timedOut) << "SIGINT did not stop the host: " << run.out;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const auto events = jsonLines(run.out);
  ASSERT_FALSE(events.empty());
  EXPECT_GE(events.back()["cycle"].number(), 2) << "polled more than once before the stop";
}

struct BadRun {
  const char* what;
  std::vector<std::string> args;  // "HOST" is replaced by the bad host file
  std::string hostText;
  int exitCode;
  std::string message;  // part of standard error
};

TEST(HostProgram, BadInputGivesMessageAndExitCode) {
  const std::string plant = kExamples + "/demo-plant.toml";
  const std::string good = kExamples + "/host-x86.toml";
  const std::vector<BadRun> cases{
      {"no arguments", {}, "", 2, "no host file"},
      {"unknown option", {good, "--fast"}, "", 2, "unknown option --fast"},
      {"bad cycles", {good, "--cycles", "many"}, "", 2, "--cycles needs a count"},
      {"missing host file",
       {"/nonexistent/host.toml"},
       "",
       2,
       "/nonexistent/host.toml: cannot open"},
      {"unknown key",
       {"HOST"},
       "driver = \"x86\"\n[settings]\nbaud_rate = 9600\n",
       2,
       "bad.toml:3: unknown key \"baud_rate\" in [settings]"},
      {"write type",
       {"HOST", "--simulate", plant},
       "driver = \"x86\"\n[[write]]\nheader = \"AO\"\naddress = \"03:-1:0:4:1\"\nvalue = "
       "\"high\"\n",
       2,
       "bad.toml:5: write to \"AO\" takes a real, not a text"},
      {"header the x86 driver rewrites",
       {"HOST"},
       "driver = \"x86\"\n[[group]]\nheader = \"Dl\"\ntags = [\"01:-1:8:0:0\"]\n",
       2,
       "bad.toml:2: header \"Dl\" is not one the x86 driver knows"},
      {"bad plant", {good, "--simulate", good}, "", 2, "host-x86.toml:5: "},
      {"not a driver", {good, "--driver", VARN_NOT_A_DRIVER}, "", 1, "missing export UDrvOpen"},
      {"no driver library",
       {good, "--driver", "/nonexistent/libvarn_x86.so"},
       "",
       1,
       "cannot load driver /nonexistent/libvarn_x86.so"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    for (auto& arg : args) {
      if (arg == "HOST") arg = writeFile("bad.toml", c.hostText);
    }
    const ProcessResult run = runHost(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    EXPECT_TRUE(run.out.empty()) << c.what << ": " << run.out;
  }
}

}  // namespace
}  // namespace varn::host
