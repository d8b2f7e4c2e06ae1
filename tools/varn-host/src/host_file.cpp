#include "varn/host/host_file.h"

#include <host_driver.h>
#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include "qorsdk.h"
#include "varn/host/tag_catalog.h"
#include "varn/host/text.h"
#include "varn/sim/plant/toml_messages.h"
#include "varn/tools/diagnosis.h"
#include "varn/tools/input_files.h"
#include "varn/tools/nearest_name.h"

namespace varn::host {

HostFileError::HostFileError(std::string file, uint32_t line, std::string problem)
    : std::runtime_error(line > 0 ? file + ":" + std::to_string(line) + ": " + problem
                                  : file + ": " + problem),
      file_(std::move(file)),
      line_(line),
      problem_(std::move(problem)) {}

namespace {

constexpr int32_t kMaxTimeoutMs = 600000;  // the SDK's longest reply time-out
constexpr int32_t kMaxTimeoutMsX86 = std::numeric_limits<int16_t>::max();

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

using varn::sim::toml_messages::typeName;

// Not named quoted: argument lookup would find std::quoted for std::string.
std::string inQuotes(std::string_view text) {
  return varn::sim::toml_messages::quoted(text);
}

// A braced list of choices cannot deduce the shared template's argument.
std::string joined(std::initializer_list<std::string_view> names) {
  return varn::sim::toml_messages::joined(names);
}

uint32_t lineOf(const toml::node& node) {
  return node.source().begin.line;
}
uint32_t lineOf(const toml::key& key) {
  return key.source().begin.line;
}

class Parser {
 public:
  Parser(std::string source, std::string baseDirectory)
      : source_(std::move(source)), baseDirectory_(std::move(baseDirectory)) {}

  std::vector<HostFile> parse(std::string_view text) {
    toml::table root;
    try {
      root = toml::parse(text, source_);
    } catch (const toml::parse_error& error) {
      fail(error.source().begin.line, std::string(error.description()));
    }
    const auto* lines = root.get("line");
    if (lines == nullptr) {
      checkKeys(root, "the host file", {"driver", "build", "settings", "group", "write"});
      HostFile file;
      file.source = source_;
      readDriver(root, nullptr, 0, file);
      readBody(root, {}, file);
      if (file.groups.empty() && file.writes.empty()) {
        fail(0, "nothing to do: no [[group]] and no [[write]]");
      }
      return {std::move(file)};
    }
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
    checkKeys(root, "the host file", {"driver", "build", "line"});
    std::vector<HostFile> files;
    for (const auto& line : asArrayOfTables(*lines, "line")) {
      files.push_back(readLine(*line.as_table(), root));
    }
    if (files.empty()) fail(lineOf(*lines), "\"line\" holds no [[line]] tables");
    checkLineNames(files);
    checkLinePorts(files);
    return files;
  }

 private:
  [[noreturn]] void fail(uint32_t line, std::string problem) const {
    throw HostFileError(source_, line, std::move(problem));
  }

  void checkKeys(const toml::table& table, std::string_view where,
                 std::initializer_list<std::string_view> known) const {
    for (const auto& [key, node] : table) {
      bool found = false;
      for (auto name : known) found = found || key.str() == name;
      if (!found) {
        std::string expected;
        for (auto name : known) expected += (expected.empty() ? "" : ", ") + std::string(name);
        fail(lineOf(key), "unknown key " + inQuotes(key.str()) + " in " + std::string(where) +
                              " (expected " + expected + ")");
      }
    }
  }

  const toml::array& asArrayOfTables(const toml::node& node, std::string_view name) const {
    const auto* array = node.as_array();
    if (array == nullptr || !array->is_array_of_tables()) {
      fail(lineOf(node), inQuotes(name) + " must be an array of tables ([[" + std::string(name) +
                             "]]), not " + std::string(typeName(node)));
    }
    return *array;
  }

  std::string readString(const toml::node& node, std::string_view key) const {
    const auto* value = node.as_string();
    if (value == nullptr) {
      fail(lineOf(node), inQuotes(key) + " must be a string, not " + std::string(typeName(node)));
    }
    return value->get();
  }

  int64_t readInteger(const toml::node& node, std::string_view key, int64_t low,
                      int64_t high) const {
    const auto* value = node.as_integer();
    if (value == nullptr) {
      fail(lineOf(node), inQuotes(key) + " must be an integer, not " + std::string(typeName(node)));
    }
    if (value->get() < low || value->get() > high) {
      fail(lineOf(node), inQuotes(key) + " = " + std::to_string(value->get()) +
                             " is out of range (" + std::to_string(low) + " to " +
                             std::to_string(high) + ")");
    }
    return value->get();
  }

