// The controller SDK and the PC serial library against simulated Varn modules
// over real ptys.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "pcuart.h"
#include "qorsdk.h"
#include "varn/sim/line/analog_input_module.h"
#include "varn/sim/line/analog_output_module.h"
#include "varn/sim/line/counter_module.h"
#include "varn/sim/line/digital_io_module.h"
#include "varn/sim/line/module_line.h"
#include "varn/sim/line/module_server.h"

namespace {

using varn::sim::Fault;
using Clock = std::chrono::steady_clock;

// Runs the controller SDK's qor_ calls and the PC library's raw uart_ calls against four simulated
// Varn modules on one ModuleLine, which a ModuleServer serves over a pseudo-terminal. SetUp builds
// the line, starts the pty, publishes its path under VARN_PORT_SIMLINE and opens the port with a
// 150 ms driver time-out, so each test starts with an open handle. A test sets module state
// through the kept module pointers, makes SDK calls, and checks the return value, qor_GetLastError
// and the module's state. Faults set on the line drive the error cases. kRemote is ORed into the
// module addresses given to the qor_ calls.
constexpr int kRemote = QOR_REMOTE;
// The time-out bounds the timing test (at least 150 ms, under 550 ms) and places the Late faults:
// 250 ms fails and 50 ms succeeds.
constexpr int kTimeoutMs = 150;

// Each test gets a new line, server and port; the module pointers stay valid because line_ owns
// the modules and outlives the test body.
class SimulatedLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests read 16 inputs and 8 outputs at address 0x01, and a bit write on output 8 of 8 is
    // refused locally as out of range.
    dio_ = &line_.add<varn::sim::DigitalIoModule>(0x01, 16, 8);
    ai_ = &line_.add<varn::sim::AnalogInputModule>(0x02, 4);
    ao_ = &line_.add<varn::sim::AnalogOutputModule>(0x03, 2);
    counter_ = &line_.add<varn::sim::CounterModule>(0x04, 2);
    // The path is published before uart_Open, whose port string names SIMLINE instead of a device
    // path; TearDown removes the variable again.
    path_ = server_.startPty();
    setenv("VARN_PORT_SIMLINE", path_.c_str(), 1);
    handle_ = uart_Open("SIMLINE,115200,N,8,1");
    // A handle below 1 means the open failed; the last error is printed in hex, and TearDown then
    // skips the close.
    ASSERT_GE(handle_, 1) << std::hex << qor_GetLastError();
    ASSERT_TRUE(uart_SetTimeOut(handle_, kTimeoutMs, QOR_TIMEOUT_KIND_DRIVER));
  }
  void TearDown() override {
    // ClosedHandleFailsAndIsNotReused sets handle_ to -1 after its own close, so the handle is not
    // closed a second time here.
    if (handle_ >= 1) uart_Close(handle_);
    server_.stop();
    unsetenv("VARN_PORT_SIMLINE");
  }

  // The line and the SDK must both use checksums; ModuleIgnoresCommandsWithoutItsChecksum turns on
  // only the line side and gets a time-out.
  void useChecksum() {
    line_.setChecksum(true);
    ASSERT_TRUE(uart_EnableCheckSum(handle_, 1));
  }

  varn::sim::ModuleLine line_;
  // server_ is built from line_, so line_ must stay declared above it: it is then constructed
  // first and destroyed last.
  varn::sim::ModuleServer server_{line_};
  std::string path_;
  int handle_ = -1;
  varn::sim::DigitalIoModule* dio_ = nullptr;
  varn::sim::AnalogInputModule* ai_ = nullptr;
  varn::sim::AnalogOutputModule* ao_ = nullptr;
  varn::sim::CounterModule* counter_ = nullptr;
};

