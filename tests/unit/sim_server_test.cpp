// ModuleServer over a pty, seen from the client side (open + termios raw):
// replies, their timing under faults, and the varn-sim program.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "line_framing.h"
#include "varn/sim/line/module_server.h"
#include "varn/sim/line/modules.h"

namespace varn::sim {
namespace {

using Clock = std::chrono::steady_clock;

class Client {
 public:
  explicit Client(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return;
    termios tio{};
    ::tcgetattr(fd_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd_, TCSANOW, &tio);
  }
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

  void send(const std::string& bytes) const {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  // Bytes up to and including the first CR, or what arrived before the time-out.
  std::string readLine(int timeoutMs) const {
    std::string line;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (line.empty() || line.back() != '\r') {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      pollfd pfd{fd_, POLLIN, 0};
      if (::poll(&pfd, 1, static_cast<int>(left)) <= 0) break;
      char c = 0;
      if (::read(fd_, &c, 1) != 1) break;
      line.push_back(c);
    }
    return line;
  }

  // A reply up to its CR as the reads hand it over, one entry per read(),
  // or the first maxPieces of them.
  std::vector<std::string> readPieces(int timeoutMs, size_t maxPieces = 64) const {
    std::vector<std::string> pieces;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (pieces.size() < maxPieces && (pieces.empty() || pieces.back().back() != '\r')) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd pfd{fd_, POLLIN, 0};
      if (left <= 0 || ::poll(&pfd, 1, static_cast<int>(left)) <= 0) break;
      char buffer[64];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      pieces.emplace_back(buffer, static_cast<size_t>(n));
    }
    return pieces;
  }

  std::string exchange(const std::string& command, int timeoutMs = 2000) const {
    send(command + "\r");
    return readLine(timeoutMs);
  }

