// Reading a host file: the TOML tree into its lines, their driver, settings,
// groups and writes, with the checks that need no driver (names, ports).
// The checks through the loaded driver are host_file_check.cpp.
#include "varn/host/host_file.h"

#include <host_driver.h>
#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include "qorsdk.h"
#include "varn/files/toml_messages.h"
#include "varn/files/toml_reader.h"
#include "varn/tools/diagnosis.h"
#include "varn/tools/input_files.h"

namespace varn::host {

namespace {

constexpr int32_t kMaxTimeoutMs = 600000;  // the SDK's longest reply time-out

struct ParityName {
  std::string_view name;
  int32_t code;
};
constexpr std::array<ParityName, 5> kParityNames{{
    {"even", UDRV_PARITY_EVEN},
    {"odd", UDRV_PARITY_ODD},
    {"none", UDRV_PARITY_NONE},
    {"space", UDRV_PARITY_SPACE},
    {"mark", UDRV_PARITY_MARK},
}};

using files::typeName;

// Not named quoted: argument lookup would find std::quoted for std::string.
std::string inQuotes(std::string_view text) {
  return files::quoted(text);
}

// A braced list of choices cannot deduce the shared template's argument.
std::string joined(std::initializer_list<std::string_view> names) {
  return files::joined(names);
}

class Parser {
 public:
  Parser(std::string source, std::string baseDirectory)
      : reader_(std::move(source), files::kHostWording), baseDirectory_(std::move(baseDirectory)) {}

  // Reads one of two shapes. Without a "line" key, the whole file is one line whose driver,
  // settings, groups and writes sit at the top level, and the result holds exactly one HostFile.
  // With "line", each [[line]] table becomes one HostFile, and the top level may add only driver
  // and build as defaults for every line. The result is never empty: each path either returns at
  // least one file or fails.
  std::vector<HostFile> parse(std::string_view text) {
    const toml::table root = reader_.parse(text);
    const auto* lines = root.get("line");
    if (lines == nullptr) {
      // The "line" key is absent on this path, so it is left out of the allowed keys. Any other
      // unknown top-level key stops the read here.
      checkKeys(root, "the host file", {"driver", "build", "settings", "group", "write"});
      HostFile file;
      file.source = reader_.source();
      readDriver(root, nullptr, 0, file);
      readBody(root, {}, file);
      if (file.groups.empty() && file.writes.empty()) {
        fail(0, "nothing to do: no [[group]] and no [[write]]");
      }
      return {std::move(file)};
    }
    // This scan runs before checkKeys so that a misplaced table gets an explanatory message rather
    // than an "unknown key" one. For example, a top-level [settings] next to [[line]] tables is
    // told to move to [line.settings].
    for (const auto& [key, node] : root) {
      const std::string_view name = key.str();
      if (name == "settings" || name == "group" || name == "write") {
        const std::string table =
            name == "settings" ? "[settings]" : "[[" + std::string(name) + "]]";
        fail(lineOf(key),
             table +
                 " at the top level cannot be mixed with [[line]] tables: put it "
                 "in each [[line]] as " +
                 (name == "settings" ? "[line.settings]" : "[[line." + std::string(name) + "]]"));
      }
    }
    // Only driver, build and line may remain at the top level once the mixed tables have been
    // refused.
    checkKeys(root, "the host file", {"driver", "build", "line"});
    std::vector<HostFile> files;
    // The root table is passed along so that readDriver can fall back to the top-level driver and
    // build for a line that sets neither itself.
    for (const auto& line : asArrayOfTables(*lines, "line")) {
      files.push_back(readLine(*line.as_table(), root));
    }
    // A "line" key that holds an empty array of tables passes asArrayOfTables but would give no
    // work, so it fails at the key's own line.
    if (files.empty()) fail(lineOf(*lines), "\"line\" holds no [[line]] tables");
    // Both checks compare lines with each other, so they can only run after every [[line]] has
    // been read.
    checkLineNames(files);
    checkLinePorts(files);
    return files;
  }

 private:
  // It never returns, so every check below stops at the first problem. Pointers tested against
  // null just before a call to fail are dereferenced afterwards without a second test.
  [[noreturn]] void fail(uint32_t line, const std::string& problem) const {
    reader_.fail(line, problem);
  }
  static uint32_t lineOf(const toml::node& node) { return files::TomlReader::lineOf(node); }
  static uint32_t lineOf(const toml::key& key) { return files::TomlReader::lineOf(key); }