TEST_F(SimulatedLine, DigitalOperationsRoundTrip) {
  dio_->setInputs(0xA5C3);
  dio_->setOutputs(0x12);
  uint32_t di = 0, dout = 0;
  ASSERT_TRUE(qor_ReadDI(handle_, 0x01 | kRemote, 16, &di));
  EXPECT_EQ(di, 0xA5C3u);
  // Asking for 4 channels masks the 16-bit input word: 0xA5C3 & 0xF = 0x3.
  ASSERT_TRUE(qor_ReadDI(handle_, 0x01 | kRemote, 4, &di));
  EXPECT_EQ(di, 0x3u) << "masked to the four channels asked for";
  ASSERT_TRUE(qor_ReadDO(handle_, 0x01 | kRemote, 8, &dout));
  EXPECT_EQ(dout, 0x12u);
  ASSERT_TRUE(qor_ReadDIO(handle_, 0x01 | kRemote, 16, 8, &di, &dout));
  EXPECT_EQ(di, 0xA5C3u);
  EXPECT_EQ(dout, 0x12u);

  // Outputs start at 0x12 (bits 1 and 4). Writing 7 to bit 7 sets it, giving 0x92, and writing 0
  // to bit 1 gives 0x90, so any nonzero value counts as on.
  ASSERT_TRUE(qor_WriteDOBit(handle_, 0x01 | kRemote, 8, 7, 7));
  ASSERT_TRUE(qor_WriteDOBit(handle_, 0x01 | kRemote, 8, 1, 0));
  EXPECT_EQ(dio_->outputs(), 0x90u);

  dio_->setDiCount(3, 42);
  uint32_t count = 0;
  // Input 3's counter is read with the module's 16-input count.
  ASSERT_TRUE(qor_ReadDICNT(handle_, 0x01 | kRemote, 3, 16, &count));
  EXPECT_EQ(count, 42u);
  ASSERT_TRUE(qor_ClearDICNT(handle_, 0x01 | kRemote, 3, 16));
  EXPECT_EQ(dio_->diCount(3), 0u);
}

TEST_F(SimulatedLine, AnalogAndCounterOperationsRoundTrip) {
  ai_->setValue(0, 1.25f);
  ai_->setValue(3, -7.5f);
  // The module has 4 channels, so the 99 filler shows which entries the read left untouched.
  std::array<float, QOR_AI_CHANNELS> values;
  values.fill(99.0f);
  ASSERT_TRUE(qor_ReadAIAll(handle_, 0x02 | kRemote, values.data()));
  EXPECT_FLOAT_EQ(values[0], 1.25f);
  EXPECT_FLOAT_EQ(values[3], -7.5f);
  EXPECT_FLOAT_EQ(values[4], 99.0f) << "channels the module lacks stay as they were";

  ASSERT_TRUE(qor_WriteAO(handle_, 0x03 | kRemote, 1, 2, 12.5f));
  EXPECT_FLOAT_EQ(ao_->value(1), 12.5f);
  float ao = 0;
  ASSERT_TRUE(qor_ReadAO(handle_, 0x03 | kRemote, 1, 2, &ao));
  EXPECT_FLOAT_EQ(ao, 12.5f);

  // 4000000000 is above INT32_MAX, so this checks that the full unsigned 32-bit range survives the
  // round trip.
  counter_->setCount(1, 4000000000u);
  uint32_t count = 0;
  ASSERT_TRUE(qor_ReadCNT(handle_, 0x04 | kRemote, 1, &count));
  EXPECT_EQ(count, 4000000000u);
  ASSERT_TRUE(qor_ClearCNT(handle_, 0x04 | kRemote, 1));
  EXPECT_EQ(counter_->count(1), 0u);
}

TEST_F(SimulatedLine, AnalogRangeErrorsStillFillTheValues) {
  ai_->setRange(2, 0.0f, 10.0f);
  ai_->setValue(2, 11.0f);
  std::array<float, QOR_AI_CHANNELS> values{};
  // The read reports the range error but still writes the out-of-range value into the array.
  EXPECT_FALSE(qor_ReadAIAll(handle_, 0x02 | kRemote, values.data()));
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_AI_OVER_RANGE);
  EXPECT_FLOAT_EQ(values[2], 11.0f);

  ai_->setValue(2, -1.0f);
  EXPECT_FALSE(qor_ReadAIAll(handle_, 0x02 | kRemote, values.data()));
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_AI_UNDER_RANGE);
  EXPECT_FLOAT_EQ(values[2], -1.0f);
}

TEST_F(SimulatedLine, ChecksumOnTheLine) {
  useChecksum();
  dio_->setInputs(0x5);
  uint32_t di = 0;
  ASSERT_TRUE(qor_ReadDI(handle_, 0x01 | kRemote, 16, &di));
  EXPECT_EQ(di, 0x5u);

  // The raw exchange keeps the reply's two checksum characters.
  std::array<char, QOR_REPLY_MAX> reply{};
  ASSERT_TRUE(uart_SendCmd(handle_, "$01DI", reply.data()));
  // The SDK's own read of the same reply returned plain 0x5, so the SDK removes the two checksum
  // characters and uart_SendCmd keeps them.
  EXPECT_STREQ(reply.data(), "!010000000507");

  // The same fault fails both the SDK read and the raw exchange with the same code.
  line_.setFault(0x01, Fault{Fault::Kind::WrongChecksum});
  EXPECT_FALSE(qor_ReadDI(handle_, 0x01 | kRemote, 16, &di));
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_CHECKSUM);
  EXPECT_FALSE(uart_SendCmd(handle_, "$01DI", reply.data()));
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_CHECKSUM);
}