  // The driver and build of a line: its own keys, else the top level's.
  // owner is the line's [[line]] table line, 0 for the form without lines.
  void readDriver(const toml::table& own, const toml::table* defaults, uint32_t owner,
                  HostFile& file) const {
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
    std::optional<Build> build;
    if (const auto* buildNode = inherited("build")) {
      build = buildFromName(readString(*buildNode, "build"));
      if (!build) fail(lineOf(*buildNode), "\"build\" must be \"ce\" or \"x86\"");
    }
    if (const auto named = buildFromName(choice)) {
      if (build && *build != *named) {
        fail(file.driverLine,
             "driver " + inQuotes(choice) + " contradicts build " + inQuotes(buildName(*build)));
      }
      file.build = *named;
      return;
    }
    if (choice.empty()) fail(file.driverLine, "\"driver\" is empty");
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

  HostFile readLine(const toml::table& table, const toml::table& root) const {
    HostFile file;
    file.source = source_;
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
    if (const auto* plant = table.get("plant")) {
      const std::string path = readString(*plant, "plant");
      if (path.empty()) fail(lineOf(*plant), "\"plant\" is empty");
      file.plantPath = fromBaseDirectory(path);
    }
    readDriver(table, &root, file.lineLine, file);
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
    if (name.empty() || name.size() > 32) return false;
    if (!std::isalnum(static_cast<unsigned char>(name.front()))) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    });
  }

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
    std::vector<tools::PortRoute> routes;
    for (const HostFile& file : files) {
      const std::string port = remotePortName(file.build, file.settings);
      routes.push_back(port.empty() ? tools::PortRoute{} : tools::routePort(port));
    }
    for (size_t i = 0; i < files.size(); ++i) {
      if (routes[i].name.empty()) continue;
      for (size_t j = 0; j < i; ++j) {
        if (routes[j].name.empty() || !oneDevice(routes[i], routes[j])) continue;
        const uint32_t at = files[i].portIndexLine > 0 ? files[i].portIndexLine : files[i].lineLine;
        const std::string other =
            inQuotes(files[j].lineName) + " (line " + std::to_string(files[j].lineLine) + ")";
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

  static bool oneDevice(const tools::PortRoute& a, const tools::PortRoute& b) {
    if (a.name == b.name) return true;
    if (a.device.empty() || b.device.empty()) return false;
    std::error_code ignored;
    return a.device == b.device || std::filesystem::equivalent(a.device, b.device, ignored);
  }

  std::string fromBaseDirectory(const std::string& path) const {
    const std::filesystem::path given(path);
    return given.is_absolute() ? path : (std::filesystem::path(baseDirectory_) / given).string();
  }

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
        settings.portIndex = static_cast<int32_t>(readInteger(value, name, -1, 255));
        file.portIndexLine = lineOf(value);
      } else if (name == "baud") {
        settings.baudRate = readBaudRate(value);
      } else if (name == "data_bits") {
        settings.dataBits = static_cast<int16_t>(readInteger(value, name, 5, 8));
      } else if (name == "stop_bits") {
        settings.stopBitCode = static_cast<int32_t>(readInteger(value, name, 1, 2));
      } else if (name == "parity") {
        settings.parityCode = readParity(value);
      } else if (name == "checksum") {
        const auto* flag = value.as_boolean();
        if (flag == nullptr) {
          fail(lineOf(value),
               "\"checksum\" must be a boolean, not " + std::string(typeName(value)));
        }
        settings.checksum = flag->get();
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
    const auto baud = static_cast<int32_t>(readInteger(node, "baud", 1, kInt32Max));
    std::vector<int> rates(static_cast<size_t>(qor_GetStandardBaudRates(nullptr, 0)));
    qor_GetStandardBaudRates(rates.data(), static_cast<int>(rates.size()));
    // No table (the SDK failed to give one): the open checks the rate.
    if (rates.empty() || std::binary_search(rates.begin(), rates.end(), baud)) return baud;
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
    if (node.is_integer()) return static_cast<int32_t>(readInteger(node, "parity", 0, 4));
    const std::string text = readString(node, "parity");
    for (const auto& entry : kParityNames) {
      if (entry.name == text) return entry.code;
    }
    fail(lineOf(node), "unknown parity " + inQuotes(text) + " (expected " +
                           joined({"even", "odd", "none", "space", "mark"}) +
                           ", or the code 0 to 4)");
  }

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
        const size_t offset = group.tags.size() - start + 1;
        tag.name =
            (start > 0 ? group.tags[start - 1].name : group.header) + " +" + std::to_string(offset);
      }
    }
    return tag;
  }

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
    if (write.name.empty()) write.name = write.header + " " + write.address;
    return write;
  }

  Value readValue(const toml::node& node) const {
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

  std::string source_;
  std::string baseDirectory_;
};

}  // namespace