  void checkKeys(const toml::table& table, std::string_view where,
                 const std::vector<std::string_view>& known) const {
    reader_.checkKeys(table, where, known);
  }

  // The key is named twice in messages: quoted as a key and bracketed as a table. For example,
  // "line.group" gives "\"line.group\"" and "[[line.group]]".
  const toml::array& asArrayOfTables(const toml::node& node, std::string_view name) const {
    return reader_.tablesOf(node, inQuotes(name), "[[" + std::string(name) + "]]");
  }

  std::string readString(const toml::node& node, std::string_view key) const {
    return reader_.text(node, key);
  }

  int64_t readInteger(const toml::node& node, std::string_view key, int64_t low,
                      int64_t high) const {
    return reader_.integer(node, key, low, high);
  }

  // The driver and build of a line: its own keys, else the top level's.
  // owner is the line's [[line]] table line, 0 for the form without lines.
  void readDriver(const toml::table& own, const toml::table* defaults, uint32_t owner,
                  HostFile& file) const {
    // The line's own key always wins over the default. For the form without lines, defaults is
    // null, so only the top level is searched.
    const auto inherited = [&](std::string_view key) -> const toml::node* {
      if (const auto* node = own.get(key)) return node;
      return defaults != nullptr ? defaults->get(key) : nullptr;
    };
    const auto* driver = inherited("driver");
    if (driver == nullptr) {
      fail(owner, "missing key \"driver\" (\"ce\", \"x86\" or the path of a driver library)");
    }
    const std::string choice = readString(*driver, "driver");
    file.driverLine = lineOf(*driver);
    // It stays empty unless a "build" key is found. In that case the key must name a build, or the
    // read fails at that key.
    std::optional<Build> build;
    if (const auto* buildNode = inherited("build")) {
      build = buildFromName(readString(*buildNode, "build"));
      if (!build) fail(lineOf(*buildNode), "\"build\" must be \"ce\" or \"x86\"");
    }
    // When the driver itself names a build, no library path is recorded and driverPath stays as it
    // was. A separate "build" key may only repeat that build: driver = "ce" with build = "x86"
    // fails at the driver line.
    if (const auto named = buildFromName(choice)) {
      if (build && *build != *named) {
        fail(file.driverLine,
             "driver " + inQuotes(choice) + " contradicts build " + inQuotes(buildName(*build)));
      }
      file.build = *named;
      return;
    }
    // An empty string names no build, so it reaches this point. It is refused before the check
    // that asks for a build.
    if (choice.empty()) fail(file.driverLine, "\"driver\" is empty");
    // A library path cannot tell which build it serves, so the build must be stated through the
    // line's key or the top-level default.
    if (!build) {
      fail(file.driverLine, "driver " + inQuotes(choice) +
                                " is a library path: say which build it is with build = \"ce\" "
                                "or \"x86\"");
    }
    file.build = *build;
    file.driverPath = fromBaseDirectory(choice);
  }

  // The settings, groups and writes of one line. scope is "" or "line.",
  // for the tables' names in messages.
  void readBody(const toml::table& table, std::string_view scope, HostFile& file) const {
    // Each part is optional here. Whether the line has anything to do is checked by the caller
    // after readBody returns.
    if (const auto* settings = table.get("settings")) readSettings(*settings, scope, file);
    if (const auto* groups = table.get("group")) {
      const auto& array = asArrayOfTables(*groups, std::string(scope) + "group");
      for (const auto& group : array) file.groups.push_back(readGroup(*group.as_table(), scope));
    }
    if (const auto* writes = table.get("write")) {
      const auto& array = asArrayOfTables(*writes, std::string(scope) + "write");
      for (const auto& write : array) file.writes.push_back(readWrite(*write.as_table(), scope));
    }
  }