 private:
  int fd_ = -1;
};

ModuleLine makeLine() {
  ModuleLine line;
  line.add<DigitalIoModule>(0x01, 8, 8).setInputs(0xA5);
  line.add<AnalogInputModule>(0x02, 2);
  return line;
}

TEST(SimModuleServer, AnswersOnAPty) {
  ModuleLine line = makeLine();
  ModuleServer server(line);
  const std::string path = server.startPty();
  EXPECT_TRUE(server.running());
  EXPECT_EQ(server.slavePath(), path);
  EXPECT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
  Client client(path);
  ASSERT_TRUE(client.ok());
  EXPECT_EQ(client.exchange("$01DI"), "!01000000A5\r");
  EXPECT_EQ(client.exchange("$01XX"), "?01\r");
  EXPECT_EQ(client.exchange("$09DI", 200), "");  // silence
  // Two commands in one write are answered in order.
  client.send("$01DO\r#02AI\r");
  EXPECT_EQ(client.readLine(2000), "!0100000000\r");
  EXPECT_EQ(client.readLine(2000), ">N+0.0000+0.0000\r");
  server.stop();
  EXPECT_FALSE(server.running());
  EXPECT_TRUE(server.slavePath().empty());
}

TEST(SimModuleServer, AnswersWithPacingOn) {
  ModuleLine line = makeLine();
  line.setBaud(9600);
  line.setChecksum(true);
  ModuleServer server(line);
  server.setPace(true);
  Client client(server.startPty());
  ASSERT_TRUE(client.ok());
  const std::string command = varn::protocol::frameLine("$01DI", true);
  client.send(command);
  EXPECT_EQ(client.readLine(2000), varn::protocol::frameLine("!01000000A5", true));
}

TEST(SimModuleServer, DropsOverlongLinesUpToTheirCarriageReturn) {
  ModuleLine line = makeLine();
  ModuleServer server(line);
  Client client(server.startPty());
  ASSERT_TRUE(client.ok());
  client.send("$01DI" + std::string(ModuleServer::kMaxLine + 100, 'x') + "\r");
  EXPECT_EQ(client.exchange("$01DI"), "!01000000A5\r");
  EXPECT_EQ(line.lineCount(), 1u);
}

TEST(SimModuleServer, LateRepliesComeAfterTheirDelayAndStopIsPrompt) {
  ModuleLine line = makeLine();
  line.setFault(0x01, {Fault::Kind::Late, 150, 1});
  ModuleServer server(line);
  Client client(server.startPty());
  ASSERT_TRUE(client.ok());
  client.send("$01DI\r");
  EXPECT_EQ(client.readLine(50), "");  // not yet
  EXPECT_EQ(client.readLine(3000), "!01000000A5\r");
  // A long delay in progress does not hold stop().
  line.setFault(0x01, {Fault::Kind::Late, 60'000});
  client.send("$01DI\r");
  while (line.lineCount() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto before = Clock::now();
  server.stop();
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(10));
}

// A late reply waits its delay while the server goes on: a command for
// another module that arrives meanwhile is answered at once, and the late
// reply follows at its time, neither dropped nor sent early.
TEST(SimModuleServer, LateReplyFollowsTheRepliesDueBeforeIt) {
  constexpr int kDelayMs = 300;
  ModuleLine line = makeLine();
  line.setFault(0x01, {Fault::Kind::Late, kDelayMs, 1});
  ModuleServer server(line);
  Client client(server.startPty());
  ASSERT_TRUE(client.ok());
  const auto sent = Clock::now();
  client.send("$01DI\r#02AI\r");
  EXPECT_EQ(client.readLine(3000), ">N+0.0000+0.0000\r");
  EXPECT_EQ(client.readLine(3000), "!01000000A5\r");
  EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(kDelayMs));
  // The same module asked again during its delay: the new reply goes first.
  line.setFault(0x01, {Fault::Kind::Late, kDelayMs, 1});
  client.send("$01DI\r$01DO\r");
  EXPECT_EQ(client.readLine(3000), "!0100000000\r");
  EXPECT_EQ(client.readLine(3000), "!01000000A5\r");
}

TEST(SimModuleServer, DripSendsTheReplyOneByteAtATime) {
  constexpr int kGapMs = 20;
  const std::string reply = "!01000000A5\r";
  ModuleLine line = makeLine();
  line.setFault(0x01, {Fault::Kind::Drip, kGapMs});
  ModuleServer server(line);
  Client client(server.startPty());
  ASSERT_TRUE(client.ok());
  const auto sent = Clock::now();
  client.send("$01DI\r");
  const auto pieces = client.readPieces(5000);
  const auto elapsed = Clock::now() - sent;
  std::string whole;
  for (const auto& piece : pieces) whole += piece;
  EXPECT_EQ(whole, reply);
  EXPECT_GT(pieces.size(), 1u) << "a reader that returns on its first read has a part";
  EXPECT_GE(elapsed, std::chrono::milliseconds(kGapMs) * static_cast<int>(reply.size() - 1));
  // The next reply follows the drip, not inside it.
  line.setFault(0x01, {Fault::Kind::Drip, kGapMs, 1});
  client.send("$01DI\r#02AI\r");
  EXPECT_EQ(client.readLine(5000), reply);
  EXPECT_EQ(client.readLine(5000), ">N+0.0000+0.0000\r");
  // A drip in progress does not hold stop().
  line.setFault(0x01, {Fault::Kind::Drip, 60'000});
  client.send("$01DI\r");
  EXPECT_EQ(client.readPieces(3000, 1), std::vector<std::string>{"!"});
  const auto before = Clock::now();
  server.stop();
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(10));
}

TEST(SimModuleServer, ValuesChangeWhileServing) {
  ModuleLine line = makeLine();
  auto& dio = line.module<DigitalIoModule>(0x01);
  ModuleServer server(line);
  Client client(server.startPty());
  ASSERT_TRUE(client.ok());
  std::atomic<bool> done{false};
  std::thread writer([&] {
    uint32_t word = 0;
    while (!done.load()) dio.setInputs(++word & 0xFF);
  });
  for (int i = 0; i < 50; ++i) {
    const std::string reply = client.exchange("$01DI");
    ASSERT_EQ(reply.size(), 12u) << reply;
    EXPECT_EQ(reply.substr(0, 9), "!01000000");
  }
  done.store(true);
  writer.join();
  dio.setInputs(0x3C);
  EXPECT_EQ(client.exchange("$01DI"), "!010000003C\r");
}

// The served line follows its plant clock: a test holds it, and the replies
// on the pty show the inputs at that time; a written output reaches its wired
// input by the next command.
TEST(SimModuleServer, RepliesFollowTheHeldPlantClockAndWires) {
  using namespace std::chrono_literals;
  ModuleLine line;
  auto& dio = line.add<DigitalIoModule>(0x01, 4, 4);
  dio.setBehaviour(0, SquareWave{100ms, 50ms});
  line.add<CounterModule>(0x04, 1).setRate(0, CountRate{10.0});
  line.addWire({0x01, 2, 0x01, 3});
  ModuleServer server(line);
  Client client(server.startPty());
  ASSERT_TRUE(client.ok());

  line.clock().hold(1025ms);
  EXPECT_EQ(client.exchange("$01DI"), "!0100000001\r");
  EXPECT_EQ(client.exchange("#04CN00"), ">0000000010\r");
  line.clock().hold(1075ms);
  EXPECT_EQ(client.exchange("$01DI"), "!0100000000\r");
  EXPECT_EQ(client.exchange("#01DO021"), ">\r");
  EXPECT_EQ(client.exchange("$01DI"), "!0100000008\r");
  EXPECT_EQ(client.exchange("#01DC00"), ">0000000010\r") << "rising edges at 0.1 s to 1.0 s";
}

// Each paced chunk's lateness is kept: at 9600 baud a chunk is one byte.
TEST(SimModuleServer, PacedChunksRecordTheirLateness) {
  ModuleLine line = makeLine();
  line.setBaud(9600);
  ModuleServer server(line);
  server.setPace(true);
  Client client(server.startPty());
  ASSERT_TRUE(client.ok());
  EXPECT_EQ(client.exchange("$01DI"), "!01000000A5\r");
  // The last chunk is recorded after its write returns, which the reader may see first.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (server.pacingLateness().size() < 12 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto lateness = server.pacingLateness();
  ASSERT_EQ(lateness.size(), 12u) << "one entry per byte of !01000000A5 CR";
  for (const auto late : lateness) EXPECT_GE(late.count(), 0) << "no chunk leaves early";

  server.setPace(false);
  EXPECT_EQ(client.exchange("$01DI"), "!01000000A5\r");
  EXPECT_EQ(server.pacingLateness().size(), 12u) << "unpaced replies are not timed";
}

#ifdef VARN_SIM_PROGRAM
// Runs varn-sim with a plant text; returns its exit status, its first stdout
// line and stderr text. With serve set, exchanges one command before SIGTERM.
struct RunResult {
  int status = -1;
  std::string firstLine;
  std::string errors;
  std::string reply;
};

RunResult runProgram(const std::string& plantText, bool serve) {
  // One file per test and process: ctest runs the cases in parallel.
  const std::string path = ::testing::TempDir() + "sim_server_plant_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                           std::to_string(::getpid()) + ".toml";
  FILE* file = std::fopen(path.c_str(), "w");
  std::fputs(plantText.c_str(), file);
  std::fclose(file);
  int out[2];
  int err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    ::execl(VARN_SIM_PROGRAM, "varn-sim", path.c_str(), "--log", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  RunResult result;
  const auto readUntilNewline = [](int fd, int timeoutMs) {
    std::string text;
    char c = 0;
    while (true) {
      pollfd pfd{fd, POLLIN, 0};
      if (::poll(&pfd, 1, timeoutMs) <= 0 || ::read(fd, &c, 1) != 1 || c == '\n') break;
      text.push_back(c);
    }
    return text;
  };
  if (serve) {
    result.firstLine = readUntilNewline(out[0], 5000);
    const std::string prefix = "varn-sim: serving remote line on ";
    if (result.firstLine.rfind(prefix, 0) == 0) {
      Client client(result.firstLine.substr(prefix.size()));
      if (client.ok()) result.reply = client.exchange("$01DI");
    }
    ::kill(pid, SIGTERM);
  }
  result.errors = readUntilNewline(err[0], 5000);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ::close(out[0]);
  ::close(err[0]);
  std::remove(path.c_str());
  return result;
}

TEST(SimProgram, ServesAPlantUntilSigterm) {
  const RunResult result =
      runProgram("[[remote.module]]\naddress = 1\nkind = \"dio\"\ndi = 0x5A\n", true);
  EXPECT_EQ(result.firstLine.rfind("varn-sim: serving remote line on /dev/pts/", 0), 0u)
      << result.firstLine;
  EXPECT_EQ(result.reply, "!010000005A\r");
  EXPECT_EQ(result.status, 0) << result.errors;
}

TEST(SimProgram, BadPlantExitsWithStatus2NamingFileAndLine) {
  const RunResult result =
      runProgram("[remote]\n[[remote.module]]\naddress = 1\nkind = \"relay\"\n", false);
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.errors.find("sim_server_plant_"), std::string::npos) << result.errors;
  EXPECT_NE(result.errors.find(".toml:4: unknown module kind \"relay\""), std::string::npos)
      << result.errors;
}
#endif

}  // namespace
}  // namespace varn::sim
