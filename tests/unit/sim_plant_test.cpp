// Plant files: a good plant builds the line; every bad one fails with
// "FILE:LINE: problem".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "varn/sim/controller/slot_module.h"
#include "varn/sim/line/modules.h"
#include "varn/sim/plant/plant.h"

namespace varn::sim {
namespace {

// Feeds plant text through parsePlantText or loadPlantFile and checks the Plant that comes back: a
// remote ModuleLine with its baud, checksum, pace and modules in file order, faults installed on
// the line, and a controller whose slots have their own lines. Every rejected text must raise a
// FileError whose message starts with "FILE:LINE: " and whose file() and line() agree with that
// prefix. This text covers every remote module kind and each accepted address spelling: decimal,
// hex integer, two-digit hex text and "0x" text in lower case.
constexpr const char* kGood = R"(# a plant
[remote]
baud = 115200
checksum = true
pace = true

[[remote.module]]
address = 0x01
kind = "dio"
inputs = 8
outputs = 4
di = 0xA5
do = 0x9
di_counts = [5, 6]

[[remote.module]]
address = "0A"
kind = "ai"
channels = 3
values = [1.25, 2, -3.5]
low = -10.0
high = [10.0, 1.0]
fault = { kind = "late", delay_ms = 500, count = 3 }

[[remote.module]]
address = 3
kind = "ao"
channels = 2
values = [0.5]

[[remote.module]]
address = 4
kind = "counter"
channels = 2
counts = [42, 4294967295]
fault = { kind = "noise" }

[[remote.module]]
address = "0x1a"
kind = "th"
celsius = 23.5
humidity = 40
value_format = "plain"

[[remote.module]]
address = 255
kind = "gateway"
registers = [0, 0x11, 0xFF]
)";

TEST(SimPlant, BuildsTheRemoteLine) {
  // The second argument becomes plant.source and the file name in any error.
  Plant plant = parsePlantText(kGood, "good.toml");
  EXPECT_EQ(plant.source, "good.toml");
  EXPECT_TRUE(plant.remotePace);
  ModuleLine& line = plant.remote;
  EXPECT_EQ(line.baud(), 115200);
  EXPECT_TRUE(line.checksum());
  // Addresses keep file order, not sorted order; "0A" and "0x1a" became 0x0A and 0x1A.
  EXPECT_EQ(line.addresses(), (std::vector<uint8_t>{0x01, 0x0A, 0x03, 0x04, 0x1A, 0xFF}));

  auto& dio = line.module<DigitalIoModule>(0x01);
  EXPECT_EQ(dio.inputCount(), 8);
  EXPECT_EQ(dio.outputCount(), 4);
  EXPECT_EQ(dio.inputs(), 0xA5u);
  EXPECT_EQ(dio.outputs(), 0x9u);
  // di_counts fills counters from channel 0, so only the first two get values.
  EXPECT_EQ(dio.diCount(0), 5u);
  EXPECT_EQ(dio.diCount(1), 6u);
  EXPECT_EQ(dio.diCount(2), 0u);  // setting di counts no edges
  EXPECT_EQ(dio.diCount(7), 0u);

  auto& ai = line.module<AnalogInputModule>(0x0A);
  EXPECT_EQ(ai.channelCount(), 3);
  EXPECT_FLOAT_EQ(ai.value(1), 2.0f);
  EXPECT_EQ(ai.status(), 'O');  // channel 1: 2.0 over its high limit 1.0
  ai.setValue(1, 0.5f);
  EXPECT_EQ(ai.status(), 'N');  // channel 2: high not given, no limit
  // A single "low" number applies to every channel, so -11 is under channel 2's -10. "high" as a
  // list covers only its own two entries.
  ai.setValue(2, -11.0f);
  EXPECT_EQ(ai.status(), 'U');
  EXPECT_EQ(line.fault(0x0A).kind, Fault::Kind::Late);
  EXPECT_EQ(line.fault(0x0A).delayMs, 500);
  // The count from the file comes through as given: 3.
  EXPECT_EQ(line.fault(0x0A).count, 3);

  auto& ao = line.module<AnalogOutputModule>(0x03);
  EXPECT_EQ(ao.channelCount(), 2);
  EXPECT_FLOAT_EQ(ao.value(0), 0.5f);
  // A values list shorter than the channels leaves the rest at 0.
  EXPECT_FLOAT_EQ(ao.value(1), 0.0f);

  auto& counter = line.module<CounterModule>(0x04);
  EXPECT_EQ(counter.count(1), 4294967295u);
  EXPECT_EQ(line.fault(0x04).kind, Fault::Kind::Noise);
  // A fault with no count stays for good and is stored as -1.
  EXPECT_EQ(line.fault(0x04).count, -1);

  auto& th = line.module<TemperatureHumidityModule>(0x1A);
  EXPECT_FLOAT_EQ(th.celsius(), 23.5f);
  EXPECT_FLOAT_EQ(th.humidity(), 40.0f);
  // value_format "plain" gives two decimals and no '+'. answer() returns the reply without line
  // framing.
  EXPECT_EQ(th.answer("#1AC0TC"), ">C23.50");

  auto& gateway = line.module<GatewayModule>(0xFF);
  // The registers list fills from register 0, so register 2 holds 0xFF and register 3 keeps 0.
  EXPECT_EQ(gateway.reg(2), 0xFF);
  EXPECT_EQ(gateway.reg(3), 0x00);
}

TEST(SimPlant, DefaultsForAnEmptyPlant) {
  // Empty text gives a line with no modules, 9600 baud, checksum off and pacing off.
  Plant plant = parsePlantText("", "empty.toml");
  EXPECT_EQ(plant.remote.moduleCount(), 0u);
  EXPECT_EQ(plant.remote.baud(), 9600);
  EXPECT_FALSE(plant.remote.checksum());
  EXPECT_FALSE(plant.remotePace);
  // A module with only address and kind gets the default channels: dio 8 in and 8 out, ai 8, ao 4
  // and counter 4. With no ranges, an analog input reads N.
  Plant defaults = parsePlantText(
      "[[remote.module]]\naddress = 1\nkind = \"dio\"\n"
      "[[remote.module]]\naddress = 2\nkind = \"ai\"\n"
      "[[remote.module]]\naddress = 3\nkind = \"ao\"\n"
      "[[remote.module]]\naddress = 4\nkind = \"counter\"\n",
      "defaults.toml");
  EXPECT_EQ(defaults.remote.module<DigitalIoModule>(1).inputCount(), 8);
  EXPECT_EQ(defaults.remote.module<DigitalIoModule>(1).outputCount(), 8);
  EXPECT_EQ(defaults.remote.module<AnalogInputModule>(2).channelCount(), 8);
  EXPECT_EQ(defaults.remote.module<AnalogInputModule>(2).status(), 'N');
  EXPECT_EQ(defaults.remote.module<AnalogOutputModule>(3).channelCount(), 4);
  EXPECT_EQ(defaults.remote.module<CounterModule>(4).channelCount(), 4);
}

TEST(SimPlant, ExamplePlantLoadsAndAnswers) {
  // VARN_EXAMPLE_PLANT is a path the build supplies. The replies carry no checksum digits, which
  // shows the example leaves checksum off.
  Plant plant = loadPlantFile(VARN_EXAMPLE_PLANT);
  const std::vector<uint8_t> expected{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
  EXPECT_EQ(plant.remote.addresses(), expected);
  EXPECT_EQ(plant.remote.handleLine("$01DI"), "!01000000A5\r");
  EXPECT_EQ(plant.remote.handleLine("#02AI")->substr(0, 2), ">N");
  EXPECT_EQ(plant.remote.handleLine("#04CN00"), ">0000000042\r");
  // 12 is a configured DI count read back through the line, not a count of edges.
  EXPECT_EQ(plant.remote.handleLine("#05DC01"), ">0000000012\r");
  EXPECT_EQ(plant.remote.handleLine("#06C0TC"), ">C+23.5000\r");
  EXPECT_EQ(plant.remote.module<GatewayModule>(0x07).kind(), "gateway");
}

struct BadCase {
  const char* text;
  // The line that the error's prefix and line() must name.
  int line;
  const char* problem;  // a part of the message
};

class SimPlantBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(SimPlantBad, NamesFileLineAndProblem) {
  const BadCase& c = GetParam();
  // Any accepted text fails the test and shows the text. Only a FileError is caught, so any other
  // exception escapes the test as an error.
  try {
    parsePlantText(c.text, "bad.toml");
    FAIL() << "accepted:\n" << c.text;
  } catch (const varn::files::FileError& error) {
    const std::string message = error.what();
    // rfind with position 0 tests whether the message starts with the prefix. An empty problem
    // always matches, so for the two TOML syntax rows only the position is checked.
    EXPECT_EQ(message.rfind("bad.toml:" + std::to_string(c.line) + ": ", 0), 0u) << message;
    EXPECT_NE(message.find(c.problem), std::string::npos) << message;
    EXPECT_EQ(error.file(), "bad.toml");
    EXPECT_EQ(error.line(), static_cast<uint32_t>(c.line));
  }
}

// A missing "kind" or "address" is reported at the [[remote.module]] header line; other problems
// point at the offending key. A duplicate address counts 1 and "01" as the same and names the
// first use. The hart rows carry no [remote] header, so modules may appear without it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimPlantBad,
    ::testing::Values(
        BadCase{"[remote]\nbaud = \n", 2, ""},                // TOML syntax error
        BadCase{"[remote]\nbaud = 9600\n[remote]\n", 3, ""},  // redefined table
        BadCase{"[remtoe]\n", 1, "unknown section \"remtoe\""},
        BadCase{"remote = 5\n", 1, "\"remote\" must be a table"},
        BadCase{"[remote]\nbaudrate = 9600\n", 2, "unknown key \"baudrate\""},
        BadCase{"[remote]\nbaud = 0\n", 2, "\"baud\" = 0 is out of range"},
        BadCase{"[remote]\nchecksum = \"yes\"\n", 2, "\"checksum\" must be true or false"},
        BadCase{"[remote]\nmodule = 3\n", 2, "array of tables"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"relay\"\n", 4,
                "unknown module kind \"relay\""},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = 7\n", 4,
                "\"kind\" must be a string"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\n", 2, "module without \"kind\""},
        BadCase{"[remote]\n[[remote.module]]\nkind = \"th\"\n", 2, "module without \"address\""},
        BadCase{"[remote]\n[[remote.module]]\naddress = 256\nkind = \"th\"\n", 3,
                "\"address\" = 256 is out of range 0 to 255"},
        BadCase{"[remote]\n[[remote.module]]\naddress = -1\nkind = \"th\"\n", 3, "out of range"},
        BadCase{"[remote]\n[[remote.module]]\naddress = \"1G\"\nkind = \"th\"\n", 3,
                "not one or two hexadecimal digits"},
        BadCase{"[remote]\n[[remote.module]]\naddress = \"123\"\nkind = \"th\"\n", 3,
                "not one or two hexadecimal digits"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1.5\nkind = \"th\"\n", 3,
                "\"address\" must be an integer or a hex text"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"th\"\n"
                "[[remote.module]]\naddress = \"01\"\nkind = \"dio\"\n",
                6, "duplicate module address 01 (first used at line 3)"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"ai\"\nchanels = 4\n", 5,
                "unknown key \"chanels\""},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"th\"\nchannels = 4\n", 5,
                "unknown key \"channels\" in module of kind \"th\""},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"ai\"\nchannels = 16\n", 5,
                "\"channels\" = 16 is out of range 1 to 15"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"ai\"\nchannels = 0\n", 5,
                "out of range 1 to 15"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"ao\"\nchannels = 33\n", 5,
                "out of range 1 to 32"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"counter\"\nchannels = 0\n", 5,
                "out of range 1 to 32"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"dio\"\ninputs = 33\n", 5,
                "\"inputs\" = 33 is out of range 0 to 32"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"dio\"\ninputs = 4\n"
                "di = 0x10\n",
                6, "\"di\" has bits past the module's 4 inputs"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"dio\"\noutputs = 2\n"
                "do = 4\n",
                6, "\"do\" has bits past the module's 2 outputs"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"ai\"\nchannels = 2\n"
                "values = [1, 2, 3]\n",
                6, "\"values\" has 3 entries, more than the 2 channels"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"ai\"\n"
                "values = [1, \"x\"]\n",
                5, "\"values entry\" must be a number, not a string"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"ai\"\n"
                "values = [nan]\n",
                5, "must be a finite number"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"ai\"\nlow = 5\n"
                "high = 1\n",
                6, "low limit"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"counter\"\n"
                "counts = [-1]\n",
                5, "out of range 0 to 4294967295"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"gateway\"\n"
                "registers = [256]\n",
                5, "out of range 0 to 255"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"th\"\n"
                "value_format = \"short\"\n",
                5, "unknown value format \"short\" (expected signed or plain)"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"th\"\n"
                "value_format = 2\n",
                5, "\"value_format\" must be a string, not an integer"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"th\"\n"
                "fault = { kind = \"slow\" }\n",
                5, "unknown fault kind \"slow\""},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"th\"\n"
                "fault = { kind = \"late\" }\n",
                5, "a \"late\" fault needs \"delay_ms\""},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"th\"\n"
                "fault = { kind = \"noise\", delay_ms = 5 }\n",
                5, "\"delay_ms\" applies to \"late\" and \"drip\" faults only"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"th\"\n"
                "fault = { kind = \"reject\", delay_ms = 5 }\n",
                5, "\"delay_ms\" applies to \"late\" and \"drip\" faults only"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"th\"\n"
                "fault = { kind = \"drip\", delay_ms = 0 }\n",
                5, "\"delay_ms\" = 0 is out of range 1 to 10000"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"th\"\n"
                "fault = { kind = \"late\", delay_ms = 600001 }\n",
                5, "\"delay_ms\" = 600001 is out of range 0 to 600000"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"th\"\n"
                "fault = { kind = \"noise\", times = 5 }\n",
                5, "unknown key \"times\" in \"fault\""},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"th\"\n"
                "fault = { kind = \"noise\", count = -2 }\n",
                5, "\"count\" = -2 is out of range"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"th\"\n"
                "fault = \"noise\"\n",
                5, "\"fault\" must be a table"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"th\"\n"
                "[remote.module.fault]\nkind = \"garbage\"\ncount = 0.5\n",
                7, "\"count\" must be an integer, not a float"},
        // Input behaviours and wires.
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"ai\"\n"
                "values = [{ kind = \"saw\" }]\n",
                5,
                "unknown behaviour \"saw\" for an analog input (expected sine, ramp, step, noise "
                "or drift)"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"ai\"\n"
                "values = [{ amplitude = 1 }]\n",
                5, "behaviour without \"kind\""},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"ai\"\n"
                "values = [{ kind = \"sine\", period_ms = 100 }]\n",
                5, "behaviour \"sine\" needs \"amplitude\""},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"ai\"\n"
                "values = [{ kind = \"sine\", amplitude = 1, period_ms = 0 }]\n",
                5, "\"period_ms\" = 0 is out of range 0.001 to 86400000"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"ai\"\n"
                "values = [{ kind = \"sine\", amplitude = 1, period_ms = 10, phase = 360 }]\n",
                5, "\"phase\" must be 0 to below 360 degrees"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"ai\"\n"
                "values = [{ kind = \"ramp\", from = 0, to = 1, period_ms = 10, step_ms = 1 }]\n",
                5, "unknown key \"step_ms\" in behaviour \"ramp\""},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"ai\"\n"
                "values = [{ kind = \"noise\", amplitude = -1 }]\n",
                5, "\"amplitude\" must not be negative"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"ai\"\n"
                "values = [{ kind = \"sine\", offset = 3e38, amplitude = 1e38, period_ms = 10 }]\n",
                5, "leaves the single-precision range"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"dio\"\ninputs = 4\n"
                "di = [{ kind = \"square\", period_ms = 10, duty = 100 }]\n",
                6, "\"duty\" must be above 0 and below 100"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"dio\"\ninputs = 4\n"
                "di = [{ kind = \"pattern\", bits = \"0120\", step_ms = 10 }]\n",
                6, "\"bits\" must be 1 to 256 characters 0 or 1"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"dio\"\ninputs = 4\n"
                "di = [0, 1, 0, 1, 1]\n",
                6, "\"di\" has 5 entries, more than the 4 inputs"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"dio\"\ninputs = 4\n"
                "di = [{ kind = \"sine\", amplitude = 1, period_ms = 10 }]\n",
                6, "unknown behaviour \"sine\" for a digital input (expected square or pattern)"},
        BadCase{"[remote]\n[[remote.module]]\naddress = 1\nkind = \"counter\"\n"
                "counts = [{ kind = \"rate\", hertz = 0 }]\n",
                5, "\"hertz\" must be above 0"},
        BadCase{"[[remote.module]]\naddress = 8\nkind = \"hart\"\n"
                "values = [{ kind = \"ramp\", from = 4, to = 20, period_ms = 10 }]\n"
                "devices = [{ channel = 0, loop_current = { kind = \"step\", from = 4, to = 8, "
                "at_ms = 1 } }]\n",
                5, "channel 0 has a behaviour in \"values\" already"},
        BadCase{"[[remote.module]]\naddress = 8\nkind = \"hart\"\n"
                "devices = [{ channel = 0, range = [0] }]\n",
                4, "\"range\" needs two numbers"},
        BadCase{"[[remote.module]]\naddress = 1\nkind = \"dio\"\n"
                "[[remote.module]]\naddress = 2\nkind = \"ai\"\n"
                "[[remote.wire]]\nfrom = 1\noutput = 0\nto = 2\ninput = 0\n",
                7,
                "wire: a digital output drives a digital input, and module 02 is of kind \"ai\""},
        BadCase{"[[remote.module]]\naddress = 1\nkind = \"dio\"\n"
                "[[remote.wire]]\nfrom = 1\noutput = 0\nto = 1\n",
                4, "wire without \"input\""},
        BadCase{"[[remote.module]]\naddress = 1\nkind = \"dio\"\n"
                "[[remote.wire]]\nfrom = 1\noutput = 0\nto = 1\ninput = 0\nvia = 2\n",
                9, "unknown key \"via\" in [[remote.wire]]"}));

