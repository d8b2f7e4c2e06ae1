// The host file: what it reads, and the file:line message for each mistake.
#include <gtest/gtest.h>
#include <host_driver.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "varn/host/host_file.h"
#include "varn/host/simulation.h"
#include "varn/host/tag_catalog.h"
#include "varn/sim/plant/plant.h"

namespace varn::host {
namespace {

constexpr const char* kMinimal = R"(driver = "x86"
[[group]]
header = "DI"
tags = ["01:-1:8:0:0"]
)";

// Reads a file that uses every key once and checks each setting, each tag form of a group, and the
// defaults a write takes when keys are left out.
TEST(HostFile, ReadsEveryPart) {
  // Only the file name is given, with no directory. A driver value of "ce" names a build rather
  // than a library, so the driver path stays empty.
  const HostFile file = parseHostText(R"(driver = "ce"
[settings]
port_index = 4
baud = 19200
data_bits = 7
stop_bits = 2
parity = "odd"
checksum = true
port_prefix = "TTY"
timeout_ms = 350

[[group]]
header = "DI"
station = "3"
tags = [
  { name = "door", address = "01:-1:8:0:2" },
  {},
  "",
  "02:-1:8:0:0",
]

[[write]]
header = "AO"
address = "03:-1:0:4:1"
value = 4.5
when = "cycle"

[[write]]
name = "lamp"
header = "DO"
address = "01:-1:0:8:3"
value = true
)",
                                      "h.toml");
  EXPECT_EQ(file.build, Build::Ce);
  EXPECT_TRUE(file.driverPath.empty());
  EXPECT_EQ(file.settings.portIndex, 4);
  EXPECT_EQ(file.settings.baudRate, 19200);
  EXPECT_EQ(file.settings.dataBits, 7);
  EXPECT_EQ(file.settings.stopBitCode, 2);
  // The name "odd" becomes the driver's parity code. The table in the next test maps each parity
  // name to its number.
  EXPECT_EQ(file.settings.parityCode, UDRV_PARITY_ODD);
  EXPECT_TRUE(file.settings.checksum);
  EXPECT_EQ(file.settings.portPrefix, "TTY");
  EXPECT_EQ(file.settings.timeoutMs, 350);

  ASSERT_EQ(file.groups.size(), 1u);
  const GroupConfig& group = file.groups[0];
  EXPECT_EQ(group.header, "DI");
  EXPECT_EQ(group.station, "3");
  EXPECT_EQ(group.line, 12u);
  // Four entries come back for the four array elements. The empty table and the empty string are
  // kept, because both continue the run rather than being dropped.
  ASSERT_EQ(group.tags.size(), 4u);
  // Continuations are named after the run's first tag.
  const std::vector<std::pair<std::string, std::string>> tags{
      {"door", "01:-1:8:0:2"}, {"door +1", ""}, {"door +2", ""}, {"DI 02:-1:8:0:0", "02:-1:8:0:0"}};
  // A continuation has an empty address and the name "door +N", with N counting from the run's
  // first tag. A bare string is named by the header, a space and the address.
  for (size_t i = 0; i < tags.size(); ++i) {
    EXPECT_EQ(group.tags[i].name, tags[i].first) << i;
    EXPECT_EQ(group.tags[i].address, tags[i].second) << i;
  }

  // The first write has no name, so it is named like a bare tag, header then address. Its "cycle"
  // becomes EveryCycle.
  ASSERT_EQ(file.writes.size(), 2u);
  EXPECT_EQ(file.writes[0].name, "AO 03:-1:0:4:1");
  EXPECT_EQ(file.writes[0].value, Value::ofReal(4.5));
  EXPECT_EQ(file.writes[0].when, WriteWhen::EveryCycle);
  EXPECT_EQ(file.writes[1].name, "lamp");
  // The boolean true is stored as integer 1, and a write without "when" defaults to Start.
  EXPECT_EQ(file.writes[1].value, Value::ofInteger(1));
  EXPECT_EQ(file.writes[1].when, WriteWhen::Start);
}

// An absent [settings] leaves the defaults, with parity none and the checksum off. Every parity
// name maps to its driver code.
TEST(HostFile, DefaultsAndParityCodes) {
  const HostFile file = parseHostText(kMinimal, "h.toml");
  const Settings defaults;
  // A default-constructed Settings supplies the expected defaults, so the test does not fix their
  // values.
  EXPECT_EQ(file.settings.portIndex, defaults.portIndex);
  EXPECT_EQ(file.settings.parityCode, UDRV_PARITY_NONE);
  EXPECT_FALSE(file.settings.checksum);

  // Each name is given as a quoted TOML string. The bare integer 3 is taken as a code directly and
  // must match what "space" maps to.
  const std::map<std::string, int32_t> parities{{"\"even\"", 0},  {"\"odd\"", 1},  {"\"none\"", 2},
                                                {"\"space\"", 3}, {"\"mark\"", 4}, {"3", 3}};
  for (const auto& [text, code] : parities) {
    // The [settings] table is appended after the group, so it may follow [[group]] in the file.
    const HostFile withParity =
        parseHostText(std::string(kMinimal) + "[settings]\nparity = " + text + "\n", "h.toml");
    EXPECT_EQ(withParity.settings.parityCode, code) << text;
  }
}

// When driver holds a library path, the build key must say which build it is. A relative path is
// joined to the directory passed as the third argument: "lib/libvarn_ce.so" under "/etc/plant"
// gives "/etc/plant/lib/libvarn_ce.so".
TEST(HostFile, LibraryPathIsTakenFromTheFilesDirectory) {
  const HostFile file = parseHostText(
      "driver = \"lib/libvarn_ce.so\"\nbuild = \"ce\"\n[[group]]\nheader = \"DI\"\ntags = "
      "[\"1\"]\n",
      "h.toml", "/etc/plant");
  EXPECT_EQ(file.build, Build::Ce);
  EXPECT_EQ(file.driverPath, "/etc/plant/lib/libvarn_ce.so");
}