  // Reads one [[line]]: its name, plant path and driver, with fallback to root, and then the same
  // body as the form without lines. File-level checks are left to parse.
  HostFile readLine(const toml::table& table, const toml::table& root) const {
    HostFile file;
    file.source = reader_.source();
    file.lineLine = lineOf(table);
    checkKeys(table, "[[line]]",
              {"name", "driver", "build", "plant", "settings", "group", "write"});
    if (const auto* name = table.get("name")) {
      file.lineName = readString(*name, "name");
      if (!isLineName(file.lineName)) {
        fail(lineOf(*name), "line name " + inQuotes(file.lineName) +
                                " must be 1 to 32 letters, digits, '-', '_' or '.', "
                                "starting with a letter or digit");
      }
    }
    // As with a driver library, a relative plant path is taken from the host file's directory, not
    // from the working directory.
    if (const auto* plant = table.get("plant")) {
      const std::string path = readString(*plant, "plant");
      if (path.empty()) fail(lineOf(*plant), "\"plant\" is empty");
      file.plantPath = fromBaseDirectory(path);
    }
    readDriver(table, &root, file.lineLine, file);
    // Set before readBody, so messages can name this table even when the line has none. When the
    // line does have one, readSettings writes the same text.
    file.settingsTable = "[line.settings]";
    readBody(table, "line.", file);
    if (file.groups.empty() && file.writes.empty()) {
      fail(file.lineLine,
           "nothing to do in this [[line]]: no [[line.group]] and no [[line.write]]");
    }
    return file;
  }

  // Names tell the lines apart in the output and in the workers' arguments:
  // plain characters only, and a first one that cannot read as an option.
  static bool isLineName(std::string_view name) {
    // For example, "rack-1.a" passes, "-rack" fails on its first character, and a 33-character
    // name fails on length.
    if (name.empty() || name.size() > 32) return false;
    if (!std::isalnum(static_cast<unsigned char>(name.front()))) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    });
  }

  // A single line may stay unnamed. With two or more, each needs a name, and a repeated name is
  // reported at its later [[line]], citing the line of the first use.
  void checkLineNames(const std::vector<HostFile>& files) const {
    if (files.size() < 2) return;
    for (size_t i = 0; i < files.size(); ++i) {
      if (files[i].lineName.empty()) {
        fail(files[i].lineLine, "[[line]] without \"name\" (each of several lines needs one)");
      }
      for (size_t j = 0; j < i; ++j) {
        if (files[j].lineName == files[i].lineName) {
          fail(files[i].lineLine, "line name " + inQuotes(files[i].lineName) +
                                      " is used twice (first at line " +
                                      std::to_string(files[j].lineLine) + ")");
        }
      }
    }
  }

  // Two lines cannot share a device: the second would find it in use. Ports
  // compare by the device they lead to (VARN_PORT_A and VARN_PORT_B may name
  // one, by one path or two), and by name where a port leads to none.
  void checkLinePorts(const std::vector<HostFile>& files) const {
    // Lines whose settings lead to no port name get an empty route. The loops below skip those
    // lines, so they never clash with anything.
    std::vector<tools::PortRoute> routes;
    for (const HostFile& file : files) {
      const std::string port = remotePortName(file.build, file.settings);
      routes.push_back(port.empty() ? tools::PortRoute{} : tools::routePort(port));
    }
    for (size_t i = 0; i < files.size(); ++i) {
      if (routes[i].name.empty()) continue;
      for (size_t j = 0; j < i; ++j) {
        if (routes[j].name.empty() || !oneDevice(routes[i], routes[j])) continue;
        // portIndexLine is only set when the line gives port_index. Without that key, the clash is
        // reported at the [[line]] table itself.
        const uint32_t at = files[i].portIndexLine > 0 ? files[i].portIndexLine : files[i].lineLine;
        const std::string other =
            inQuotes(files[j].lineName) + " (line " + std::to_string(files[j].lineLine) + ")";
        // The same port name means the two lines differ at most in something other than the port
        // index, so the advice is to change port_index. Different names that reach one device get
        // the device message below.
        if (routes[i].name == routes[j].name) {
          fail(at, "line " + inQuotes(files[i].lineName) + " opens port " + routes[i].name +
                       ", as line " + other + " does: give each line its own port_index");
        }
        fail(at, "line " + inQuotes(files[i].lineName) + " opens port " + routes[i].name +
                     ", which leads to " + routes[i].device + ", the device of port " +
                     routes[j].name + " of line " + other + ": give each line its own device");
      }
    }
  }

