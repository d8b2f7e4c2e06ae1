/*
 * Checks the path with stat before any parser opens it: a failure reports its errno text, and a
 * directory reports the EISDIR text instead of reading as empty.
 */
#include "varn/tools/input_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace varn::tools {

std::optional<std::string> unreadableInputFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "cannot open: " + std::string(std::strerror(errno));
  if (S_ISDIR(info.st_mode)) return "cannot open: " + std::string(std::strerror(EISDIR));
  return std::nullopt;
}

}  // namespace varn::tools