struct BadFile {
  const char* what;
  std::string text;
  uint32_t line;
  const char* problem;  // part of the message
};

TEST(HostFile, MistakesNameTheLine) {
  const std::string group = "[[group]]\nheader = \"DI\"\ntags = [\"01:-1:8:0:0\"]\n";
  const std::vector<BadFile> cases{
      {"syntax", "driver = \"x86\n", 1, ""},
      {"no driver", group, 0, "missing key \"driver\""},
      {"unknown top key", "driver = \"x86\"\nmode = 1\n" + group, 2, "unknown key \"mode\""},
      {"unknown build", "driver = \"x86\"\nbuild = \"arm\"\n" + group, 2, "\"build\" must be"},
      {"path without build", "driver = \"my.so\"\n" + group, 1, "say which build"},
      {"build contradicts", "driver = \"ce\"\nbuild = \"x86\"\n" + group, 1, "contradicts"},
      {"unknown setting", "driver = \"x86\"\n[settings]\nbaudrate = 9600\n" + group, 3,
       "unknown key \"baudrate\" in [settings]"},
      {"baud type", "driver = \"x86\"\n[settings]\nbaud = \"fast\"\n" + group, 3,
       "\"baud\" must be an integer"},
      {"baud not a rate", "driver = \"x86\"\n[settings]\nbaud = 12345\n" + group, 3,
       "baud = 12345 is not a rate serial ports support (the nearest are 9600 and 19200)"},
      {"baud below the rates", "driver = \"x86\"\n[settings]\nbaud = 10\n" + group, 3,
       "(the lowest is 50)"},
      {"baud above the rates", "driver = \"x86\"\n[settings]\nbaud = 5000000\n" + group, 3,
       "(the highest is 4000000)"},
      {"baud zero", "driver = \"x86\"\n[settings]\nbaud = 0\n" + group, 3, "out of range"},
      {"data bits range", "driver = \"x86\"\n[settings]\ndata_bits = 9\n" + group, 3,
       "out of range (5 to 8)"},
      {"stop bits range", "driver = \"x86\"\n[settings]\nstop_bits = 3\n" + group, 3,
       "out of range (1 to 2)"},
      {"parity name", "driver = \"x86\"\n[settings]\nparity = \"evn\"\n" + group, 3,
       "unknown parity \"evn\""},
      {"parity code", "driver = \"x86\"\n[settings]\nparity = 7\n" + group, 3, "out of range"},
      {"checksum type", "driver = \"x86\"\n[settings]\nchecksum = \"1\"\n" + group, 3,
       "must be a boolean"},
      {"long prefix", "driver = \"ce\"\n[settings]\nport_prefix = \"SERIAL\"\n" + group, 3,
       "longer than the 4 characters"},
      {"prefix digits", "driver = \"ce\"\n[settings]\nport_prefix = \"T1\"\n" + group, 3,
       "letters only"},
      {"timeout zero", "driver = \"x86\"\n[settings]\ntimeout_ms = 0\n" + group, 3, "out of range"},
      {"nothing to do", "driver = \"x86\"\n", 0, "nothing to do"},
      {"group not array", "driver = \"x86\"\ngroup = 3\n", 2, "array of tables"},
      {"group without header", "driver = \"x86\"\n[[group]]\ntags = [\"1\"]\n", 2,
       "without \"header\""},
      {"group without tags", "driver = \"x86\"\n[[group]]\nheader = \"DI\"\n", 2,
       "without \"tags\""},
      {"empty tags", "driver = \"x86\"\n[[group]]\nheader = \"DI\"\ntags = []\n", 4, "no tags"},
      {"tag typo",
       "driver = \"x86\"\n[[group]]\nheader = \"DI\"\ntags = [\n  { adress = \"1\" },\n]\n", 5,
       "unknown key \"adress\" in a tag"},
      {"tag number", "driver = \"x86\"\n[[group]]\nheader = \"DI\"\ntags = [\n  1,\n]\n", 5,
       "address string or a table"},
      {"write without value",
       "driver = \"x86\"\n[[write]]\nheader = \"DO\"\naddress = \"01:-1:0:8:3\"\n", 2,
       "without \"value\""},
      {"write value array",
       "driver = \"x86\"\n[[write]]\nheader = \"DO\"\naddress = \"1\"\nvalue = [1]\n", 5,
       "\"value\" must be"},
      {"write value too big",
       "driver = \"x86\"\n[[write]]\nheader = \"DO\"\naddress = \"1\"\nvalue = 4294967296\n", 5,
       "out of range"},
      {"write when",
       "driver = \"x86\"\n[[write]]\nheader = \"DO\"\naddress = \"1\"\nvalue = 1\nwhen = "
       "\"always\"\n",
       6, "unknown \"when\""},
  };
  // A case that parses without throwing is recorded as a failure and the loop goes on, so one
  // accepted file does not hide the others.
  for (const auto& bad : cases) {
    try {
      parseHostText(bad.text, "bad.toml");
      ADD_FAILURE() << bad.what << ": accepted";
    } catch (const varn::files::FileError& error) {
      // The file name in the error comes from the second argument, not from the text.
      EXPECT_EQ(error.file(), "bad.toml") << bad.what;
      EXPECT_EQ(error.line(), bad.line) << bad.what << ": " << error.what();
      EXPECT_NE(error.problem().find(bad.problem), std::string::npos)
          << bad.what << ": " << error.what();
      const std::string prefix =
          bad.line > 0 ? "bad.toml:" + std::to_string(bad.line) + ": " : "bad.toml: ";
      EXPECT_EQ(std::string(error.what()).rfind(prefix, 0), 0u) << error.what();
    }
  }
}

