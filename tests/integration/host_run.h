// What the varn-host program tests share: running the program, reading its
// JSON lines, writing a host file for one test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "host_process.h"

namespace varn::host::test {

inline ProcessResult runHost(std::vector<std::string> args, ProcessOptions options = {}) {
  args.insert(args.begin(), VARN_HOST_PROGRAM);
  return runProcess(args, options);
}

inline std::vector<nlohmann::json> jsonLines(const std::string& out) {
  std::vector<nlohmann::json> events;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) events.push_back(nlohmann::json::parse(line));
  return events;
}

// A file in the test's temporary folder, named apart from other test processes.
inline std::string writeFile(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "_" + name;
  std::ofstream(path) << text;
  return path;
}

}  // namespace varn::host::test