  // Equal names always count as one device. Otherwise both routes must have a known device that is
  // either the same text or, through filesystem::equivalent, the same file. The error_code
  // overload turns a missing path into "not the same" instead of an exception.
  static bool oneDevice(const tools::PortRoute& a, const tools::PortRoute& b) {
    if (a.name == b.name) return true;
    if (a.device.empty() || b.device.empty()) return false;
    std::error_code ignored;
    return a.device == b.device || std::filesystem::equivalent(a.device, b.device, ignored);
  }

  // For example, base "conf" with "drv/x.so" gives "conf/drv/x.so", while "/opt/x.so" is returned
  // unchanged.
  std::string fromBaseDirectory(const std::string& path) const {
    const std::filesystem::path given(path);
    return given.is_absolute() ? path : (std::filesystem::path(baseDirectory_) / given).string();
  }

  // Keys are read in the table's order, and any key absent keeps the Settings default. The lines
  // recorded for port_index, checksum, port_prefix and timeout_ms let later checks point at the
  // key that caused a problem.
  void readSettings(const toml::node& node, std::string_view scope, HostFile& file) const {
    const auto* table = node.as_table();
    const std::string tableName = "[" + std::string(scope) + "settings]";
    if (table == nullptr) fail(lineOf(node), "\"settings\" must be a table (" + tableName + ")");
    file.settingsLine = lineOf(node);
    file.settingsTable = tableName;
    checkKeys(*table, tableName,
              {"port_index", "baud", "data_bits", "stop_bits", "parity", "checksum", "port_prefix",
               "timeout_ms"});
    Settings& settings = file.settings;
    for (const auto& [key, value] : *table) {
      const std::string_view name = key.str();
      if (name == "port_index") {
        // The range is -1 to 255, so the cast to int32_t cannot change the value.
        settings.portIndex = static_cast<int32_t>(readInteger(value, name, -1, 255));
        file.portIndexLine = lineOf(value);
      } else if (name == "baud") {
        settings.baudRate = readBaudRate(value);
      } else if (name == "data_bits") {
        settings.dataBits = static_cast<int16_t>(readInteger(value, name, 5, 8));
      } else if (name == "stop_bits") {
        // Stop bits are stored as the count 1 or 2 itself, under a field called a code.
        settings.stopBitCode = static_cast<int32_t>(readInteger(value, name, 1, 2));
      } else if (name == "parity") {
        settings.parityCode = readParity(value);
      } else if (name == "checksum") {
        settings.checksum = reader_.boolean(value, name);
        file.checksumLine = lineOf(value);
      } else if (name == "port_prefix") {
        settings.portPrefix = readPortPrefix(value);
        file.portPrefixLine = lineOf(value);
      } else if (name == "timeout_ms") {
        settings.timeoutMs = static_cast<int32_t>(readInteger(value, name, 1, kMaxTimeoutMs));
        file.timeoutLine = lineOf(value);
      }
    }
  }

  // A rate the serial port runs at: one of the standard rates, so that a typo
  // shows here rather than as a line that opens and never answers.
  int32_t readBaudRate(const toml::node& node) const {
    constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
    // The upper bound keeps the value within int32_t, so the cast keeps it unchanged.
    const auto baud = static_cast<int32_t>(readInteger(node, "baud", 1, kInt32Max));
    // The first call, given no buffer, sizes the vector. The second call fills it.
    std::vector<int> rates(static_cast<size_t>(qor_GetStandardBaudRates(nullptr, 0)));
    qor_GetStandardBaudRates(rates.data(), static_cast<int>(rates.size()));
    // No table (the SDK failed to give one): the open checks the rate.
    if (rates.empty() || std::binary_search(rates.begin(), rates.end(), baud)) return baud;
    // The rate was not found, so above points to the first rate greater than baud. For example,
    // with rates 9600 and 19200, a baud of 10000 reports "the nearest are 9600 and 19200". A baud
    // of 100 reports the lowest rate instead, and a baud beyond the table reports the highest.
    const auto above = std::lower_bound(rates.begin(), rates.end(), baud);
    std::string nearest;
    if (above == rates.begin()) {
      nearest = "the lowest is " + std::to_string(rates.front());
    } else if (above == rates.end()) {
      nearest = "the highest is " + std::to_string(rates.back());
    } else {
      nearest =
          "the nearest are " + std::to_string(*(above - 1)) + " and " + std::to_string(*above);
    }
    fail(lineOf(node), "baud = " + std::to_string(baud) + " is not a rate serial ports support (" +
                           nearest + ")");
  }