TEST(HostFile, AFileThatCannotBeReadSaysWhy) {
  const std::pair<std::string, std::string> cases[] = {
      {"/nonexistent/host.toml", "cannot open: No such file or directory"},
      {"/", "cannot open: Is a directory"},  // would read as an empty file
  };
  for (const auto& [path, problem] : cases) {
    try {
      loadHostFile(path);
      ADD_FAILURE() << path << " accepted";
    } catch (const varn::files::FileError& error) {
      EXPECT_EQ(error.line(), 0u);
      EXPECT_EQ(error.problem(), problem) << error.what();
    }
  }
}

// Answers UDrvGetType from a table, for the checks against the build.
class TypeOnlyDriver final : public Driver {
 public:
  explicit TypeOnlyDriver(Build build) : build_(build) {}
  Build build() const override { return build_; }
  const std::string& path() const override { return path_; }
  OpenResult open(const Settings&) override { return {}; }
  int32_t close() override { return 0; }
  // Header types come from a fixed table: "AO" is real, "SendCmd" is text and every other header
  // is integer. So "DO" takes integers, and the write value 4 for "AO" becomes 4.0.
  int32_t getType(std::string_view header) override {
    if (header == "AO") return UDRV_TYPE_REAL;
    if (header == "SendCmd") return UDRV_TYPE_TEXT;
    return UDRV_TYPE_INTEGER;
  }
  // Like the x86 build: a header it does not know becomes "AI".
  std::string validHeader(std::string_view header) override {
    // Only the first two characters are compared, so "XY", "XY:1" and "XYZounter" all become "AI".
    // The host-file check reports that rewrite as an error.
    return header.substr(0, 2) == "XY" ? "AI" : std::string(header);
  }
  // Returns 0 for every address, so any address warning in these tests comes from the host-file
  // check, not from the driver.
  int32_t validAddress(std::string_view, std::string_view) override { return 0; }
  // Group reads and writes return default results; the checks here only ask for types, headers and
  // addresses.
  GroupResult readGroup(std::string_view, std::string_view,
                        const std::vector<std::string>&) override {
    return {};
  }
  CallResult writeItem(std::string_view, std::string_view, std::string_view,
                       const Value&) override {
    return {};
  }

 private:
  Build build_;
  // path() returns a reference, so the name it reports has to live in a member.
  std::string path_ = "table";
};

// Builds a TOML array of count tags: the address "1", then count - 1 empty strings that continue
// its run. tagList(3) gives ["1", "", ""], and a count of 0 still gives one tag.
std::string tagList(size_t count) {
  std::string text = "[\"1\"";
  for (size_t i = 1; i < count; ++i) text += ", \"\"";
  return text + "]";
}

// checkHostFile takes the file by non-const reference and fits each write value to the type the
// driver reports for its header. The integer 4 for "AO", a real header in the table driver,
// becomes the real 4.0.
TEST(HostFile, WriteValuesAreFittedToTheHeadersType) {
  HostFile file = parseHostText(R"(driver = "x86"
[[write]]
header = "AO"
address = "03:-1:0:4:1"
value = 4
)",
                                "h.toml");
  TypeOnlyDriver driver(Build::X86);
  checkHostFile(file, driver, true);
  EXPECT_EQ(file.writes[0].value, Value::ofReal(4.0));
}

struct BuildCheck {
  const char* what;
  Build build;
  std::string text;  // after the driver line
  uint32_t line;
  const char* problem;
};

// Limits and header names depend on the build. The x86 build rejects port_prefix, port indexes
// outside 0 to 254, and time-outs over 32767. The CE build rejects headers over 19 characters and
// text groups over 10 tags. Both builds reject addresses over 49 characters and groups over 100
// tags. Group problems name the [[group]] line; address and value problems name the tag or value
// line. For an unknown CE header, the message suggests a near name, keeping a ":4" suffix and
// fixing case.
TEST(HostFile, ChecksAgainstTheBuild) {
  // These are 50 and 20 characters, one past the longest address and CE header the checks allow.
  const std::string longAddress(50, '1');
  const std::string longHeaderCe(20, 'H');
  const std::string group = "[[group]]\nheader = \"DI\"\ntags = [\"1\"]\n";
  const std::vector<BuildCheck> cases{
      {"x86 prefix", Build::X86, "[settings]\nport_prefix = \"TTY\"\n" + group, 3, "CE build"},
      {"x86 port index", Build::X86, "[settings]\nport_index = -1\n" + group, 3, "0 to 254"},
      {"x86 timeout", Build::X86, "[settings]\ntimeout_ms = 40000\n" + group, 3, "at most 32767"},
      {"CE header", Build::Ce, "[[group]]\nheader = \"" + longHeaderCe + "\"\ntags = [\"1\"]\n", 2,
       "at most 19"},
      {"address", Build::X86,
       "[[group]]\nheader = \"DI\"\ntags = [\n  \"" + longAddress + "\",\n]\n", 5, "at most 49"},
      {"group size", Build::X86, "[[group]]\nheader = \"DI\"\ntags = " + tagList(101) + "\n", 2,
       "at most 100"},
      {"CE text group", Build::Ce, "[[group]]\nheader = \"SendCmd\"\ntags = " + tagList(11) + "\n",
       2, "at most 10 texts"},
      {"unknown header", Build::X86, "[[group]]\nheader = \"XY:1\"\ntags = [\"1\"]\n", 2,
       "UDrvValidHeader makes it \"AI\""},
      {"unknown write header", Build::X86,
       "[[write]]\nheader = \"XY\"\naddress = \"1\"\nvalue = 1\n", 2,
       "not one the x86 driver knows"},
      // The CE driver accepts every header: one it knows nothing of would
      // show status 0 and no value every cycle.
      {"CE unknown header", Build::Ce, "[[group]]\nheader = \"NOPE\"\ntags = [\"01\"]\n", 2,
       "header \"NOPE\" is not one the ce driver knows: it accepts the header and serves none "
       "of its tags"},
      {"CE typo", Build::Ce, "[[group]]\nheader = \"DJ\"\ntags = [\"01:-1:8:0:0\"]\n", 2,
       "not one the ce driver knows: it accepts the header and serves none of its tags (did you "
       "mean \"DI\"?)"},
      {"CE typo with a suffix", Build::Ce,
       "[[write]]\nheader = \"A0:4\"\naddress = \"-1:2:0:0:1\"\nvalue = 1.5\n", 2,
       "(did you mean \"AO:4\"?)"},
      {"case of a keyword", Build::Ce,
       "[[write]]\nheader = \"counter\"\naddress = \"04:-1:0:0:0\"\nvalue = 1\n", 2,
       "(did you mean \"Counter\"?)"},
      {"x86 typo", Build::X86, "[[group]]\nheader = \"XYZounter\"\ntags = [\"1\"]\n", 2,
       "UDrvValidHeader makes it \"AI\")"},
      {"first tag empty", Build::X86, "[[group]]\nheader = \"DI\"\ntags = [\n  \"\",\n]\n", 5,
       "needs an address"},
      {"real to integer", Build::X86, "[[write]]\nheader = \"DO\"\naddress = \"1\"\nvalue = 1.5\n",
       5, "takes an integer, not a real"},
      {"text to real", Build::X86, "[[write]]\nheader = \"AO\"\naddress = \"1\"\nvalue = \"4\"\n",
       5, "takes a real, not a text"},
      {"long text", Build::Ce,
       "[[write]]\nheader = \"SendCmd\"\naddress = \"1\"\nvalue = \"" + std::string(84, 'x') +
           "\"\n",
       5, "at most 83"},
  };
  for (const auto& check : cases) {
    const std::string driverLine =
        std::string("driver = \"") + (check.build == Build::Ce ? "ce" : "x86") + "\"\n";
    // Parsing stays outside the try, because every case must parse and only checkHostFile may
    // throw. A parse error escapes the try and fails the test.
    HostFile file = parseHostText(driverLine + check.text, "b.toml");
    TypeOnlyDriver driver(check.build);
    try {
      checkHostFile(file, driver, true);
      ADD_FAILURE() << check.what << ": accepted";
    } catch (const varn::files::FileError& error) {
      EXPECT_EQ(error.line(), check.line) << check.what << ": " << error.what();
      EXPECT_EQ(std::string(error.what()).rfind("b.toml:" + std::to_string(check.line) + ": ", 0),
                0u)
          << error.what();
      EXPECT_NE(error.problem().find(check.problem), std::string::npos)
          << check.what << ": " << error.what();
    }
  }
}

