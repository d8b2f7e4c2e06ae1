#include "varn/files/file_error.h"

#include <utility>

namespace varn::files {

FileError::FileError(std::string file, uint32_t line, std::string problem)
    : std::runtime_error(line > 0 ? file + ":" + std::to_string(line) + ": " + problem
                                  : file + ": " + problem),
      file_(std::move(file)),
      line_(line),
      problem_(std::move(problem)) {}

}  // namespace varn::files
