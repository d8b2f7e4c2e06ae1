// The checks of a host file that go through the loaded driver build: store
// sizes, headers and addresses as the driver validates them, the write values
// fitted to their headers' types, and the warnings read from the build's
// keyword table. The file's own reading is host_file.cpp.
#include <host_driver.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "varn/files/toml_messages.h"
#include "varn/host/host_file.h"
#include "varn/host/tag_catalog.h"
#include "varn/host/text.h"
#include "varn/tools/nearest_name.h"

namespace varn::host {
namespace {

constexpr int32_t kMaxTimeoutMsX86 = std::numeric_limits<int16_t>::max();

// Not named quoted: argument lookup would find std::quoted for std::string.
std::string inQuotes(std::string_view text) {
  return files::quoted(text);
}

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
    throw files::FileError(file.source, line,
                           std::string(what) + " " + inQuotes(text) + " has " +
                               std::to_string(hostChars) +
                               " characters; the driver holds at most " + std::to_string(limit));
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
      throw files::FileError(file.source, file.portPrefixLine,
                             "port_prefix is read only by the CE build");
    }
    // The x86 driver keeps the port number (index + 1) in 8 bits.
    if (file.settings.portIndex < 0 || file.settings.portIndex > 254) {
      throw files::FileError(file.source, file.portIndexLine,
                             "port_index must be 0 to 254" + buildText);
    }
    if (file.settings.timeoutMs > kMaxTimeoutMsX86) {
      throw files::FileError(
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
      throw files::FileError(file.source, line,
                             "header " + inQuotes(header) + " is not one the " +
                                 std::string(buildName(build)) +
                                 " driver knows (UDrvValidHeader makes it " + inQuotes(validated) +
                                 ")" + headerSuggestion(build, header));
    }
    // The CE driver accepts every header; one no rule takes would read
    // nothing and write nothing, every cycle, with status 0.
    if (!knownHeader(build, header)) {
      throw files::FileError(
          file.source, line,
          "header " + inQuotes(header) + " is not one the " + std::string(buildName(build)) +
              " driver knows: it accepts the header and serves none of its tags" +
              headerSuggestion(build, header));
    }
  };

  for (const auto& group : file.groups) {
    checkHeader(group.header, group.line);
    if (group.tags.size() > limits.groupTags) {
      throw files::FileError(
          file.source, group.line,
          "group " + inQuotes(group.header) + " has " + std::to_string(group.tags.size()) +
              " tags; a group holds at most " + std::to_string(limits.groupTags));
    }
    if (driver.getType(group.header) == UDRV_TYPE_TEXT && group.tags.size() > limits.textTags) {
      throw files::FileError(file.source, group.line,
                             "text group " + inQuotes(group.header) + " has " +
                                 std::to_string(group.tags.size()) +
                                 " tags; the driver keeps at most " +
                                 std::to_string(limits.textTags) + " texts" + buildText);
    }
    if (group.tags.front().address.empty()) {
      throw files::FileError(
          file.source, group.tags.front().line,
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
      return files::FileError(file.source, write.valueLine,
                              "write to " + inQuotes(write.header) + " takes " +
                                  typeClassName(type) + ", not " + typeClassName(value.type));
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
