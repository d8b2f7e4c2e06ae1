// The serial transport on real descriptors: the line settings it leaves on a
// pty that an earlier user left dirty, the reply-line reader through a socket
// pair, and a socket peer that went away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string>

#include "kernel_serial.h"
#include "line_settings.h"
#include "qor_errors.h"
#include "serial_port.h"

namespace varn::serial {
namespace {

using namespace std::chrono_literals;

// A pty whose slave the port opens; the master is only held open.
class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
      path_ = ::ptsname(master_);
    }
  }
  ~Pty() {
    if (master_ >= 0) ::close(master_);
  }
  const std::string& path() const { return path_; }

 private:
  int master_ = -1;
  std::string path_;
};

// Settings an earlier user of the device might have left: flow control of
// every kind, parity marking, line editing and echo.
void dirty(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios tio{};
  ASSERT_EQ(::tcgetattr(fd, &tio), 0);
  tio.c_iflag |= IXON | IXOFF | IXANY | IGNPAR | PARMRK | ISTRIP | ICRNL;
  tio.c_cflag |= CRTSCTS;
  tio.c_lflag |= ICANON | ECHO;
  ASSERT_EQ(::tcsetattr(fd, TCSANOW, &tio), 0);
  ::close(fd);
}

struct SettingsRow {
  const char* name;
  int baud;
  Parity parity;
  int dataBits;
  int stopBits;
  tcflag_t characterSize;
  tcflag_t parityFlags;  // of PARENB, PARODD, CMSPAR
};

class LineSettingsOnPty : public ::testing::TestWithParam<SettingsRow> {};

TEST_P(LineSettingsOnPty, RawFramingRateAndParityCheckingWhateverWasThere) {
  const SettingsRow& row = GetParam();
  Pty pty;
  ASSERT_FALSE(pty.path().empty());
  dirty(pty.path());
  PortSettings settings;
  settings.baud = row.baud;
  settings.parity = row.parity;
  settings.dataBits = row.dataBits;
  settings.stopBits = row.stopBits;

  // A pty forces 8 data bits and no parity onto whatever it is given, so the
  // character size and parity enable are pinned on what the port asks for.
  termios before{};
  {
    const int fd = ::open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::tcgetattr(fd, &before), 0);
    ::close(fd);
  }
  const termios asked = lineTermios(before, settings);
  EXPECT_EQ(asked.c_cflag & CSIZE, row.characterSize);
  EXPECT_EQ(asked.c_cflag & (PARENB | PARODD | CMSPAR), row.parityFlags);

  // The rest is what the pty holds after the open.
  SerialPort port;
  ASSERT_EQ(port.open(pty.path(), settings), QOR_OK);
  termios tio{};
  ASSERT_EQ(::tcgetattr(port.fd(), &tio), 0);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY), 0u) << "no software flow control";
  EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u) << "no hardware flow control";
  // A byte with a parity error reads as NUL: neither dropped (IGNPAR) nor
  // marked (PARMRK), and never stripped to 7 bits.
  EXPECT_EQ(tio.c_iflag & (IGNPAR | PARMRK | ISTRIP | ICRNL), 0u);
  EXPECT_EQ((tio.c_iflag & INPCK) != 0, row.parity != Parity::None);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(tio.c_cflag & (PARODD | CMSPAR), row.parityFlags & (PARODD | CMSPAR));
  EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, row.stopBits == 2);
  EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(tio.c_cc[VMIN], 0);
  EXPECT_EQ(tio.c_cc[VTIME], 0);
  EXPECT_EQ(reportedBaudRate(port.fd()), row.baud);
}