// Each size sits exactly at a limit from ChecksAgainstTheBuild. 17 'H' plus "TH" is a 19-character
// header, and tagList(100) is a 100-tag group. The file also has a 49-character address and an
// 83-character text.
TEST(HostFile, LimitsFitExactly) {
  // The largest group, address and CE text that the driver holds are accepted.
  HostFile file = parseHostText(
      "driver = \"ce\"\n[[group]]\nheader = \"" + std::string(17, 'H') + "TH" +
          "\"\ntags = " + tagList(100) + "\n[[group]]\nheader = \"DI\"\n" + "tags = [\"" +
          std::string(49, '1') + "\"]\n[[write]]\nheader = \"SendCmd\"\naddress = \"1\"\n" +
          "value = \"" + std::string(83, 'x') + "\"\n",
      "ok.toml");
  // A CE driver is used, so the 19-character header and 83-character text limits apply.
  TypeOnlyDriver driver(Build::Ce);
  EXPECT_NO_THROW(checkHostFile(file, driver, true));
}

}  // namespace
}  // namespace varn::host

namespace varn::host {
namespace {

// One address and the exact list of problems addressProblems must return for it, in order; an
// empty list means no problem. forWrite selects the write grammar, which reads five fields.
struct AddressCase {
  const char* name;
  Build build;
  std::string header;
  std::string address;
  bool forWrite;
  std::vector<std::string> problems;
};

class AddressGrammar : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressGrammar, SaysWhatTheDriverWouldRead) {
  const AddressCase& c = GetParam();
  // The vectors are compared whole, so the wording, count and order of the problems all matter.
  EXPECT_EQ(addressProblems(c.build, c.header, c.address, c.forWrite), c.problems);
}

// Field 1 is read as hex and field 2 as decimal. A field that is not a clean number is reported
// with the value the driver takes from it: "zz" gives 0, "1x" gives 1 from its leading digit, and
// "0x01" gives 0 because the prefix is not accepted. Signs and empty fields pass. A write reads
// five fields, so a sixth is reported. In HART headers, field 6 is a request of '_'-separated hex
// tokens, each checked. Field 6 of "AI", a SendCmd command and an SMINT address raise nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressGrammar,
    ::testing::Values(
        AddressCase{"Good", Build::Ce, "DI", "1A:-1:8:0:0", false, {}},
        AddressCase{"SignsAndEmptyFields", Build::X86, "AI", "+02::-1:4:0:0", false, {}},
        AddressCase{"Letters",
                    Build::Ce,
                    "DI",
                    "zz:qq",
                    false,
                    {"field 1 \"zz\" is not a hex number; the driver reads it as 0",
                     "field 2 \"qq\" is not a decimal number; the driver reads it as 0"}},
        AddressCase{"TrailingJunk",
                    Build::X86,
                    "Counter:4",
                    "04:-1:0:0:1x",
                    false,
                    {"field 5 \"1x\" is not a decimal number; the driver reads it as 1"}},
        AddressCase{"HexPrefix",
                    Build::Ce,
                    "DO",
                    "0x01:-1:0:8:4",
                    true,
                    {"field 1 \"0x01\" is not a hex number; the driver reads it as 0"}},
        AddressCase{"TooManyFieldsForAWrite",
                    Build::Ce,
                    "AO",
                    "03:-1:0:4:1:9",
                    true,
                    {"fields past the 5th are not read (field 6 \"9\")"}},
        AddressCase{"HartRequest",
                    Build::X86,
                    "HTCmdStr",
                    "08:-1:0:0:1:05_82_A6060B0C0D__00_00",
                    false,
                    {}},
        AddressCase{"HartRequestToken",
                    Build::Ce,
                    "HTCmdData",
                    "08:-1:0:0:1:05_0x82_A6:2",
                    false,
                    {"HART request token \"0x82\" is not a hex number; the driver reads it as 0"}},
        AddressCase{
            "FieldSixOfAnotherFamily", Build::Ce, "AI", "02:-1:4:0:0:any text:1", false, {}},
        AddressCase{"ACommandIsNotFields", Build::X86, "SendCmd", "$01M", false, {}},
        AddressCase{"ReadBackIsNotRead", Build::Ce, "SMINT", "anything", false, {}}),
    [](const auto& row) { return std::string(row.param.name); });

