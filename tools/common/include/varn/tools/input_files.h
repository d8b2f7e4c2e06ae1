// Checks on the files a tool is given, before a parser sees them: a
// directory reads as an empty file, and an empty plant serves nothing.
#pragma once

#include <optional>
#include <string>

namespace varn::tools {

// Why path cannot be read as an input file ("cannot open: Is a directory",
// "cannot open: No such file or directory"); nullopt when it can.
std::optional<std::string> unreadableInputFile(const std::string& path);

}  // namespace varn::tools
