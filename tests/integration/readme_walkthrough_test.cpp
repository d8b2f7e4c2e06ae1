// The README's walk-through, run as a reader runs it: its shell commands as
// written (from the source tree, with the tools of this build in place of
// build/default/bin and the pty varn-sim printed in place of /dev/pts/5), its
// sample output lines ("# ..." under a command, where "..." stands for any
// text) held against what the programs print, and the poll through the
// driver builds with every read and write good. The commands for real
// hardware (a /dev/ttyUSB device) are left out: there is none here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host_run.h"

namespace {

using varn::host::test::jsonLines;
using varn::host::test::linesOf;
using varn::host::test::ProcessOptions;
using varn::host::test::ProcessResult;
using varn::host::test::runProcess;

const std::string kSourceDir = VARN_SOURCE_DIR;
const std::string kReadmeBin = "build/default/bin/";
const std::string kReadmePty = "/dev/pts/5";

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// One command of a shell block and the output lines the README shows for it.
struct Step {
  std::string command;
  std::vector<std::string> output;
};

// The ```sh blocks of the README's walk-through, each as its steps.
std::vector<std::vector<Step>> walkthroughBlocks() {
  const std::string readme = readFile(kSourceDir + "/README.md");
  const size_t start = readme.find("\n## A walk-through\n");
  if (start == std::string::npos) return {};
  const size_t end = readme.find("\n## ", start + 1);
  std::istringstream section(readme.substr(start, end - start));
  std::vector<std::vector<Step>> blocks;
  bool inBlock = false;
  bool continued = false;
  for (std::string line; std::getline(section, line);) {
    if (!inBlock) {
      if (line == "```sh") {
        inBlock = true;
        blocks.emplace_back();
      }
      continue;
    }
    if (line == "```") {
      inBlock = false;
      continue;
    }
    auto& steps = blocks.back();
    if (line.rfind("# ", 0) == 0) {
      if (!steps.empty()) steps.back().output.push_back(line.substr(2));
      continue;
    }
    const bool continues = !line.empty() && line.back() == '\\';
    if (continues) line.pop_back();
    if (continued) {
      steps.back().command += line;
    } else {
      steps.push_back({line, {}});
    }
    continued = continues;
  }
  return blocks;
}

// A README sample line against a printed one: "..." stands for any text.
bool sampleMatches(const std::string& sample, const std::string& printed) {
  std::string pattern;
  for (size_t i = 0; i < sample.size(); ++i) {
    if (sample.compare(i, 3, "...") == 0) {
      pattern += ".*";
      i += 2;
    } else if (std::string("\\^$.|?*+()[]{}").find(sample[i]) != std::string::npos) {
      pattern += std::string("\\") + sample[i];
    } else {
      pattern += sample[i];
    }
  }
  return std::regex_match(printed, std::regex(pattern));
}

// A command that runs until it is stopped (varn-sim): started in the source
// tree through the shell, its standard output read line by line.
class Background {
 public:
  explicit Background(const std::string& command) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const std::string script = "cd '" + kSourceDir + "' && exec " + command;
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    if (posix_spawn(&pid_, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    out_ = out[0];
  }
  ~Background() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) close(out_);
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // The first count lines of standard output; fewer when it ends first or
  // says nothing for a long while (a hung program fails, not hangs, the test).
  std::vector<std::string> firstLines(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (linesOf(text_).size() < count || (!text_.empty() && text_.back() != '\n')) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd fd{out_, POLLIN, 0};
      if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[1024];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      text_.append(buffer, static_cast<size_t>(n));
    }
    auto lines = linesOf(text_);
    if (lines.size() > count) lines.resize(count);
    return lines;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string text_;
};

// A command in the source tree through the shell, as typed.
ProcessResult runCommand(const std::string& command) {
  ProcessOptions options;
  options.timeout = std::chrono::seconds(60);
  return runProcess({"/bin/sh", "-c", "cd '" + kSourceDir + "' && " + command}, options);
}

// The poll through a driver build: every write good in every cycle, every
// read good but the K640 counters of the first cycle, which set the
// channels' modes and have no value yet (0x15008).
void expectEveryReadAndWriteGood(const ProcessResult& run, int cycles) {
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "") << "no warning, no failure";
  int reads = 0;
  int lastCycle = 0;
  for (const auto& event : jsonLines(run.out)) {
    const std::string kind = event["event"];
    if (kind != "read" && kind != "write") continue;
    lastCycle = event["cycle"];
    reads += kind == "read" ? 1 : 0;
    const bool configuring = kind == "read" && event["cycle"] == 1 &&
                             event["header"] == "Counter" &&
                             event["name"].get<std::string>().rfind("k640 ", 0) == 0;
    EXPECT_EQ(event["status"], configuring ? "0x15008" : "0") << event.dump();
  }
  EXPECT_EQ(lastCycle, cycles);
  EXPECT_GT(reads, 0);
}

