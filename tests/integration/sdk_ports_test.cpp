// Opening ports and reading replies at the edges: port texts against real
// ptys, overlong lines, and the PC serial library.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pcuart.h"
#include "qorsdk.h"
#include "varn/sim/line/digital_io_module.h"
#include "varn/sim/line/module_line.h"
#include "varn/sim/line/module_server.h"

namespace {

// A bare pty whose master the test writes to by hand.
class RawPty {
 public:
  // The master is put in raw mode so the bytes the test writes reach the slave side, the one the
  // SDK opens, as written.
  RawPty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master_);
    unlockpt(master_);
    path_ = ptsname(master_);
    termios tio{};
    tcgetattr(master_, &tio);
    cfmakeraw(&tio);
    tcsetattr(master_, TCSANOW, &tio);
  }
  ~RawPty() { close(master_); }
  const std::string& path() const { return path_; }
  void write(const std::string& bytes) const {
    // An ASSERT in a void member ends only this call; the test goes on, marked failed.
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

 private:
  int master_ = -1;
  std::string path_;
};

TEST(SdkPorts, OpensEveryParityAndFraming) {
  RawPty pty;
  setenv("VARN_PORT_TTY3", pty.path().c_str(), 1);
  // Every parity letter N, E, O, M and S and an empty parity field open, as do 5 data bits and 2
  // stop bits. 123 opens although it is not among the standard rates, and 4000000 is the highest
  // rate that opens.
  for (const char* text : {"TTY3,9600,N,8,1", "TTY3,19200,E,7,2", "TTY3,115200,O,8,1",
                           "TTY3,4800,M,7,1", "TTY3,4800,S,8,1", "TTY3,9600,,8,1", "TTY3,50,N,5,2",
                           "TTY3,4000000,N,8,1", "TTY3,123,N,8,1"}) {
    const int handle = uart_Open(text);
    EXPECT_GE(handle, 1) << text << ": 0x" << std::hex << qor_GetLastError();
    if (handle >= 1) {
      EXPECT_TRUE(uart_Close(handle)) << text;
    }
  }
  unsetenv("VARN_PORT_TTY3");
}

TEST(SdkPorts, BadPortTextsFailWithNamedCodes) {
  unsetenv("VARN_PORT_TTY9");
  setenv("VARN_PORT_GONE", "/nonexistent/tty", 1);
  struct Case {
    const char* text;
    int code;
  };
  // Each bad text gets its own code: a missing or out-of-range field is QOR_ERR_PORT_TEXT, a rate
  // of 0 or above 4000000 is QOR_ERR_BAUD_RATE, a name with no device is QOR_ERR_UNKNOWN_PORT, and
  // a device path that is not there is QOR_ERR_DEVICE.
  const Case cases[] = {
      {"COM3,9600,N,8", QOR_ERR_PORT_TEXT},
      {"COM3,9600,Q,8,1", QOR_ERR_PORT_TEXT},
      {"COM3,9600,N,8,3", QOR_ERR_PORT_TEXT},
      {"COM3,9600,N,9,1", QOR_ERR_PORT_TEXT},
      {"COM3,0,N,8,1", QOR_ERR_BAUD_RATE},
      {"COM3,4000001,N,8,1", QOR_ERR_BAUD_RATE},
      {"", QOR_ERR_PORT_TEXT},
      {"TTY9,9600,N,8,1", QOR_ERR_UNKNOWN_PORT},
      {"COM0,9600,N,8,1", QOR_ERR_UNKNOWN_PORT},
      {"GONE,9600,N,8,1", QOR_ERR_DEVICE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(uart_Open(c.text), -1) << c.text;
    EXPECT_EQ(qor_GetLastError(), c.code) << c.text;
  }
  // A null text is an argument error, unlike the empty text, which fails as QOR_ERR_PORT_TEXT.
  EXPECT_EQ(uart_Open(nullptr), -1);
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_ARGUMENT);
  unsetenv("VARN_PORT_GONE");
}

