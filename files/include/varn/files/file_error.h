// The error of an input file that cannot be read or is wrong, whatever the
// file: what() is "FILE:LINE: problem", or "FILE: problem" when no line
// applies (the file cannot be opened, or the whole file is at fault).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace varn::files {

class FileError : public std::runtime_error {
 public:
  FileError(std::string file, uint32_t line, std::string problem);
  const std::string& file() const { return file_; }
  uint32_t line() const { return line_; }
  const std::string& problem() const { return problem_; }

 private:
  std::string file_;
  uint32_t line_;
  std::string problem_;
};

}  // namespace varn::files