TEST_F(SimulatedLine, ModuleIgnoresCommandsWithoutItsChecksum) {
  line_.setChecksum(true);  // the SDK sends no checksum: the module stays silent
  uint32_t di = 0;
  EXPECT_FALSE(qor_ReadDI(handle_, 0x01 | kRemote, 16, &di));
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_TIMEOUT);
}

TEST_F(SimulatedLine, TimeOutFailsAfterTheTimeOutAndNotLongAfter) {
  uint32_t di = 0;
  const auto start = Clock::now();
  EXPECT_FALSE(qor_ReadDI(handle_, 0x2A | kRemote, 16, &di));  // nobody owns 2A
  const auto elapsed = Clock::now() - start;
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_TIMEOUT);
  // Lower bound: the read waited the whole time-out. Upper bound: it gave up within 400 ms after
  // that.
  EXPECT_GE(elapsed, std::chrono::milliseconds(kTimeoutMs));
  EXPECT_LT(elapsed, std::chrono::milliseconds(kTimeoutMs + 400));
}

TEST_F(SimulatedLine, EveryInjectedFaultGivesItsCode) {
  // Each row pairs one fault with a checksum setting and the code the next DI read must give.
  struct Case {
    Fault fault;
    bool checksum;
    int code;  // QOR_OK: the read succeeds
  };
  // With checksums on, Garbage and Truncated replies are reported as checksum errors, not as bad
  // replies; Noise and Drip replies are still read correctly.
  const Case cases[] = {
      {{Fault::Kind::NoAnswer}, false, QOR_ERR_TIMEOUT},
      {{Fault::Kind::Late, kTimeoutMs + 100}, false, QOR_ERR_TIMEOUT},
      {{Fault::Kind::Late, kTimeoutMs / 3}, false, QOR_OK},
      {{Fault::Kind::Garbage}, false, QOR_ERR_BAD_REPLY},
      {{Fault::Kind::Garbage}, true, QOR_ERR_CHECKSUM},
      {{Fault::Kind::Truncated}, false, QOR_ERR_BAD_REPLY},
      {{Fault::Kind::Truncated}, true, QOR_ERR_CHECKSUM},
      {{Fault::Kind::WrongChecksum}, true, QOR_ERR_CHECKSUM},
      {{Fault::Kind::Noise}, false, QOR_OK},
      {{Fault::Kind::Noise}, true, QOR_OK},
      {{Fault::Kind::Reject}, false, QOR_ERR_REJECTED},
      {{Fault::Kind::Reject}, true, QOR_ERR_REJECTED},
      {{Fault::Kind::Drip}, false, QOR_OK},
      {{Fault::Kind::Drip}, true, QOR_OK},
  };
  dio_->setInputs(0x81);
  for (const auto& c : cases) {
    const auto name = std::string(varn::sim::faultKindName(c.fault.kind)) +
                      (c.checksum ? " with checksum" : "");
    line_.setChecksum(c.checksum);
    ASSERT_TRUE(uart_EnableCheckSum(handle_, c.checksum ? 1 : 0));
    Fault once = c.fault;
    // count 1 limits the fault to a single exchange, so the follow-up read below meets a clean
    // line.
    once.count = 1;
    line_.setFault(0x01, once);
    uint32_t di = 0;
    const bool ok = qor_ReadDI(handle_, 0x01 | kRemote, 16, &di) != 0;
    EXPECT_EQ(ok, c.code == QOR_OK) << name;
    if (ok) {
      EXPECT_EQ(di, 0x81u) << name;
    } else {
      EXPECT_EQ(qor_GetLastError(), c.code) << name;
    }
    // A late reply to the failed exchange never passes for the next one.
    if (c.fault.kind == Fault::Kind::Late) {
      // Waiting out the delay lets the late reply arrive before the follow-up exchange starts, so
      // that exchange could take it as its own.
      std::this_thread::sleep_for(std::chrono::milliseconds(c.fault.delayMs));
    }
    // A new input value makes a stale 0x81 reply distinguishable from the real answer.
    dio_->setInputs(0x3C);
    ASSERT_TRUE(qor_ReadDI(handle_, 0x01 | kRemote, 16, &di)) << name;
    EXPECT_EQ(di, 0x3Cu) << name;
    dio_->setInputs(0x81);
  }
}