// A file that parses and passes checkHostFile, with the warnings it must return as pairs of line
// and message fragment, in order. hasSlots is passed to checkHostFile and says whether the line's
// plant has a controller with slots.
struct ServiceCase {
  const char* name;
  Build build;
  std::string text;  // after the driver line
  std::vector<std::pair<uint32_t, std::string>> warnings;
  bool hasSlots = true;  // the line's controller
};

class HostFileWarnings : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(HostFileWarnings, NameTheLine) {
  const ServiceCase& c = GetParam();
  const std::string driverLine =
      std::string("driver = \"") + (c.build == Build::Ce ? "ce" : "x86") + "\"\n";
  HostFile file = parseHostText(driverLine + c.text, "w.toml");
  TypeOnlyDriver driver(c.build);
  // Warnings are returned, not thrown. Each pairs a line with a problem and prints as
  // "w.toml:<line>: warning: <problem>".
  const auto warnings = checkHostFile(file, driver, c.hasSlots);
  // On a count mismatch, the first warning, if there is one, is printed to show what the check
  // found.
  ASSERT_EQ(warnings.size(), c.warnings.size()) << (warnings.empty() ? "" : warnings[0].text());
  for (size_t i = 0; i < warnings.size(); ++i) {
    EXPECT_EQ(warnings[i].line, c.warnings[i].first) << warnings[i].text();
    EXPECT_NE(warnings[i].problem.find(c.warnings[i].second), std::string::npos)
        << warnings[i].text();
    EXPECT_EQ(warnings[i].text().rfind(
                  "w.toml:" + std::to_string(c.warnings[i].first) + ": warning: ", 0),
              0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostFileWarnings,
    ::testing::Values(
        ServiceCase{"Served",
                    Build::Ce,
                    "[[group]]\nheader = \"TH\"\ntags = [\"06:0\"]\n[[write]]\nheader = "
                    "\"DO\"\naddress = \"01:-1:0:8:1\"\nvalue = 1\n",
                    {}},
        ServiceCase{"NoDeliveryInCe",
                    Build::Ce,
                    "[[group]]\nheader = \"ZBDO\"\ntags = [\"0:0:0:4:1\"]\n",
                    {{2, "the ce build delivers no value for header \"ZBDO\""}}},
        ServiceCase{"ReadBackOnX86",
                    Build::X86,
                    "[[group]]\nheader = \"SMFLOAT\"\ntags = [\"0\"]\n",
                    {{2, "its groups fail with status 33"}}},
        ServiceCase{"ReadOfAWriteOnlyHeader",
                    Build::Ce,
                    "[[group]]\nheader = \"Encoder\"\ntags = [\"01:1\"]\n",
                    {{2, "the ce build reads nothing for header \"Encoder\""}}},
        ServiceCase{"CeOnlyOnX86",
                    Build::X86,
                    "[[write]]\nheader = \"KPLED\"\naddress = \"0\"\nvalue = 1\n",
                    {{2, "the x86 build writes nothing for header \"KPLED\""}}},
        ServiceCase{"WriteToAnInput",
                    Build::Ce,
                    "[[write]]\nheader = \"AI\"\naddress = \"02:-1:4:0:0\"\nvalue = 1\n",
                    {{2, "the ce build writes nothing for header \"AI\""}}},
        ServiceCase{
            "AddressAndHeaderEachWarned",
            Build::Ce,
            "[[group]]\nheader = \"Encoder\"\ntags = [\n  \"q:1\",\n]\n",
            {{5, "address \"q:1\": field 1 \"q\""}, {2, "reads nothing for header \"Encoder\""}}},
        // "TH" is served on the on-board branch alone (field 2 is the
        // measurement, never negative): a line without slots never serves it.
        ServiceCase{"ThWithoutController",
                    Build::Ce,
                    "[[group]]\nheader = \"TH\"\ntags = [\n  \"06:0\",\n  \"06:2\",\n]\n",
                    {{5,
                      "address \"06:0\": header \"TH\" is served only in a controller's slots "
                      "(the on-board branch), and this line has no controller with slots (no "
                      "[controller] in its plant): the tag gets no value"},
                     {6, "address \"06:2\": header \"TH\" is served only in a controller's slots"}},
                    false},
        ServiceCase{"RawCommandWithoutController",
                    Build::X86,
                    "[[write]]\nheader = \"SendCmd\"\naddress = \"#010A\"\nvalue = \"x\"\n",
                    {{2,
                      "header \"SendCmd\" is served only in a controller's slots (the on-board "
                      "branch), and this line has no controller with slots (no [controller] in "
                      "its plant): the write does nothing"}},
                    false},
        // A run's continuations take the starting tag's route: one warning
        // per run, at the tags that start one.
        ServiceCase{"SlotWithoutSlots",
                    Build::X86,
                    "[[group]]\nheader = \"DI\"\ntags = [\n  \"0:6:16:16:0\",\n  \"\",\n  "
                    "\"0:6:16:16:15\",\n]\n",
                    {{5,
                      "address \"0:6:16:16:0\": field 2 = 6 names a slot, but this line has no "
                      "controller with slots (no [controller] in its plant): the driver reads "
                      "from remote module 00 instead"},
                     {7, "address \"0:6:16:16:15\": field 2 = 6 names a slot"}},
                    false},
        ServiceCase{"SlotWriteWithoutSlots",
                    Build::Ce,
                    "[[write]]\nheader = \"DO\"\naddress = \"11:2:0:8:4\"\nvalue = 1\n",
                    {{2,
                      "field 2 = 2 names a slot, but this line has no controller with slots (no "
                      "[controller] in its plant): the driver writes to remote module 11 instead"}},
                    false},
        ServiceCase{"SlotsServeSlotTags",
                    Build::X86,
                    "[[group]]\nheader = \"DI\"\ntags = [\"0:6:16:16:0\"]\n[[group]]\nheader = "
                    "\"TH\"\ntags = [\"06:1\"]\n",
                    {}},
        ServiceCase{"RemoteTagsNeedNoSlots",
                    Build::Ce,
                    "[[group]]\nheader = \"DI\"\ntags = [\"01:-1:8:0:0\"]\n[[write]]\nheader = "
                    "\"KPBUZZER\"\naddress = \"2\"\nvalue = 100\n",
                    {},
                    false},
        ServiceCase{"ModuleAddressPastFF",
                    Build::X86,
                    "[[group]]\nheader = \"DI\"\ntags = [\"1FF:-1:8:0:0\"]\n",
                    {{4,
                      "address \"1FF:-1:8:0:0\": field 1 \"1FF\" is not a module address: "
                      "remote modules are 00 to FF"}}},
        // Absent fields keep the tag before's: "100" is module 0x100 on the
        // remote line, after a tag with field 2 = -1.
        ServiceCase{"ModuleAddressWithFieldsCarriedOver",
                    Build::Ce,
                    "[[group]]\nheader = \"AI\"\ntags = [\n  \"02:-1:4:0:0\",\n  \"100\",\n]\n",
                    {{6, "address \"100\": field 1 \"100\" is not a module address"}}},
        ServiceCase{"ModuleAddressOfAWrite",
                    Build::Ce,
                    "[[write]]\nheader = \"AO\"\naddress = \"10003:-1:0:4:1\"\nvalue = 4.5\n",
                    {{2, "field 1 \"10003\" is not a module address"}}},
        ServiceCase{"ModuleAddressOfAHartTag",
                    Build::X86,
                    "[[group]]\nheader = \"HTCmdStr\"\ntags = [\"-8:-1:0:0:0:05_02_80_01_00\"]\n",
                    {{4, "field 1 \"-8\" is not a module address"}}},
        // "TH" addresses a module on the remote-line port from the on-board branch.
        ServiceCase{"ModuleAddressOfTh",
                    Build::Ce,
                    "[[group]]\nheader = \"TH\"\ntags = [\"106:0\"]\n",
                    {{4, "field 1 \"106\" is not a module address"}}},
        // On the on-board branch field 1 picks the bus by its sign.
        ServiceCase{"BusSelectorIsNoModuleAddress",
                    Build::Ce,
                    "[[group]]\nheader = \"DI\"\ntags = [\"1FF:6:16:16:0\"]\n[[write]]\nheader = "
                    "\"DO\"\naddress = \"100:6:16:16:4\"\nvalue = 1\n",
                    {}}),
    [](const auto& row) { return std::string(row.param.name); });

// A host text, a plant text, and the exact warning expected when their checksum settings disagree;
// an empty warning means they agree.
struct ChecksumCase {
  const char* name;
  std::string host;     // h.toml
  std::string plant;    // p.toml
  std::string warning;  // empty: none
};

class ChecksumMismatch : public ::testing::TestWithParam<ChecksumCase> {};

// A plant and settings that disagree on the checksum fail every exchange:
// the warning names the file, line and key to change on each side.
TEST_P(ChecksumMismatch, NamesWhereToChangeIt) {
  // parseHostLines returns one HostFile per line. Each host text here names one line, so back() is
  // that line.
  const auto lines = parseHostLines(GetParam().host, "h.toml");
  const sim::Plant plant = sim::parsePlantText(GetParam().plant, "p.toml");
  // The result is tested for presence and its text() compared whole; when there is no warning, the
  // empty string is compared instead.
  const auto warning = checksumMismatch(lines.back(), plant);
  EXPECT_EQ(warning ? warning->text() : "", GetParam().warning);
}

// A remote module appended to each plant text after its [remote] table.
constexpr const char* kRemoteModule = "[[remote.module]]\naddress = 1\nkind = \"dio\"\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ChecksumMismatch,
    ::testing::Values(
        ChecksumCase{"KeyOnEachSide", std::string(kMinimal) + "[settings]\nchecksum = false\n",
                     std::string("[remote]\nchecksum = true\n") + kRemoteModule,
                     "h.toml:6: warning: the plant's line has the checksum on but the settings "
                     "turn it off, so every exchange on the line fails: set checksum = true here, "
                     "or set checksum = false at p.toml:2"},
        ChecksumCase{"SettingsWithoutTheKey", std::string(kMinimal) + "[settings]\nbaud = 9600\n",
                     std::string("[remote]\nchecksum = true\n") + kRemoteModule,
                     "h.toml:5: warning: the plant's line has the checksum on but the settings "
                     "turn it off, so every exchange on the line fails: add checksum = true to "
                     "[settings] here (without it the checksum is off), or set checksum = false "
                     "at p.toml:2"},
        ChecksumCase{"PlantWithoutTheKey", std::string(kMinimal) + "[settings]\nchecksum = true\n",
                     std::string("\n[remote]\nbaud = 9600\n") + kRemoteModule,
                     "h.toml:6: warning: the plant's line has the checksum off but the settings "
                     "turn it on, so every exchange on the line fails: set checksum = false here, "
                     "or add checksum = true to [remote] at p.toml:2"},
        ChecksumCase{"LineWithoutSettings",
                     "driver = \"ce\"\n[[line]]\nname = \"a\"\n[[line.group]]\nheader = "
                     "\"DI\"\ntags = [\"01:-1:8:0:0\"]\n",
                     std::string("[remote]\nchecksum = true\n") + kRemoteModule,
                     "h.toml: warning: the plant's line has the checksum on but the settings turn "
                     "it off, so every exchange on the line fails: add [line.settings] with "
                     "checksum = true (without it the checksum is off), or set checksum = false "
                     "at p.toml:2"},
        ChecksumCase{"Agreeing", std::string(kMinimal) + "[settings]\nchecksum = true\n",
                     std::string("[remote]\nchecksum = true\n") + kRemoteModule, ""}),
    [](const auto& row) { return std::string(row.param.name); });

// Several lines: each its own driver (or the top level's), settings, groups,
// writes and plant; paths from the file's directory; names and line numbers
// for the output and the messages.
TEST(HostFileLines, ReadsEachLine) {
  const std::vector<HostFile> lines = parseHostLines(R"(driver = "x86"

[[line]]
name = "north"
plant = "plants/north.toml"
[line.settings]
port_index = 4
[[line.group]]
header = "DI"
tags = ["01:-1:8:0:0"]

[[line]]
name = "south-2"
driver = "ce"
[[line.group]]
header = "AI"
tags = ["02:-1:4:0:1"]
[[line.write]]
header = "AO"
address = "03:-1:0:4:1"
value = 4.5
)",
                                                     "h.toml", "/etc/plant");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].lineName, "north");
  // lineLine holds the line of the [[line]] header itself.
  EXPECT_EQ(lines[0].lineLine, 3u);
  EXPECT_EQ(lines[0].build, Build::X86) << "the top level's driver";
  EXPECT_EQ(lines[0].plantPath, "/etc/plant/plants/north.toml");
  EXPECT_EQ(lines[0].settings.portIndex, 4);
  ASSERT_EQ(lines[0].groups.size(), 1u);
  EXPECT_EQ(lines[0].groups[0].line, 8u);
  EXPECT_TRUE(lines[0].writes.empty());

  EXPECT_EQ(lines[1].lineName, "south-2");
  EXPECT_EQ(lines[1].build, Build::Ce) << "its own driver";
  // A line without plant or settings keeps an empty plant path and the default settings.
  EXPECT_TRUE(lines[1].plantPath.empty());
  EXPECT_EQ(lines[1].settings.portIndex, Settings{}.portIndex);
  ASSERT_EQ(lines[1].groups.size(), 1u);
  EXPECT_EQ(lines[1].groups[0].header, "AI");
  ASSERT_EQ(lines[1].writes.size(), 1u);
  EXPECT_EQ(lines[1].writes[0].line, 18u);

  // The form without [[line]] tables is one unnamed line; a lone [[line]]
  // needs no name.
  const auto single = parseHostLines(kMinimal, "h.toml");
  ASSERT_EQ(single.size(), 1u);
  EXPECT_TRUE(single[0].lineName.empty());
  // parseHostText also accepts a file whose single [[line]] carries the driver itself and no name.
  const HostFile lone = parseHostText(
      "[[line]]\ndriver = \"ce\"\n[[line.group]]\nheader = \"DI\"\ntags = [\"01\"]\n", "h.toml");
  EXPECT_EQ(lone.build, Build::Ce);
  EXPECT_TRUE(lone.lineName.empty());
}