std::string rowName(const ::testing::TestParamInfo<SettingsRow>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LineSettingsOnPty,
    ::testing::Values(
        SettingsRow{"Common9600_8N1", 9600, Parity::None, 8, 1, CS8, 0},
        SettingsRow{"Lowest50_7E2", 50, Parity::Even, 7, 2, CS7, PARENB},
        SettingsRow{"Highest4000000_8O1", 4000000, Parity::Odd, 8, 1, CS8, PARENB | PARODD},
        SettingsRow{"Mark115200_7M1", 115200, Parity::Mark, 7, 1, CS7, PARENB | PARODD | CMSPAR},
        SettingsRow{"Space2400_6S2", 2400, Parity::Space, 6, 2, CS6, PARENB | CMSPAR},
        SettingsRow{"NonStandard250000_8N1", 250000, Parity::None, 8, 1, CS8, 0},
        SettingsRow{"NonStandard31250_5E1", 31250, Parity::Even, 5, 1, CS5, PARENB}),
    rowName);

// Settings that reach the port without the port-text parser (the simulator
// serving a device) are checked all the same, before the device is touched.
TEST(SerialPortOpen, SettingsOutsideTheirRangesAreRefused) {
  Pty pty;
  struct Bad {
    int baud;
    int dataBits;
    int stopBits;
    int code;
  };
  for (const Bad bad :
       {Bad{0, 8, 1, QOR_ERR_BAUD_RATE}, Bad{-9600, 8, 1, QOR_ERR_BAUD_RATE},
        Bad{kMaxBaudRate + 1, 8, 1, QOR_ERR_BAUD_RATE}, Bad{9600, 4, 1, QOR_ERR_PORT_TEXT},
        Bad{9600, 9, 1, QOR_ERR_PORT_TEXT}, Bad{9600, 8, 3, QOR_ERR_PORT_TEXT}}) {
    PortSettings settings;
    settings.baud = bad.baud;
    settings.dataBits = bad.dataBits;
    settings.stopBits = bad.stopBits;
    SerialPort port;
    EXPECT_EQ(port.open(pty.path(), settings), bad.code) << bad.baud << " " << bad.dataBits;
    EXPECT_FALSE(port.isOpen());
  }
}

// A child forked from the holder is another process, although it inherits
// the holder's descriptors and its table of held devices.
TEST(SerialPortOpen, AForkedChildIsRefusedTheDeviceItsParentHolds) {
  Pty pty;
  SerialPort port;
  ASSERT_EQ(port.open(pty.path(), PortSettings{}), QOR_OK);
  SerialPort again;
  ASSERT_EQ(again.open(pty.path(), PortSettings{}), QOR_OK) << "this process shares it";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SerialPort theirs;
    const int rc = theirs.open(pty.path(), PortSettings{});
    ::_exit(rc == QOR_ERR_PORT_IN_USE ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child got the device";
}

// The reader fed through a socket pair: bytes in, one line or an error out.
struct ReaderRow {
  const char* name;
  std::string bytes;
  int code;
  std::string text;
};

class ReplyLineReader : public ::testing::TestWithParam<ReaderRow> {};

TEST_P(ReplyLineReader, ReadsOneLine) {
  const ReaderRow& row = GetParam();
  std::array<int, 2> ends{};
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()), 0);
  SerialPort port;
  port.adopt(ends[0]);
  ASSERT_EQ(::write(ends[1], row.bytes.data(), row.bytes.size()),
            static_cast<ssize_t>(row.bytes.size()));
  // Everything is in before the read starts: the short deadline matters only
  // to the rows that never complete.
  std::array<char, 64> reply{};
  reply.fill('#');
  EXPECT_EQ(port.readLine(reply.data(), reply.size(), Clock::now() + 200ms), row.code);
  EXPECT_EQ(std::string(reply.data()), row.text);
  ::close(ends[1]);
}