TEST(ReadmeWalkthrough, RunsAsWritten) {
  const std::string bin = std::filesystem::path(VARN_HOST_PROGRAM).parent_path().string() + "/";
  std::vector<std::vector<Step>> blocks;
  for (auto& block : walkthroughBlocks()) {
    const bool realHardware = std::any_of(block.begin(), block.end(), [](const Step& step) {
      return step.command.find("/dev/ttyUSB") != std::string::npos;
    });
    if (!realHardware) blocks.push_back(std::move(block));
  }
  ASSERT_EQ(blocks.size(), 3u) << "serve the plant, talk to it, poll it";
  for (const auto& block : blocks) ASSERT_EQ(block.size(), 1u);
  const Step& serve = blocks[0][0];
  const Step& send = blocks[1][0];
  const Step& poll = blocks[2][0];
  ASSERT_EQ(serve.command.rfind(kReadmeBin + "varn-sim ", 0), 0u) << serve.command;

  Background sim(replaceAll(serve.command, kReadmeBin, bin));
  const auto served = sim.firstLines(serve.output.size());
  ASSERT_EQ(served.size(), serve.output.size());
  const std::string prefix = "varn-sim: serving remote line on ";
  ASSERT_EQ(served[0].rfind(prefix, 0), 0u) << served[0];
  const std::string pty = served[0].substr(prefix.size());
  for (size_t i = 0; i < served.size(); ++i) {
    EXPECT_TRUE(sampleMatches(replaceAll(serve.output[i], kReadmePty, pty), served[i]))
        << "README: " << serve.output[i] << "\nprinted: " << served[i];
  }

  const auto asHere = [&](const std::string& command) {
    return replaceAll(replaceAll(command, kReadmeBin, bin), kReadmePty, pty);
  };
  const ProcessResult sent = runCommand(asHere(send.command));
  EXPECT_EQ(sent.exitCode, 0) << sent.err;
  const auto printed = linesOf(sent.out);
  ASSERT_EQ(printed.size(), send.output.size()) << sent.out;
  for (size_t i = 0; i < printed.size(); ++i) {
    EXPECT_TRUE(sampleMatches(send.output[i], printed[i]))
        << "README: " << send.output[i] << "\nprinted: " << printed[i];
  }

  // As written, then (as the README says it does) with the CE build's file.
  const std::string pollCommand = asHere(poll.command);
  const std::regex cycles(R"(--cycles (\d+))");
  std::smatch count;
  ASSERT_TRUE(std::regex_search(pollCommand, count, cycles)) << pollCommand;
  for (const std::string& command :
       {pollCommand, replaceAll(pollCommand, "examples/host-x86.toml", "examples/host-ce.toml")}) {
    SCOPED_TRACE(command);
    expectEveryReadAndWriteGood(runCommand(command), std::stoi(count[1]));
  }
}

}  // namespace