// message is compared with what() whole, file and line prefix included.
struct BadLines {
  const char* name;
  std::string text;
  std::string message;  // the whole message
};

// Lets googletest print a failing parameter by its case name instead of its raw bytes.
void PrintTo(const BadLines& bad, std::ostream* out) {
  *out << bad.name;
}

class HostFileLinesBad : public ::testing::TestWithParam<BadLines> {};

TEST_P(HostFileLinesBad, NameTheLine) {
  try {
    parseHostLines(GetParam().text, "bad.toml");
    ADD_FAILURE() << "accepted";
  } catch (const varn::files::FileError& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
}

// A [[line]] with a name and the group every line needs.
std::string line(const std::string& name, const std::string& more = "") {
  return "[[line]]\nname = \"" + name + "\"\n" + more +
         "[[line.group]]\nheader = \"DI\"\ntags = [\"01:-1:8:0:0\"]\n";
}

// A repeated name points at the second [[line]], and a malformed name at its name key. A port
// clash points at the second line's port_index key, or at its [[line]] when it has none.
// port_index 3 opens COM4 and a line without settings opens COM3, so two lines left at the
// defaults clash. Names must start with a letter or digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostFileLinesBad,
    ::testing::Values(
        BadLines{"TopLevelGroupMixedIn",
                 "driver = \"x86\"\n[[group]]\nheader = \"DI\"\ntags = [\"01\"]\n" + line("a"),
                 "bad.toml:2: [[group]] at the top level cannot be mixed with [[line]] tables: "
                 "put it in each [[line]] as [[line.group]]"},
        BadLines{"TopLevelSettingsMixedIn",
                 "driver = \"x86\"\n[settings]\nbaud = 9600\n" + line("a"),
                 "bad.toml:2: [settings] at the top level cannot be mixed with [[line]] tables: "
                 "put it in each [[line]] as [line.settings]"},
        BadLines{"UnnamedAmongSeveral",
                 "driver = \"x86\"\n" + line("a", "[line.settings]\nport_index = 3\n") +
                     "[[line]]\n[[line.group]]\nheader = \"DI\"\ntags = [\"01\"]\n",
                 "bad.toml:9: [[line]] without \"name\" (each of several lines needs one)"},
        BadLines{"NameTwice",
                 "driver = \"x86\"\n" + line("a") + line("a", "[line.settings]\nport_index = 3\n"),
                 "bad.toml:7: line name \"a\" is used twice (first at line 2)"},
        BadLines{"NameWithABlank", "driver = \"x86\"\n" + line("a b"),
                 "bad.toml:3: line name \"a b\" must be 1 to 32 letters, digits, '-', '_' or "
                 "'.', starting with a letter or digit"},
        // It would read as an option in the worker's arguments.
        BadLines{"NameLikeAnOption", "driver = \"x86\"\n" + line("-x"),
                 "bad.toml:3: line name \"-x\" must be 1 to 32 letters, digits, '-', '_' or "
                 "'.', starting with a letter or digit"},
        BadLines{"SamePortNamedAtTheSecondLine",
                 "driver = \"x86\"\n" + line("a", "[line.settings]\nport_index = 3\n") +
                     line("b", "[line.settings]\nbaud = 19200\nport_index = 3\n"),
                 "bad.toml:13: line \"b\" opens port COM4, as line \"a\" (line 2) does: give each "
                 "line its own port_index"},
        BadLines{"SameDefaultPort", "driver = \"x86\"\n" + line("a") + line("b"),
                 "bad.toml:7: line \"b\" opens port COM3, as line \"a\" (line 2) does: give each "
                 "line its own port_index"},
        BadLines{"UnknownKeyInALine", "driver = \"x86\"\n" + line("a", "port = 3\n"),
                 "bad.toml:4: unknown key \"port\" in [[line]] (expected name, driver, build, "
                 "plant, settings, group, write)"},
        BadLines{"UnknownKeyInLineSettings",
                 "driver = \"x86\"\n" + line("a", "[line.settings]\nbaud_rate = 9600\n"),
                 "bad.toml:5: unknown key \"baud_rate\" in [line.settings] (expected port_index, "
                 "baud, data_bits, stop_bits, parity, checksum, port_prefix, timeout_ms)"},
        BadLines{"LineGroupWithoutHeader",
                 "driver = \"x86\"\n[[line]]\nname = \"a\"\n[[line.group]]\ntags = [\"01\"]\n",
                 "bad.toml:4: [[line.group]] without \"header\""},
        BadLines{"LineWithNothingToDo",
                 "driver = \"x86\"\n" + line("a") + "[[line]]\nname = \"b\"\n",
                 "bad.toml:7: nothing to do in this [[line]]: no [[line.group]] and no "
                 "[[line.write]]"},
        BadLines{"NoDriverAnywhere", line("a"),
                 "bad.toml:1: missing key \"driver\" (\"ce\", \"x86\" or the path of a driver "
                 "library)"},
        BadLines{"LineNotATable", "driver = \"x86\"\nline = 3\n",
                 "bad.toml:2: \"line\" must be an array of tables ([[line]]), not an integer"},
        BadLines{"EmptyPlant", "driver = \"x86\"\n" + line("a", "plant = \"\"\n"),
                 "bad.toml:4: \"plant\" is empty"}),
    [](const auto& row) { return std::string(row.param.name); });