TEST(SdkPorts, AnEndlessLineNeverOverflowsTheReplyBuffer) {
  RawPty pty;
  setenv("VARN_PORT_RAW", pty.path().c_str(), 1);
  const int handle = uart_Open("RAW,115200,N,8,1");
  ASSERT_GE(handle, 1);
  // The overlong line ends the read as soon as the buffer is full, so a long
  // time-out costs nothing and leaves room for a slow writer thread.
  ASSERT_TRUE(uart_SetTimeOut(handle, 5000, 0));

  // The reply buffer is exactly QOR_REPLY_MAX bytes, followed by a guard.
  struct Guarded {
    // Arrays of char need no padding, so guard starts on the byte right after reply's last.
    std::array<char, QOR_REPLY_MAX> reply;
    std::array<char, 64> guard;
  } buffer{};
  // Any guard byte that no longer holds this fill shows a write past the reply buffer.
  buffer.guard.fill('\x5A');
  // Written once the command is out: the SDK drops what arrived before it.
  std::thread garbage([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pty.write(std::string(5000, 'G'));
  });
  EXPECT_FALSE(uart_SendCmd(handle, "$01DI", buffer.reply.data()));
  garbage.join();
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_REPLY_TOO_LONG);
  // The reply is cut to QOR_REPLY_MAX - 1 characters and terminated, which fills the buffer
  // exactly.
  EXPECT_EQ(std::strlen(buffer.reply.data()), static_cast<size_t>(QOR_REPLY_MAX - 1));
  for (char c : buffer.guard) ASSERT_EQ(c, '\x5A');

  // Garbage with no carriage return, shorter than the buffer: a time-out.
  ASSERT_TRUE(uart_SetTimeOut(handle, 300, 0));
  std::thread shortGarbage([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pty.write(std::string(100, 'H'));
  });
  EXPECT_FALSE(uart_SendCmd(handle, "$01DI", buffer.reply.data()));
  shortGarbage.join();
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_TIMEOUT);
  for (char c : buffer.guard) ASSERT_EQ(c, '\x5A');
  uart_Close(handle);
  unsetenv("VARN_PORT_RAW");
}

// The port lookup the tools use: the device uart_Open would open, bounded.
TEST(SdkPorts, PortDeviceIsWhereTheNameLeads) {
  // COM5 is set but empty, so the default stands. The cases show COMn's default is /dev/ttyS(n-1):
  // COM1 gives /dev/ttyS0 and COM5 gives /dev/ttyS4.
  setenv("VARN_PORT_TTY3", "/dev/pts/77", 1);
  setenv("VARN_PORT_COM5", "", 1);  // empty: the default stands
  struct Case {
    const char* name;
    const char* device;  // null: no device, QOR_ERR_UNKNOWN_PORT
  };
  // Names match without regard to case, as tty3 shows. TTY4 has no variable and no default, and
  // COM0, "COM 1" and "" have no device.
  for (const Case& c :
       {Case{"TTY3", "/dev/pts/77"}, Case{"tty3", "/dev/pts/77"}, Case{"COM1", "/dev/ttyS0"},
        Case{"COM5", "/dev/ttyS4"}, Case{"TTY4", nullptr}, Case{"COM0", nullptr},
        Case{"COM 1", nullptr}, Case{"", nullptr}}) {
    std::array<char, 64> buffer{};
    // Filled with 'x', so a failure must clear the first byte to leave "" rather than leave the
    // buffer as it was.
    buffer.fill('x');
    const int found = qor_GetPortDevice(c.name, buffer.data(), static_cast<int>(buffer.size()));
    if (c.device != nullptr) {
      EXPECT_EQ(found, 1) << c.name;
      EXPECT_STREQ(buffer.data(), c.device) << c.name;
    } else {
      EXPECT_EQ(found, 0) << c.name;
      EXPECT_EQ(qor_GetLastError(), QOR_ERR_UNKNOWN_PORT) << c.name;
      EXPECT_STREQ(buffer.data(), "") << c.name;
    }
  }
  unsetenv("VARN_PORT_TTY3");
  unsetenv("VARN_PORT_COM5");
}

TEST(SdkPorts, PortDeviceNeverWritesPastTheBuffer) {
  // 11 characters need 12 bytes with the terminator. At size 12 the copy fits and byte 12 stays
  // 'x'. At size 11 it is refused, and only byte 0 is cleared.
  setenv("VARN_PORT_TTY3", "/dev/pts/77", 1);  // 11 characters
  std::array<char, 16> buffer{};
  // Room for the path and its terminator, exactly.
  buffer.fill('x');
  ASSERT_EQ(qor_GetPortDevice("TTY3", buffer.data(), 12), 1);
  EXPECT_STREQ(buffer.data(), "/dev/pts/77");
  EXPECT_EQ(buffer[12], 'x');
  // One byte short: refused, the buffer empty, nothing past it touched.
  buffer.fill('x');
  EXPECT_EQ(qor_GetPortDevice("TTY3", buffer.data(), 11), 0);
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_ARGUMENT);
  EXPECT_EQ(buffer[0], '\0');
  for (size_t i = 1; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 'x') << i;
  // No buffer, no room, no name.
  buffer.fill('x');
  // Size 0 writes nothing, not even a terminator.
  EXPECT_EQ(qor_GetPortDevice("TTY3", buffer.data(), 0), 0);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(qor_GetPortDevice("TTY3", nullptr, 16), 0);
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_ARGUMENT);
  EXPECT_EQ(qor_GetPortDevice(nullptr, buffer.data(), 16), 0);
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_ARGUMENT);
  unsetenv("VARN_PORT_TTY3");
}