struct FaultCase {
  const char* name;
  const char* text;  // the fault table
  // A Fault built without a count carries the same count the loader gives an omitted one, which
  // BuildsTheRemoteLine shows is -1; an omitted delay compares as 0.
  Fault expected;
};

class SimPlantFault : public ::testing::TestWithParam<FaultCase> {};

// The same fault on a remote module and on a serial slot module's own line.
TEST_P(SimPlantFault, ReachesTheModulesLine) {
  const FaultCase& c = GetParam();
  // The same fault line is appended to a remote dio at address 7 and to a hart module in
  // controller slot 2.
  const std::string fault = std::string("fault = ") + c.text + "\n";
  const Plant plant = parsePlantText("[[remote.module]]\naddress = 7\nkind = \"dio\"\n" + fault +
                                         "[[controller.slot]]\nslot = 2\nkind = \"hart\"\n" + fault,
                                     "faults.toml");
  auto& slot = plant.controller->moduleAs<PointSlotModule>(2);
  // On the slot, the fault sits on its own line at PointSlotModule::kAddress, not at the slot
  // number.
  for (const Fault& loaded :
       {plant.remote.fault(7), slot.line().fault(PointSlotModule::kAddress)}) {
    EXPECT_EQ(loaded.kind, c.expected.kind);
    EXPECT_EQ(loaded.delayMs, c.expected.delayMs);
    EXPECT_EQ(loaded.count, c.expected.count);
  }
}

