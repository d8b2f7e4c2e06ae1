// The host file (TOML, docs/host-file.md): which driver build to load, the
// communication settings, the read groups and the writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "varn/files/file_error.h"
#include "varn/host/driver.h"

namespace varn::host {

struct TagConfig {
  std::string name;
  std::string address;  // empty: continues the run of the tag before it
  uint32_t line = 0;
};

struct GroupConfig {
  std::string header;
  std::string station;
  std::vector<TagConfig> tags;
  uint32_t line = 0;
};

enum class WriteWhen { Start, EveryCycle };

struct WriteConfig {
  std::string name;
  std::string header;
  std::string address;
  std::string station;
  Value value;  // as written in the file; fitted to the header's type by checkHostFile
  WriteWhen when = WriteWhen::Start;
  uint32_t line = 0;
  uint32_t valueLine = 0;
};

// One line's part of a host file: the whole file in the form without
// [[line]] tables.
struct HostFile {
  std::string source;     // file name, for messages
  std::string lineName;   // empty in the form without [[line]] tables, or for a lone unnamed line
  uint32_t lineLine = 0;  // line of the [[line]] table (0: none)
  std::string plantPath;  // the line's own plant file for --simulate (empty: none)
  Build build = Build::X86;
  std::string driverPath;  // empty: defaultDriverPath(build)
  uint32_t driverLine = 0;
  Settings settings;
  // Lines of the settings whose valid range depends on the build (0: not given).
  uint32_t portIndexLine = 0;
  uint32_t portPrefixLine = 0;
  uint32_t timeoutLine = 0;
  // Where the settings are, for a message that asks to change one (0: not given).
  uint32_t settingsLine = 0;
  uint32_t checksumLine = 0;
  std::string settingsTable = "[settings]";  // "[line.settings]" in a [[line]]
  std::vector<GroupConfig> groups;
  std::vector<WriteConfig> writes;
};

// A host file that cannot be read or is wrong throws files::FileError
// ("FILE:LINE: problem"; "FILE: problem" when no line applies).

// Something in the file that the build will not do as written; the run goes
// on, and the warning says what will happen instead.
struct HostFileWarning {
  std::string file;
  uint32_t line = 0;
  std::string problem;
  // "FILE:LINE: warning: problem".
  std::string text() const;
};

// The lines of a host file in file order: one for the form without [[line]]
// tables. Relative driver and plant paths are taken from the host file's
// directory. A directory, or a file that cannot be opened, is a
// files::FileError.
std::vector<HostFile> loadHostLines(const std::string& path);
std::vector<HostFile> parseHostLines(std::string_view text, std::string_view sourceName,
                                     const std::string& baseDirectory = ".");
// The same for a file of one line; a file of several is a files::FileError.
HostFile loadHostFile(const std::string& path);
HostFile parseHostText(std::string_view text, std::string_view sourceName,
                       const std::string& baseDirectory = ".");

// Checks the file against the build as a runtime configures its tags: store
// sizes, every header through UDrvValidHeader (a header the driver rewrites
// is an error, and so is one the build knows nothing of, which the CE driver
// accepts) and every address through UDrvValidAddress; and through
// UDrvGetType fits each write's value to the type its header takes (an
// integer given to a real header is widened). files::FileError on the first
// problem; a mistyped header is given the keyword it was likely meant to be.
// Returns warnings, from the driver's keyword table read for the build
// (tag_catalog.h): headers whose tags would read nothing or whose writes do
// no I/O, address fields that the driver would read as another number, and
// tags whose route the address does not say. hasSlots: the line's
// controller has slots (the driver's on-board branch); without, a tag for a
// slot goes to the remote line.
std::vector<HostFileWarning> checkHostFile(HostFile& file, Driver& driver, bool hasSlots);

}  // namespace varn::host
