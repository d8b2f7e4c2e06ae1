// The SDK's serial line when things go wrong outside it: another process on
// the device, the device going away and coming back, replies that come after
// their time-out, two handles on one device from two threads.
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "pcuart.h"
#include "qorsdk.h"
#include "varn/sim/line/digital_io_module.h"
#include "varn/sim/line/module_line.h"
#include "varn/sim/line/module_server.h"

extern char** environ;

namespace {

using varn::sim::Fault;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kRemote = QOR_REMOTE;

// A directory of its own under the test's temp dir, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = ::testing::TempDir() + "varn_line_XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Points link at target, replacing what it pointed at in one step.
void pointLink(const fs::path& link, const std::string& target) {
  const fs::path staged = link.string() + ".new";
  fs::remove(staged);
  fs::create_symlink(target, staged);
  fs::rename(staged, link);
}

// What uart_Open of portText gives in another process: QOR_OK or the code.
int openInAnotherProcess(const std::string& portText) {
  std::array<int, 2> pipe{};
  if (::pipe(pipe.data()) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe[0]);
  std::string program = VARN_PORT_OPEN_PROBE;
  std::string argument = portText;
  std::array<char*, 3> argv{program.data(), argument.data(), nullptr};
  pid_t child = -1;
  const int spawned =
      ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  std::string output;
  std::array<char, 64> chunk{};
  ssize_t n = 0;
  while (spawned == 0 && (n = ::read(pipe[0], chunk.data(), chunk.size())) > 0) {
    output.append(chunk.data(), static_cast<size_t>(n));
  }
  ::close(pipe[0]);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<int>(std::strtol(output.c_str(), nullptr, 0));
}

// A line served on a pty that the test can take away and bring back.
class ServedLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    module04_ = &line_.add<varn::sim::DigitalIoModule>(0x04, 8, 8);
    module05_ = &line_.add<varn::sim::DigitalIoModule>(0x05, 8, 8);
    module04_->setDiCount(1, 404);
    module05_->setDiCount(1, 505);
    serve();
  }
  void TearDown() override {
    for (const int handle : handles_) uart_Close(handle);
    if (server_) server_->stop();
    for (const char* name :
         {"VARN_PORT_COM9", "VARN_PORT_COM8", "VARN_PORT_LOCKA", "VARN_PORT_LOCKB"}) {
      unsetenv(name);
    }
  }

  // A new server on a new pty, reached through the link.
  void serve() {
    server_ = std::make_unique<varn::sim::ModuleServer>(line_);
    pointLink(link(), server_->startPty());
  }

  int open(const char* portText, int timeoutMs) {
    const int handle = uart_Open(portText);
    EXPECT_GE(handle, 1) << portText << ": 0x" << std::hex << qor_GetLastError();
    if (handle >= 1) {
      handles_.push_back(handle);
      EXPECT_TRUE(uart_SetTimeOut(handle, timeoutMs, QOR_TIMEOUT_KIND_DRIVER));
    }
    return handle;
  }

  fs::path link() const { return dir_.path() / "com9"; }

  // DI counter 1 of a module: the reply ">dddddddddd" carries no address.
  int readCount(int handle, int address, uint32_t& count) {
    count = 0;
    return qor_ReadDICNT(handle, address | kRemote, 1, 8, &count) ? QOR_OK : qor_GetLastError();
  }

  TempDir dir_;
  varn::sim::ModuleLine line_;
  std::unique_ptr<varn::sim::ModuleServer> server_;
  varn::sim::DigitalIoModule* module04_ = nullptr;
  varn::sim::DigitalIoModule* module05_ = nullptr;
  std::vector<int> handles_;
};

