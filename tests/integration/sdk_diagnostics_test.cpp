// What the SDK tells a person about a failure beyond its code, and what it
// shows a trace handler: the OS detail of a failed open or a lost device
// (qor_GetLastErrorDetail), and every exchange on the line
// (qor_SetTraceHandler), against real ptys and files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qorsdk.h"
#include "varn/sim/line/digital_io_module.h"
#include "varn/sim/line/module_line.h"
#include "varn/sim/line/module_server.h"

namespace {

// The three parts of one qor_GetLastErrorDetail call: the code it returns, the OS error it stores
// through its pointer, and the text it writes into the buffer.
struct Detail {
  int code = 0;
  int osError = 0;
  std::string text;
};

// Reads the detail into a 256-byte buffer and copies it up to the first NUL, so the text is right
// only if the SDK terminates what it writes.
Detail lastDetail() {
  Detail detail;
  char text[256];
  detail.code = qor_GetLastErrorDetail(text, sizeof text, &detail.osError);
  detail.text = text;
  return detail;
}

// Opens "DIAG,9600,N,8,1" with VARN_PORT_DIAG set to device (unset when empty).
int openDiag(const std::string& device) {
  // The environment is process-wide, so each test that sets VARN_PORT_DIAG through here unsets it
  // again before it ends.
  if (device.empty()) {
    unsetenv("VARN_PORT_DIAG");
  } else {
    setenv("VARN_PORT_DIAG", device.c_str(), 1);
  }
  return uart_Open("DIAG,9600,N,8,1");
}

// One failing open: name becomes the test's suffix through the lambda of the instantiation, and
// text is held against the whole detail, not a prefix.
struct OpenFailure {
  const char* name;
  std::string device;  // VARN_PORT_DIAG; empty: unset
  int code;
  int osError;
  std::string text;  // the whole detail
};

class SdkOpenDetail : public ::testing::TestWithParam<OpenFailure> {};

// The failure must agree in both places: qor_GetLastError and the code that qor_GetLastErrorDetail
// returns.
TEST_P(SdkOpenDetail, NamesTheCallTheDeviceAndTheReason) {
  const OpenFailure& c = GetParam();
  ASSERT_EQ(openDiag(c.device), -1);
  EXPECT_EQ(qor_GetLastError(), c.code);
  const Detail detail = lastDetail();
  EXPECT_EQ(detail.code, c.code);
  EXPECT_EQ(detail.osError, c.osError);
  EXPECT_EQ(detail.text, c.text);
}

// The text names the call that failed as well as the device: /dev/null opens, so its row fails at
// tcgetattr with ENOTTY. The unset variable has no OS side, so its osError is 0.
INSTANTIATE_TEST_SUITE_P(
    Failures, SdkOpenDetail,
    ::testing::Values(OpenFailure{"Missing", "/nonexistent/ttyUSB0", QOR_ERR_DEVICE, ENOENT,
                                  "open /nonexistent/ttyUSB0: No such file or directory"},
                      OpenFailure{"NotATty", "/dev/null", QOR_ERR_DEVICE, ENOTTY,
                                  "tcgetattr /dev/null: Inappropriate ioctl for device"},
                      OpenFailure{"Directory", "/", QOR_ERR_DEVICE, EISDIR,
                                  "open /: Is a directory"},
                      OpenFailure{"NoDevice", "", QOR_ERR_UNKNOWN_PORT, 0,
                                  "port DIAG has no device: VARN_PORT_DIAG is not set"}),
    [](const auto& row) { return std::string(row.param.name); });

// The order is the point: a failure, then a good open and a good close. The good calls reset
// qor_GetLastError to QOR_OK but leave the detail of the earlier failure in place.
TEST(SdkDetail, OutlivesASuccessUntilTheNextFailure) {
  ASSERT_EQ(openDiag("/nonexistent/tty"), -1);
  // A caller that closes its other ports before reporting still finds it.
  varn::sim::ModuleLine line;
  varn::sim::ModuleServer server(line);
  // The line has no modules; only the open and close of a real pty are needed here.
  const int handle = openDiag(server.startPty());
  ASSERT_GE(handle, 1);
  EXPECT_EQ(qor_GetLastError(), QOR_OK);
  EXPECT_EQ(lastDetail().code, QOR_ERR_DEVICE);
  EXPECT_TRUE(uart_Close(handle));
  EXPECT_EQ(lastDetail().code, QOR_ERR_DEVICE);

  // A failure with no OS side replaces it with nothing.
  ASSERT_EQ(uart_Open("DIAG,9600,N,8"), -1);
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_PORT_TEXT);
  const Detail none = lastDetail();
  EXPECT_EQ(none.code, 0);
  EXPECT_EQ(none.osError, 0);
  EXPECT_EQ(none.text, "");
  unsetenv("VARN_PORT_DIAG");
}

TEST(SdkDetail, IsKeptPerThreadAndCutToTheBuffer) {
  ASSERT_EQ(openDiag("/nonexistent/tty"), -1);
  int otherCode = -1;
  // A new thread sees code 0 even after this thread's failure, and a null buffer with size 0 and a
  // null osError pointer are accepted.
  std::thread([&] { otherCode = qor_GetLastErrorDetail(nullptr, 0, nullptr); }).join();
  EXPECT_EQ(otherCode, 0) << "another thread has no failure";

  char small[8];
  // Filled with 'x' so a missing terminator would show: the 8-byte buffer gets the first 7
  // characters of "open /nonexistent/tty" and a NUL.
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(qor_GetLastErrorDetail(small, sizeof small, nullptr), QOR_ERR_DEVICE);
  EXPECT_STREQ(small, "open /n");
  unsetenv("VARN_PORT_DIAG");
}