TEST_F(SimulatedLine, RejectsAndBadArgumentsGiveNamedCodes) {
  uint32_t word = 0;
  float real = 0;
  // The handle is copied once so the lambdas, which capture by reference, use a fixed value.
  const int h = handle_;
  struct Case {
    const char* what;
    std::function<int()> call;
    int code;
  };
  // A channel the module lacks (9) is refused by the module, while channel 8 of a count of 8,
  // negative channels and channels past 255 are refused before anything is sent.
  const Case cases[] = {
      {"channel the module lacks", [&] { return qor_WriteDOBit(h, 0x01 | kRemote, 0, 9, 1); },
       QOR_ERR_REJECTED},
      {"wrong kind of module", [&] { return qor_ReadCNT(h, 0x01 | kRemote, 0, &word); },
       QOR_ERR_REJECTED},
      {"channel past the count", [&] { return qor_WriteDOBit(h, 0x01 | kRemote, 8, 8, 1); },
       QOR_ERR_CHANNEL_RANGE},
      {"negative channel", [&] { return qor_ReadAO(h, 0x03 | kRemote, -1, 2, &real); },
       QOR_ERR_CHANNEL_RANGE},
      {"channel past two hex digits", [&] { return qor_ReadCNT(h, 0x04 | kRemote, 256, &word); },
       QOR_ERR_CHANNEL_RANGE},
      {"address past 255", [&] { return qor_ReadDI(h, 0x100 | kRemote, 8, &word); },
       QOR_ERR_ADDRESS_RANGE},
      {"negative address", [&] { return qor_ReadDI(h, -1, 8, &word); }, QOR_ERR_ADDRESS_RANGE},
      {"null output", [&] { return qor_ReadDI(h, 0x01 | kRemote, 8, nullptr); },
       QOR_ERR_ARGUMENT},
      {"null array", [&] { return qor_ReadAIAll(h, 0x02 | kRemote, nullptr); }, QOR_ERR_ARGUMENT},
      {"null command", [&] { return uart_Send(h, nullptr); }, QOR_ERR_ARGUMENT},
      {"command too long",
       [&] { return uart_Send(h, std::string(QOR_COMMAND_MAX, 'A').c_str()); },
       QOR_ERR_COMMAND_TOO_LONG},
      {"zero time-out", [&] { return uart_SetTimeOut(h, 0, 0); }, QOR_ERR_ARGUMENT},
      {"handle never opened", [&] { return qor_ReadDI(h + 7, 0x01 | kRemote, 8, &word); },
       QOR_ERR_PORT_NOT_OPEN},
      {"handle zero", [&] { return uart_Send(0, "$01DI"); }, QOR_ERR_PORT_NOT_OPEN},
      {"negative handle", [&] { return uart_Close(-3); }, QOR_ERR_PORT_NOT_OPEN},
  };
  for (const auto& c : cases) {
    // Each failing call returns 0 and leaves its own code in the last error.
    EXPECT_EQ(c.call(), 0) << c.what;
    EXPECT_EQ(qor_GetLastError(), c.code) << c.what;
  }
  // The port still works after all of that.
  ASSERT_TRUE(qor_ReadDI(h, 0x01 | kRemote, 8, &word));
}

TEST_F(SimulatedLine, ClosedHandleFailsAndIsNotReused) {
  ASSERT_TRUE(uart_Close(handle_));
  uint32_t word = 0;
  EXPECT_FALSE(qor_ReadDI(handle_, 0x01 | kRemote, 8, &word));
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_PORT_NOT_OPEN);
  EXPECT_FALSE(uart_Close(handle_));
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_PORT_NOT_OPEN);
  // Stops TearDown from closing the handle again.
  handle_ = -1;
}

TEST_F(SimulatedLine, SendOnlyWritesTheLineAndReadsNothing) {
  ASSERT_TRUE(uart_Send(handle_, "#01DO031"));
  // uart_Send returns without waiting for the module, so this polls up to 50 × 5 ms = 250 ms for
  // the output to change.
  for (int i = 0; i < 50 && dio_->outputs() != 0x8u; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(dio_->outputs(), 0x8u);
  // The unread reply is dropped before the next exchange.
  uint32_t dout = 0;
  // A stale reply from the send would still hold data, so a correct 0x8 shows that this read got
  // its own answer.
  ASSERT_TRUE(qor_ReadDO(handle_, 0x01 | kRemote, 8, &dout));
  EXPECT_EQ(dout, 0x8u);
}

}  // namespace