// Ports clash by the device they lead to, not by their names: COM3 and COM4
// of an x86 host file, led by VARN_PORT_COM3 and VARN_PORT_COM4.
struct PortClash {
  const char* name;
  const char* com3;  // relative to a scratch folder holding "dev", "dev2" and "link" -> dev
  const char* com4;
  // Whether parseHostLines must reject the pair of lines.
  bool clash;
};

class HostFilePortClash : public ::testing::TestWithParam<PortClash> {
 protected:
  // Makes a scratch folder named by process id and case, holding two regular files and a symlink
  // to the first. It then points COM3 and COM4 at the case's paths through the environment
  // variables.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("varn-clash-" + std::to_string(::getpid()) + "-" + GetParam().name);
    std::filesystem::create_directories(dir_);
    // Writing one byte makes each device exist as a non-empty regular file once the temporary
    // stream closes at the end of the statement.
    std::ofstream(dir_ / "dev").put('\n');
    std::ofstream(dir_ / "dev2").put('\n');
    std::filesystem::create_symlink(dir_ / "dev", dir_ / "link");
    // The third argument 1 overwrites any value left by an earlier case.
    setenv("VARN_PORT_COM3", (dir_ / GetParam().com3).c_str(), 1);
    setenv("VARN_PORT_COM4", (dir_ / GetParam().com4).c_str(), 1);
  }
  // Removes the variables so later tests see the default ports, and ignores removal errors through
  // the error code so TearDown does not throw.
  void TearDown() override {
    unsetenv("VARN_PORT_COM3");
    unsetenv("VARN_PORT_COM4");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::filesystem::path dir_;
};