std::string readerRowName(const ::testing::TestParamInfo<ReaderRow>& info) {
  return info.param.name;
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Bytes, ReplyLineReader,
    ::testing::Values(
        ReaderRow{"PlainLine", "!01K610\r", QOR_OK, "!01K610"},
        ReaderRow{"CarriageReturnInLeadingNoise", "\0\r!01K610\r"s, QOR_OK, "!01K610"},
        ReaderRow{"EveryKindOfLeadingNoise", "\x01\x7F\xFF\x80\n\r\t!01\r", QOR_OK, "!01"},
        ReaderRow{"NoiseLongerThanOneRead", std::string(600, '\0') + ">+1.5000\r", QOR_OK,
                  ">+1.5000"},
        ReaderRow{"BytesAbove7FInsideTheLine", "!01\xB0\xFF\r", QOR_OK, "!01\xB0\xFF"},
        ReaderRow{"NulInsideTheLine", "!01\0K610\r"s, QOR_ERR_CONTROL_CHARACTER, ""},
        ReaderRow{"LineFeedInsideTheLine", "!01\nK610\r", QOR_ERR_CONTROL_CHARACTER, ""},
        ReaderRow{"TabInsideTheLine", ">+1.0\t+2.0\r", QOR_ERR_CONTROL_CHARACTER, ""},
        ReaderRow{"DeleteInsideTheLine", "!01\x7F\r", QOR_ERR_CONTROL_CHARACTER, ""},
        ReaderRow{"ControlCharacterAndNoCarriageReturn", "!01\x02K", QOR_ERR_CONTROL_CHARACTER, ""},
        ReaderRow{"NoCarriageReturn", "!01K610", QOR_ERR_TIMEOUT, ""},
        ReaderRow{"NoiseOnly", "\0\r\r\xFF\n"s, QOR_ERR_TIMEOUT, ""},
        ReaderRow{"LineFillsTheBuffer", std::string(70, 'G') + "\r", QOR_ERR_REPLY_TOO_LONG,
                  std::string(63, 'G')}),
    readerRowName);

// A line that never stops sending (noise, or text after a control character)
// must not hold a read past its deadline: the read ends there even though
// input is still waiting, rather than when the line falls silent.
TEST(SerialPortRead, EndsAtItsDeadlineWhileInputKeepsComing) {
  for (const std::string& unit : {std::string(1, '\0'), std::string("!01\x01")}) {
    std::array<int, 2> ends{};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()), 0);
    SerialPort port;
    port.adopt(ends[0]);
    std::string waiting = unit;
    waiting.resize(32768, '\x01');
    ASSERT_EQ(::write(ends[1], waiting.data(), waiting.size()),
              static_cast<ssize_t>(waiting.size()));
    std::array<char, 64> reply{};
    EXPECT_EQ(port.readLine(reply.data(), reply.size(), Clock::now()),
              unit.size() == 1 ? QOR_ERR_TIMEOUT : QOR_ERR_CONTROL_CHARACTER);
    EXPECT_STREQ(reply.data(), "");
    int unread = 0;
    ASSERT_EQ(::ioctl(ends[0], FIONREAD, &unread), 0);
    EXPECT_GT(unread, 0) << "read on past its deadline";
    ::close(ends[1]);
  }
}

TEST(SerialPortPeer, AClosedSocketPeerIsALostDeviceAndRaisesNoSignal) {
  std::array<int, 2> ends{};
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()), 0);
  SerialPort port;
  port.adopt(ends[0]);
  ::close(ends[1]);
  // Writing to a socket without a peer raises SIGPIPE unless the write asks
  // it not to; the default action would end this process here.
  EXPECT_EQ(port.writeAll("$01DI\r", Clock::now() + 1s), QOR_ERR_DEVICE_LOST);

  // An exchange notices the hang-up at once rather than waiting its time-out
  // (the test's own time limit is far below it), and an adopted descriptor
  // stays lost: there is nothing to reopen.
  std::array<char, 64> reply{};
  constexpr int kLongTimeoutMs = 600000;
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(exchangeLine(port, "$01DI", false, kLongTimeoutMs, reply.data(), reply.size()),
              QOR_ERR_DEVICE_LOST);
    EXPECT_EQ(sendLine(port, "$01DI", false, kLongTimeoutMs), QOR_ERR_DEVICE_LOST);
  }
  EXPECT_TRUE(port.isOpen());
}

}  // namespace
}  // namespace varn::serial