  int32_t readParity(const toml::node& node) const {
    // An integer is taken as a raw code from 0 to 4 and skips the name table. A string must match
    // one name exactly, including case.
    if (node.is_integer()) return static_cast<int32_t>(readInteger(node, "parity", 0, 4));
    const std::string text = readString(node, "parity");
    for (const auto& entry : kParityNames) {
      if (entry.name == text) return entry.code;
    }
    fail(lineOf(node), "unknown parity " + inQuotes(text) + " (expected " +
                           joined({"even", "odd", "none", "space", "mark"}) +
                           ", or the code 0 to 4)");
  }

  // An empty prefix passes both checks and is returned as it is.
  std::string readPortPrefix(const toml::node& node) const {
    std::string prefix = readString(node, "port_prefix");
    // The driver uses only the first four characters, and the port name they
    // start must be letters to reach a device.
    if (prefix.size() > UDRV_PREFIX_USED_CE) {
      fail(lineOf(node), "port_prefix " + inQuotes(prefix) + " is longer than the " +
                             std::to_string(UDRV_PREFIX_USED_CE) + " characters the driver uses");
    }
    for (char c : prefix) {
      if (!std::isalpha(static_cast<unsigned char>(c))) {
        fail(lineOf(node), "port_prefix " + inQuotes(prefix) + " must be letters only");
      }
    }
    return prefix;
  }

  // Reads a group whose header is required and non-empty, whose station is optional and whose tags
  // are a required, non-empty array. Tags are read in order, so each call to readTag sees the tags
  // already read for the same group.
  GroupConfig readGroup(const toml::table& table, std::string_view scope) const {
    GroupConfig group;
    group.line = lineOf(table);
    const std::string name = "[[" + std::string(scope) + "group]]";
    checkKeys(table, name, {"header", "station", "tags"});
    const auto* header = table.get("header");
    if (header == nullptr) fail(group.line, name + " without \"header\"");
    group.header = readString(*header, "header");
    if (group.header.empty()) fail(lineOf(*header), "\"header\" is empty");
    if (const auto* station = table.get("station")) group.station = readString(*station, "station");
    const auto* tags = table.get("tags");
    if (tags == nullptr)
      fail(group.line, name + " " + inQuotes(group.header) + " without \"tags\"");
    const auto* array = tags->as_array();
    if (array == nullptr) {
      fail(lineOf(*tags), "\"tags\" must be an array, not " + std::string(typeName(*tags)));
    }
    if (array->empty()) fail(lineOf(*tags), "group " + inQuotes(group.header) + " has no tags");
    for (const auto& entry : *array) group.tags.push_back(readTag(entry, group));
    return group;
  }

  // A tag is its address text, or a table { name, address }. A tag without an
  // address continues the run of the tag before it and is named after it.
  TagConfig readTag(const toml::node& node, const GroupConfig& group) const {
    // A tag with a name but no address keeps its own name. A first tag with neither a name nor an
    // address stays unnamed, because no earlier tag exists to name it after.
    TagConfig tag;
    tag.line = lineOf(node);
    if (node.is_string()) {
      tag.address = readString(node, "tags");
    } else if (const auto* table = node.as_table()) {
      checkKeys(*table, "a tag", {"name", "address"});
      if (const auto* name = table->get("name")) tag.name = readString(*name, "name");
      if (const auto* address = table->get("address")) {
        tag.address = readString(*address, "address");
      }
    } else {
      fail(tag.line, "a tag must be an address string or a table { name, address }, not " +
                         std::string(typeName(node)));
    }
    if (tag.name.empty()) {
      if (!tag.address.empty()) {
        tag.name = group.header + " " + tag.address;
      } else if (!group.tags.empty()) {
        // Continuation: the run's first tag's name and the offset in the run.
        size_t start = group.tags.size();
        while (start > 0 && group.tags[start - 1].address.empty()) --start;
        // For a group with header "H" and tags ["D100", {}, {}], the first tag is named "H D100".
        // The second finds start = 1, so offset = 1 - 1 + 1 and its name is "H D100 +1". The third
        // also finds start = 1, giving offset 2 and the name "H D100 +2".
        const size_t offset = group.tags.size() - start + 1;
        tag.name =
            (start > 0 ? group.tags[start - 1].name : group.header) + " +" + std::to_string(offset);
      }
    }
    return tag;
  }