TEST_F(ServedLine, AnotherProcessIsRefusedTheDeviceThisOneShares) {
  setenv("VARN_PORT_LOCKA", server_->slavePath().c_str(), 1);
  setenv("VARN_PORT_LOCKB", link().c_str(), 1);  // the same device by another path
  const int first = open("LOCKA,115200,N,8,1", 1000);
  const int second = open("LOCKB,115200,N,8,1", 1000);
  ASSERT_GE(first, 1);
  ASSERT_GE(second, 1);
  uint32_t count = 0;
  ASSERT_EQ(readCount(first, 0x04, count), QOR_OK);
  EXPECT_EQ(count, 404u);
  ASSERT_EQ(readCount(second, 0x05, count), QOR_OK);
  EXPECT_EQ(count, 505u);

  EXPECT_EQ(openInAnotherProcess("LOCKA,115200,N,8,1"), QOR_ERR_PORT_IN_USE);
  EXPECT_EQ(openInAnotherProcess("LOCKB,9600,E,7,1"), QOR_ERR_PORT_IN_USE);
  uart_Close(first);
  handles_.erase(handles_.begin());
  EXPECT_EQ(openInAnotherProcess("LOCKA,115200,N,8,1"), QOR_ERR_PORT_IN_USE)
      << "the second handle still holds it";
  ASSERT_EQ(readCount(second, 0x04, count), QOR_OK);
  uart_Close(second);
  handles_.clear();
  EXPECT_EQ(openInAnotherProcess("LOCKA,115200,N,8,1"), QOR_OK);
}

// The SDK and the PC serial library are two libraries on one transport: a
// device the one holds is this process's device for the other too, so the
// second open shares it rather than finding it held by another process, and
// the device stays held until the last handle of either library lets go.
TEST_F(ServedLine, TheSdkAndThePcSerialLibraryHoldOneDeviceOnce) {
  setenv("VARN_PORT_LOCKA", server_->slavePath().c_str(), 1);
  setenv("VARN_PORT_COM8", link().c_str(), 1);  // the same device by another path
  const int sdkHandle = open("LOCKA,115200,N,8,1", 1000);
  ASSERT_GE(sdkHandle, 1);
  const uint16_t opened = Uart_Open(8, "115200,N,8,1");
  ASSERT_EQ(opened, 0) << Uart_ErrorText(opened);
  std::array<char, QOR_REPLY_MAX> reply{};
  uint16_t scratch = 0;
  ASSERT_EQ(Uart_SendCmd(8, "#05DC01", reply.data(), 1000, 0, &scratch), 0);
  EXPECT_STREQ(reply.data(), ">0000000505");
  uint32_t count = 0;
  ASSERT_EQ(readCount(sdkHandle, 0x04, count), QOR_OK);
  EXPECT_EQ(count, 404u);

  uart_Close(sdkHandle);
  handles_.clear();
  EXPECT_EQ(openInAnotherProcess("LOCKA,115200,N,8,1"), QOR_ERR_PORT_IN_USE)
      << "the PC serial library's port still holds it";
  ASSERT_EQ(Uart_SendCmd(8, "#04DC01", reply.data(), 1000, 0, &scratch), 0);
  EXPECT_STREQ(reply.data(), ">0000000404");
  ASSERT_EQ(Uart_Close(8), 0);
  EXPECT_EQ(openInAnotherProcess("LOCKA,115200,N,8,1"), QOR_OK);
}

TEST_F(ServedLine, ALostDeviceFailsFastAndTheSameHandleWorksOnceItIsBack) {
  setenv("VARN_PORT_COM9", link().c_str(), 1);
  // A time-out the test would notice: a lost device must not wait it out.
  constexpr int kLongTimeoutMs = 600000;
  const int handle = open("COM9,115200,N,8,1", kLongTimeoutMs);
  ASSERT_GE(handle, 1);
  uint32_t count = 0;
  ASSERT_EQ(readCount(handle, 0x04, count), QOR_OK);

  // The simulator goes away and its link with it.
  server_->stop();
  fs::remove(link());
  EXPECT_EQ(readCount(handle, 0x04, count), QOR_ERR_DEVICE_LOST) << "the hang-up";
  EXPECT_EQ(readCount(handle, 0x05, count), QOR_ERR_DEVICE_LOST) << "the reopen finds nothing";
  std::array<char, QOR_REPLY_MAX> reply{};
  EXPECT_FALSE(uart_SendCmd(handle, "$04DI", reply.data()));
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_DEVICE_LOST);

  // It comes back on another pty behind the same name.
  module05_->setDiCount(1, 5050);
  serve();
  ASSERT_EQ(readCount(handle, 0x05, count), QOR_OK);
  EXPECT_EQ(count, 5050u);
  ASSERT_TRUE(uart_SendCmd(handle, "#04DC01", reply.data()));
  EXPECT_STREQ(reply.data(), ">0000000404");
}