std::string faultCaseName(const ::testing::TestParamInfo<FaultCase>& row) {
  return row.param.name;
}

// DripByDefault expects kDefaultDripGapMs, and Noise expects the zero delay and default count of a
// bare Fault.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SimPlantFault,
    ::testing::Values(
        FaultCase{"LateByALittle", "{ kind = \"late\", delay_ms = 20 }", {Fault::Kind::Late, 20}},
        FaultCase{"LateByALot",
                  "{ kind = \"late\", delay_ms = 600000, count = 1 }",
                  {Fault::Kind::Late, 600'000, 1}},
        FaultCase{"Reject", "{ kind = \"reject\", count = 2 }", {Fault::Kind::Reject, 0, 2}},
        FaultCase{"DripWithItsGap", "{ kind = \"drip\", delay_ms = 15 }", {Fault::Kind::Drip, 15}},
        FaultCase{
            "DripByDefault", "{ kind = \"drip\" }", {Fault::Kind::Drip, Fault::kDefaultDripGapMs}},
        FaultCase{"Noise", "{ kind = \"noise\" }", {Fault::Kind::Noise}}),
    faultCaseName);

TEST(SimPlant, FileErrorsNameTheFile) {
  try {
    loadPlantFile("/nonexistent/plant.toml");
    FAIL();
  } catch (const varn::files::FileError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("/nonexistent/plant.toml: cannot open", 0), 0u)
        << error.what();
    EXPECT_EQ(error.line(), 0u);
  }
  // Writes a real file to show that loadPlantFile counts lines the same way as parsePlantText.
  const std::string path = ::testing::TempDir() + "sim_plant_bad.toml";
  {
    // The inner scope closes the stream, so the text is flushed before it is loaded.
    std::ofstream out(path);
    out << "[remote]\n\n[[remote.module]]\naddress = 1\nkind = \"dio\"\ninputs = 40\n";
  }
  try {
    loadPlantFile(path);
    FAIL();
  } catch (const varn::files::FileError& error) {
    EXPECT_EQ(std::string(error.what()), path + ":6: \"inputs\" = 40 is out of range 0 to 32");
  }
  // Removes the temporary file so it does not stay in the temp directory after the test.
  std::remove(path.c_str());
}

}  // namespace
}  // namespace varn::sim