TEST(SdkDetail, ALostDeviceSaysSo) {
  varn::sim::ModuleLine line;
  line.add<varn::sim::DigitalIoModule>(0x01, 8, 8);
  auto server = std::make_unique<varn::sim::ModuleServer>(line);
  const std::string path = server->startPty();
  const int handle = openDiag(path);
  ASSERT_GE(handle, 1);
  char reply[QOR_REPLY_MAX];
  ASSERT_TRUE(uart_SendCmd(handle, "$01M", reply));
  // Destroying the server closes the pty under the open handle; the next exchange then fails as a
  // lost device whose detail names the path.
  server.reset();  // the pty goes away

  ASSERT_FALSE(uart_SendCmd(handle, "$01M", reply));
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_DEVICE_LOST);
  const Detail lost = lastDetail();
  EXPECT_EQ(lost.code, QOR_ERR_DEVICE_LOST);
  EXPECT_NE(lost.text.find(path), std::string::npos) << lost.text;
  // The next exchange tries to reopen the path, and says why that failed.
  ASSERT_FALSE(uart_SendCmd(handle, "$01M", reply));
  const Detail reopen = lastDetail();
  EXPECT_EQ(reopen.code, QOR_ERR_DEVICE_LOST);
  // The second failure comes from the reopen attempt, so its detail starts with "reopening", the
  // path and ": ".
  EXPECT_EQ(reopen.text.rfind("reopening " + path + ": ", 0), 0u) << reopen.text;
  uart_Close(handle);
  unsetenv("VARN_PORT_DIAG");
}

// A copy of each field of one QorExchangeTrace, kept as std::string where the trace gives text, so
// the test checks them after the exchanges.
struct Traced {
  std::string device;
  std::string command;
  std::string reply;
  int replyExpected;
  int code;
  long elapsedMicroseconds;
};

// Has the handler's C signature; context is the &traces_ the fixture passes to
// qor_SetTraceHandler.
extern "C" void recordTrace(const QorExchangeTrace* exchange, void* context) {
  static_cast<std::vector<Traced>*>(context)->push_back(
      {exchange->device, exchange->command, exchange->reply, exchange->replyExpected,
       exchange->code, exchange->elapsedMicroseconds});
}

class SdkTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    dio_ = &line_.add<varn::sim::DigitalIoModule>(0x01, 8, 8);
    path_ = server_.startPty();
    handle_ = openDiag(path_);
    ASSERT_GE(handle_, 1);
    // A 100 ms driver time-out keeps the unanswered $09M exchange short and gives the elapsed-time
    // check its bound.
    ASSERT_TRUE(uart_SetTimeOut(handle_, 100, QOR_TIMEOUT_KIND_DRIVER));
    // Installed last, so traces_ holds only what happens after the port is open and its time-out
    // set.
    qor_SetTraceHandler(recordTrace, &traces_);
  }
  void TearDown() override {
    // The handler is process-wide and points at this fixture's traces_, so it is cleared before
    // the port is closed.
    qor_SetTraceHandler(nullptr, nullptr);
    uart_Close(handle_);
    unsetenv("VARN_PORT_DIAG");
  }

  varn::sim::ModuleLine line_;
  // Declared after line_, so line_ exists when the server is built from it and outlives it.
  varn::sim::ModuleServer server_{line_};
  varn::sim::DigitalIoModule* dio_ = nullptr;
  std::string path_;
  int handle_ = -1;
  std::vector<Traced> traces_;
};

TEST_F(SdkTrace, SeesEveryExchangeWithItsOutcome) {
  char reply[QOR_REPLY_MAX];
  dio_->setInputs(0x5A);
  uint32_t di = 0;
  ASSERT_TRUE(qor_ReadDI(handle_, 0x01 | QOR_REMOTE, 8, &di));  // a point operation
  ASSERT_FALSE(uart_SendCmd(handle_, "$09M", reply));           // nobody at 09
  // To an address nobody answers: a reply to a send would reach the next
  // command's read whenever the module is slower than the test.
  ASSERT_TRUE(uart_Send(handle_, "#090001"));
  // Both ends switch: the simulated line answers with checksums and the handle frames and checks
  // them.
  line_.setChecksum(true);
  ASSERT_TRUE(uart_EnableCheckSum(handle_, 1));
  ASSERT_TRUE(uart_SendCmd(handle_, "$01M", reply));

  // One trace per call, the uart_Send included though no reply is read for it.
  ASSERT_EQ(traces_.size(), 4u);
  EXPECT_EQ(traces_[0].device, path_);
  EXPECT_EQ(traces_[0].command, "$01DI");
  EXPECT_EQ(traces_[0].reply.substr(0, 3), "!01");
  EXPECT_EQ(traces_[0].code, QOR_OK);
  EXPECT_EQ(traces_[0].replyExpected, 1);

  EXPECT_EQ(traces_[1].command, "$09M");
  EXPECT_EQ(traces_[1].reply, "");
  EXPECT_EQ(traces_[1].code, QOR_ERR_TIMEOUT);
  // 100'000 microseconds is the 100 ms time-out set in SetUp.
  EXPECT_GE(traces_[1].elapsedMicroseconds, 100'000) << "waited the whole time-out";

  EXPECT_EQ(traces_[2].command, "#090001");
  EXPECT_EQ(traces_[2].replyExpected, 0);

  EXPECT_EQ(traces_[3].command, std::string("$01MD2")) << "checksum digits as framed";
  EXPECT_EQ(traces_[3].code, QOR_OK);

  // After this, a good exchange adds no record: traces_ stays at 4.
  qor_SetTraceHandler(nullptr, nullptr);
  ASSERT_TRUE(uart_SendCmd(handle_, "$01M", reply));
  EXPECT_EQ(traces_.size(), 4u) << "off once the handler is null";
}

}  // namespace