std::vector<HostFile> parseHostLines(std::string_view text, std::string_view sourceName,
                                     const std::string& baseDirectory) {
  return Parser(std::string(sourceName), baseDirectory).parse(text);
}

std::vector<HostFile> loadHostLines(const std::string& path) {
  if (const auto problem = tools::unreadableInputFile(path)) throw HostFileError(path, 0, *problem);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw HostFileError(path, 0, "cannot open: " + std::string(std::strerror(errno)));
  std::ostringstream text;
  text << in.rdbuf();
  const auto directory = std::filesystem::path(path).parent_path();
  return parseHostLines(text.str(), path, directory.empty() ? "." : directory.string());
}

namespace {

HostFile onlyLine(std::vector<HostFile> lines) {
  if (lines.size() != 1) {
    throw HostFileError(lines.front().source, 0,
                        "names " + std::to_string(lines.size()) + " lines, not one");
  }
  return std::move(lines.front());
}

}  // namespace

HostFile parseHostText(std::string_view text, std::string_view sourceName,
                       const std::string& baseDirectory) {
  return onlyLine(parseHostLines(text, sourceName, baseDirectory));
}

HostFile loadHostFile(const std::string& path) {
  return onlyLine(loadHostLines(path));
}

namespace {

std::string typeClassName(int32_t type) {
  switch (type) {
    case UDRV_TYPE_INTEGER:
      return "an integer";
    case UDRV_TYPE_REAL:
      return "a real";
    case UDRV_TYPE_TEXT:
      return "a text";
    default:
      return "type " + std::to_string(type);
  }
}

void checkLength(const HostFile& file, uint32_t line, std::string_view what, std::string_view text,
                 size_t hostChars, size_t limit) {
  if (hostChars > limit) {
    throw HostFileError(file.source, line,
                        std::string(what) + " " + inQuotes(text) + " has " +
                            std::to_string(hostChars) + " characters; the driver holds at most " +
                            std::to_string(limit));
  }
}

// What the build does with a header that would leave its tags without a
// value or a write without I/O; empty when it serves it.
std::string readServiceProblem(Build build, std::string_view header) {
  const HeaderService service = headerService(build, header);
  const std::string what = "the " + std::string(buildName(build)) + " build";
  if (!service.delivered) {
    return what + " delivers no value for header " + inQuotes(header) +
           (build == Build::X86 ? ": its groups fail with status 33" : ": its tags read nothing");
  }
  if (service.readBack) return "";
  switch (service.read()) {
    case Service::None:
      return what + " reads nothing for header " + inQuotes(header) + ": its tags get no value";
    case Service::Served:
      break;
  }
  return "";
}

std::string writeServiceProblem(Build build, std::string_view header) {
  const std::string what = "the " + std::string(buildName(build)) + " build";
  switch (headerService(build, header).write()) {
    case Service::None:
      return what + " writes nothing for header " + inQuotes(header) +
             ": the write succeeds without I/O";
    case Service::Served:
      break;
  }
  return "";
}

// " (did you mean "DI"?)" for a header whose keyword is near one the build
// knows; empty otherwise.
std::string headerSuggestion(Build build, std::string_view header) {
  const std::string_view keyword = headerKeyword(header);
  const std::string_view meant = tools::nearestName(keyword, buildKeywords(build));
  if (meant.empty()) return "";
  return " (did you mean " +
         inQuotes(std::string(meant) + std::string(header.substr(keyword.size()))) + "?)";
}

template <class HostChar>
void checkForBuild(HostFile& file, Driver& driver, bool hasSlots,
                   std::vector<HostFileWarning>& warnings) {
  const auto warn = [&](uint32_t line, std::string problem) {
    warnings.push_back({file.source, line, std::move(problem)});
  };
  // previous: the fields the tag before it in the group left (reads).
  const auto warnAddress = [&](uint32_t line, std::string_view header, std::string_view address,
                               bool forWrite, TagFields& previous) {
    auto problems = addressProblems(driver.build(), header, address, forWrite);
    previous = readTagFields(address, forWrite, previous);
    for (auto& problem : routeProblems(driver.build(), header, previous, forWrite, hasSlots)) {
      problems.push_back(std::move(problem));
    }
    for (auto& problem : problems) warn(line, "address " + inQuotes(address) + ": " + problem);
  };
  const Build build = driver.build();
  const BuildLimits& limits = buildLimits(build);
  const std::string buildText = " in the " + std::string(buildName(build)) + " build";
  if (build == Build::X86) {
    if (!file.settings.portPrefix.empty()) {
      throw HostFileError(file.source, file.portPrefixLine,
                          "port_prefix is read only by the CE build");
    }
    // The x86 driver keeps the port number (index + 1) in 8 bits.
    if (file.settings.portIndex < 0 || file.settings.portIndex > 254) {
      throw HostFileError(file.source, file.portIndexLine,
                          "port_index must be 0 to 254" + buildText);
    }
    if (file.settings.timeoutMs > kMaxTimeoutMsX86) {
      throw HostFileError(
          file.source, file.timeoutLine,
          "timeout_ms must be at most " + std::to_string(kMaxTimeoutMsX86) + buildText);
    }
  }

  // A runtime validates every header when a tag is configured; the x86
  // driver rewrites one it does not know to "AI", which here is a mistake to
  // show rather than a tag to read silently as something else.
  const auto checkHeader = [&](const std::string& header, uint32_t line) {
    checkLength(file, line, "header", header, hostLength<HostChar>(header), limits.headerChars);
    const std::string validated = driver.validHeader(header);
    if (validated != header) {
      throw HostFileError(file.source, line,
                          "header " + inQuotes(header) + " is not one the " +
                              std::string(buildName(build)) +
                              " driver knows (UDrvValidHeader makes it " + inQuotes(validated) +
                              ")" + headerSuggestion(build, header));
    }
    // The CE driver accepts every header; one no rule takes would read
    // nothing and write nothing, every cycle, with status 0.
    if (!knownHeader(build, header)) {
      throw HostFileError(file.source, line,
                          "header " + inQuotes(header) + " is not one the " +
                              std::string(buildName(build)) +
                              " driver knows: it accepts the header and serves none of its tags" +
                              headerSuggestion(build, header));
    }
  };

  for (const auto& group : file.groups) {
    checkHeader(group.header, group.line);
    if (group.tags.size() > limits.groupTags) {
      throw HostFileError(file.source, group.line,
                          "group " + inQuotes(group.header) + " has " +
                              std::to_string(group.tags.size()) + " tags; a group holds at most " +
                              std::to_string(limits.groupTags));
    }
    if (driver.getType(group.header) == UDRV_TYPE_TEXT && group.tags.size() > limits.textTags) {
      throw HostFileError(file.source, group.line,
                          "text group " + inQuotes(group.header) + " has " +
                              std::to_string(group.tags.size()) +
                              " tags; the driver keeps at most " + std::to_string(limits.textTags) +
                              " texts" + buildText);
    }
    if (group.tags.front().address.empty()) {
      throw HostFileError(file.source, group.tags.front().line,
                          "the first tag of group " + inQuotes(group.header) +
                              " needs an address (an empty address continues the tag before it)");
    }
    TagFields fields;
    for (const auto& tag : group.tags) {
      checkLength(file, tag.line, "address", tag.address, hostLength<HostChar>(tag.address),
                  limits.addressChars);
      driver.validAddress(group.header, tag.address);  // the driver accepts every address
      // A continuation is served by the tag that starts its run.
      if (!tag.address.empty()) warnAddress(tag.line, group.header, tag.address, false, fields);
    }
    if (auto problem = readServiceProblem(build, group.header); !problem.empty()) {
      warn(group.line, std::move(problem));
    }
  }

  for (auto& write : file.writes) {
    checkHeader(write.header, write.line);
    checkLength(file, write.line, "address", write.address, hostLength<HostChar>(write.address),
                limits.addressChars);
    driver.validAddress(write.header, write.address);
    TagFields fields;
    warnAddress(write.line, write.header, write.address, true, fields);
    if (auto problem = writeServiceProblem(build, write.header); !problem.empty()) {
      warn(write.line, std::move(problem));
    }
    const int32_t type = driver.getType(write.header);
    Value& value = write.value;
    const auto mismatch = [&] {
      return HostFileError(file.source, write.valueLine,
                           "write to " + inQuotes(write.header) + " takes " + typeClassName(type) +
                               ", not " + typeClassName(value.type));
    };
    if (type == UDRV_TYPE_REAL && value.type == UDRV_TYPE_INTEGER) {
      value = Value::ofReal(value.integer);
    } else if (type != value.type) {
      throw mismatch();
    }
    if (value.type == UDRV_TYPE_TEXT) {
      checkLength(file, write.valueLine, "text", value.text, hostLength<HostChar>(value.text),
                  limits.textChars);
    }
  }
}

}  // namespace

std::vector<HostFileWarning> checkHostFile(HostFile& file, Driver& driver, bool hasSlots) {
  std::vector<HostFileWarning> warnings;
  if (driver.build() == Build::Ce) {
    checkForBuild<char16_t>(file, driver, hasSlots, warnings);
  } else {
    checkForBuild<char>(file, driver, hasSlots, warnings);
  }
  return warnings;
}

std::string HostFileWarning::text() const {
  return (line > 0 ? file + ":" + std::to_string(line) : file) + ": warning: " + problem;
}

}  // namespace varn::host