TEST_P(HostFilePortClash, ComparesDevices) {
  const std::string text = "driver = \"x86\"\n" + line("a", "[line.settings]\nport_index = 2\n") +
                           line("b", "[line.settings]\nport_index = 3\n");
  if (!GetParam().clash) {
    EXPECT_EQ(parseHostLines(text, "h.toml").size(), 2u);
    return;
  }
  try {
    parseHostLines(text, "h.toml");
    ADD_FAILURE() << "accepted";
  } catch (const varn::files::FileError& error) {
    EXPECT_EQ(std::string(error.what()),
              "h.toml:12: line \"b\" opens port COM4, which leads to " +
                  (dir_ / GetParam().com4).string() +
                  ", the device of port COM3 of line \"a\" (line 2): give each line its own "
                  "device");
  }
}

// The same path and a link to the same file clash. Two distinct files do not, though each holds
// the same byte.
INSTANTIATE_TEST_SUITE_P(Cases, HostFilePortClash,
                         ::testing::Values(PortClash{"SamePath", "dev", "dev", true},
                                           PortClash{"LinkToTheSameDevice", "dev", "link", true},
                                           PortClash{"TwoDevices", "dev", "dev2", false}),
                         [](const auto& row) { return std::string(row.param.name); });

// parseHostText returns a single HostFile, so a text naming two lines is refused with a message
// about the whole file, without a line number.
TEST(HostFileLines, ParseHostTextWantsOneLine) {
  try {
    parseHostText("driver = \"x86\"\n" + line("a", "[line.settings]\nport_index = 3\n") + line("b"),
                  "two.toml");
    ADD_FAILURE() << "accepted";
  } catch (const varn::files::FileError& error) {
    EXPECT_EQ(std::string(error.what()), "two.toml: names 2 lines, not one");
  }
}

}  // namespace
}  // namespace varn::host