  // Header, address and value are required, but only the header must be non-empty. Without "when",
  // the write keeps WriteConfig's default.
  WriteConfig readWrite(const toml::table& table, std::string_view scope) const {
    WriteConfig write;
    write.line = lineOf(table);
    const std::string name = "[[" + std::string(scope) + "write]]";
    checkKeys(table, name, {"name", "header", "address", "value", "when", "station"});
    const auto* header = table.get("header");
    if (header == nullptr) fail(write.line, name + " without \"header\"");
    write.header = readString(*header, "header");
    if (write.header.empty()) fail(lineOf(*header), "\"header\" is empty");
    const auto* address = table.get("address");
    if (address == nullptr) fail(write.line, name + " without \"address\"");
    write.address = readString(*address, "address");
    if (const auto* station = table.get("station")) write.station = readString(*station, "station");
    const auto* value = table.get("value");
    if (value == nullptr) fail(write.line, name + " without \"value\"");
    write.value = readValue(*value);
    write.valueLine = lineOf(*value);
    if (const auto* when = table.get("when")) {
      const std::string text = readString(*when, "when");
      if (text == "start") {
        write.when = WriteWhen::Start;
      } else if (text == "cycle") {
        write.when = WriteWhen::EveryCycle;
      } else {
        fail(lineOf(*when), "unknown \"when\" " + inQuotes(text) +
                                " (expected \"start\": once before the first cycle, or \"cycle\": "
                                "every cycle)");
      }
    }
    if (const auto* named = table.get("name")) write.name = readString(*named, "name");
    // An unnamed write, or one with an empty name, is called by its header and address. For
    // example, "H" and "D10" give "H D10".
    if (write.name.empty()) write.name = write.header + " " + write.address;
    return write;
  }

  Value readValue(const toml::node& node) const {
    // Integers are tested first and must fit in int32_t. Booleans become the integers 1 and 0, not
    // a separate kind of value.
    if (node.is_integer()) {
      return Value::ofInteger(
          static_cast<int32_t>(readInteger(node, "value", std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max())));
    }
    if (const auto* real = node.as_floating_point()) return Value::ofReal(real->get());
    if (const auto* flag = node.as_boolean()) return Value::ofInteger(flag->get() ? 1 : 0);
    if (const auto* text = node.as_string()) return Value::ofText(text->get());
    fail(lineOf(node), "\"value\" must be an integer, a float, a boolean or a string, not " +
                           std::string(typeName(node)));
  }

  // Holds the source name used in every failure message. All reading and failing goes through it.
  files::TomlReader reader_;
  std::string baseDirectory_;
};

}  // namespace

// A new Parser is built for each call, so nothing carries over from one text to the next.
std::vector<HostFile> parseHostLines(std::string_view text, std::string_view sourceName,
                                     const std::string& baseDirectory) {
  return Parser(std::string(sourceName), baseDirectory).parse(text);
}

std::vector<HostFile> loadHostLines(const std::string& path) {
  if (const auto problem = tools::unreadableInputFile(path))
    throw files::FileError(path, 0, *problem);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw files::FileError(path, 0, "cannot open: " + std::string(std::strerror(errno)));
  std::ostringstream text;
  text << in.rdbuf();
  // Relative driver and plant paths resolve against the file's own directory. A bare name such as
  // "host.toml" has no parent part, so "." is used instead.
  const auto directory = std::filesystem::path(path).parent_path();
  return parseHostLines(text.str(), path, directory.empty() ? "." : directory.string());
}

namespace {

// Its input comes from parse, which never returns an empty list, so front() always has an element.
// A file with exactly one [[line]] is accepted. A file with two or more is refused with the count.
HostFile onlyLine(std::vector<HostFile> lines) {
  if (lines.size() != 1) {
    throw files::FileError(lines.front().source, 0,
                           "names " + std::to_string(lines.size()) + " lines, not one");
  }
  return std::move(lines.front());
}

}  // namespace

// For callers that handle a single line. They accept both the form without lines and a file with
// exactly one [[line]].
HostFile parseHostText(std::string_view text, std::string_view sourceName,
                       const std::string& baseDirectory) {
  return onlyLine(parseHostLines(text, sourceName, baseDirectory));
}

HostFile loadHostFile(const std::string& path) {
  return onlyLine(loadHostLines(path));
}

}  // namespace varn::host