// A reply that comes after its time-out, and the next command on the line
// goes to another module whose reply looks the same (no address in ">").
struct LateRow {
  const char* name;
  bool checksum;
  int lateByMs;  // past the time-out
  int pauseMs;   // before the next command
};

class LateReply : public ServedLine, public ::testing::WithParamInterface<LateRow> {};

constexpr int kLateTimeoutMs = 300;

TEST_P(LateReply, NeverAnswersTheNextCommand) {
  const LateRow& row = GetParam();
  setenv("VARN_PORT_COM9", link().c_str(), 1);
  const int handle = open("COM9,115200,N,8,1", kLateTimeoutMs);
  ASSERT_GE(handle, 1);
  line_.setChecksum(row.checksum);
  ASSERT_TRUE(uart_EnableCheckSum(handle, row.checksum ? 1 : 0));
  line_.setFault(0x04, Fault{Fault::Kind::Late, kLateTimeoutMs + row.lateByMs, 1});

  uint32_t count = 0;
  EXPECT_EQ(readCount(handle, 0x04, count), QOR_ERR_TIMEOUT);
  std::this_thread::sleep_for(std::chrono::milliseconds(row.pauseMs));
  ASSERT_EQ(readCount(handle, 0x05, count), QOR_OK);
  EXPECT_EQ(count, 505u) << "module 05's own count, not 04's late one";
  ASSERT_EQ(readCount(handle, 0x04, count), QOR_OK);
  EXPECT_EQ(count, 404u);
}

INSTANTIATE_TEST_SUITE_P(
    Lateness, LateReply,
    ::testing::Values(
        // Lands before the next command goes out.
        LateRow{"ByALittle", false, 50, 150}, LateRow{"ByALittleWithChecksum", true, 50, 150},
        // Would land in the middle of the next exchange, sent straight after
        // the time-out: the guard holds that command back until it is in.
        LateRow{"ByALot", false, 100, 0}, LateRow{"ByALotWithChecksum", true, 100, 0}),
    [](const ::testing::TestParamInfo<LateRow>& row) { return std::string(row.param.name); });

TEST_F(ServedLine, TwoHandlesOnOneDeviceTakeTurnsAcrossThreads) {
  setenv("VARN_PORT_LOCKA", server_->slavePath().c_str(), 1);
  setenv("VARN_PORT_LOCKB", link().c_str(), 1);
  const int first = open("LOCKA,115200,N,8,1", 2000);
  const int second = open("LOCKB,115200,N,8,1", 2000);
  ASSERT_GE(first, 1);
  ASSERT_GE(second, 1);
  constexpr int kReads = 100;
  // Each thread reads its own module through its own handle: interleaved
  // exchanges on the one descriptor would drop or swap the replies.
  const auto readMany = [&](int handle, int address, uint32_t expected, int& good) {
    for (int i = 0; i < kReads; ++i) {
      uint32_t count = 0;
      if (readCount(handle, address, count) == QOR_OK && count == expected) ++good;
    }
  };
  int good04 = 0;
  int good05 = 0;
  std::thread other([&] { readMany(second, 0x05, 505, good05); });
  readMany(first, 0x04, 404, good04);
  other.join();
  EXPECT_EQ(good04, kReads);
  EXPECT_EQ(good05, kReads);
}

}  // namespace