TEST(SdkPorts, StandardBaudRatesAscendAndCopyBounded) {
  // A null array of size 0 returns only the count, so the test can size its vector one larger and
  // see that nothing is written past the count.
  const int count = qor_GetStandardBaudRates(nullptr, 0);
  ASSERT_GT(count, 2);
  std::vector<int> rates(static_cast<size_t>(count) + 1, -1);
  EXPECT_EQ(qor_GetStandardBaudRates(rates.data(), count), count);
  EXPECT_EQ(rates.front(), 50);
  EXPECT_EQ(rates[static_cast<size_t>(count) - 1], 4000000);
  EXPECT_EQ(rates.back(), -1) << "written past the count";
  EXPECT_TRUE(std::is_sorted(rates.begin(), rates.end() - 1));
  EXPECT_TRUE(std::binary_search(rates.begin(), rates.end() - 1, 9600));
  EXPECT_FALSE(std::binary_search(rates.begin(), rates.end() - 1, 123));
  std::array<int, 3> few{-1, -1, -1};
  // A short array still gets the full count back, but only its first 2 entries are written; few[2]
  // keeps its -1.
  EXPECT_EQ(qor_GetStandardBaudRates(few.data(), 2), count);
  EXPECT_EQ(few[0], 50);
  EXPECT_EQ(few[2], -1);
}

class PcUartLine : public ::testing::Test {
 protected:
  void SetUp() override {
    dio_ = &line_.add<varn::sim::DigitalIoModule>(0x05, 8, 8);
    setenv("VARN_PORT_COM7", server_.startPty().c_str(), 1);
    // The PC serial library takes a port number: 7 opens the device that VARN_PORT_COM7 names,
    // here the simulator's pty.
    ASSERT_EQ(Uart_Open(7, "115200,N,8,1"), 0);
  }
  void TearDown() override {
    Uart_Close(7);
    server_.stop();
    unsetenv("VARN_PORT_COM7");
  }
  varn::sim::ModuleLine line_;
  varn::sim::ModuleServer server_{line_};
  varn::sim::DigitalIoModule* dio_ = nullptr;
};

TEST_F(PcUartLine, ExchangesWithAndWithoutChecksum) {
  dio_->setInputs(0x0F);
  std::array<char, QOR_REPLY_MAX> reply{};
  uint16_t scratch = 77;
  // The sixth argument turns checksums on, as the later 1 does. scratch starts at 77 only to have
  // a value before the call.
  ASSERT_EQ(Uart_SendCmd(7, "$05DI", reply.data(), 200, 0, &scratch), 0);
  EXPECT_STREQ(reply.data(), "!050000000F");

  line_.setChecksum(true);
  ASSERT_EQ(Uart_SendCmd(7, "$05DI", reply.data(), 200, 1, &scratch), 0);
  // The library leaves the checksum characters on the reply it returns.
  EXPECT_STREQ(reply.data(), "!050000000F1C") << "the checksum characters stay";

  // The module now answers with a bad checksum, which the checking call reports as
  // UART_ERROR_CODE(QOR_ERR_CHECKSUM).
  line_.setFault(0x05, {varn::sim::Fault::Kind::WrongChecksum});
  EXPECT_EQ(Uart_SendCmd(7, "$05DI", reply.data(), 200, 1, &scratch),
            UART_ERROR_CODE(QOR_ERR_CHECKSUM));
}

TEST_F(PcUartLine, FailuresReturnTheirCodes) {
  std::array<char, QOR_REPLY_MAX> reply{};
  uint16_t scratch = 0;
  // Nobody answers at 06, so the 50 ms time-out runs out.
  EXPECT_EQ(Uart_SendCmd(7, "$06DI", reply.data(), 50, 0, &scratch),
            UART_ERROR_CODE(QOR_ERR_TIMEOUT));
  // Port 8 was never opened in this fixture, so no exchange is tried.
  EXPECT_EQ(Uart_SendCmd(8, "$05DI", reply.data(), 50, 0, &scratch),
            UART_ERROR_CODE(QOR_ERR_PORT_NOT_OPEN));
  EXPECT_EQ(Uart_SendCmd(7, nullptr, reply.data(), 50, 0, &scratch),
            UART_ERROR_CODE(QOR_ERR_ARGUMENT));
  // The bad parity letter fails the settings text with the SDK's QOR_ERR_PORT_TEXT code.
  EXPECT_EQ(Uart_Open(9, "115200,X,8,1"), UART_ERROR_CODE(QOR_ERR_PORT_TEXT));
  // The library's error text for a wrapped code is the SDK's text for the code inside it.
  EXPECT_STREQ(Uart_ErrorText(UART_ERROR_CODE(QOR_ERR_TIMEOUT)), qor_ErrorText(QOR_ERR_TIMEOUT));
}

}  // namespace
