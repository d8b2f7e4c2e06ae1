// The HART I/O library, one build per binary, end to end: the shared library
// over its real transport (the controller SDK or the Uart library) on a pty
// to the simulated HART module and the field devices on its channels. The
// remote form; varnhart with the module checksum on.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <string>

#include "hart_io.h"
#include "pcuart.h"
#include "qorsdk.h"
#include "varn/sim/hart/hart_module.h"
#include "varn/sim/line/module_line.h"
#include "varn/sim/line/module_server.h"

#if defined(VARN_HART_MORVELHART)
#include "morvelhart.h"
#elif defined(VARN_HART_TINDARHART)
#include "tindarhart.h"
#elif defined(VARN_HART_VARNHART)
#include "varnhart.h"
#endif

namespace {

using varn::sim::HartFieldDevice;
using varn::sim::HartModule;

#if defined(VARN_HART_VARNHART)
// The varnhart build drives the library over the Uart library with the module checksum on; its
// port is the one-byte COM number, and its hart_ReadAllfVal reports success as 0.
constexpr bool kController = false;
constexpr uint16_t kChecksum = 1;  // the Uart frames with it; the library cuts it
constexpr int32_t kValueReadSuccess = 0;
using Port = uint8_t;
#else
// Controller builds: the port is the handle uart_Open returns, the checksum is off, and
// hart_ReadAllfVal reports success as 1.
constexpr bool kController = true;
constexpr uint16_t kChecksum = 0;
constexpr int32_t kValueReadSuccess = 1;
using Port = int32_t;
#endif

// The module's line address; SetUp puts the simulated HartModule there, and the record and every
// call use it.
constexpr int16_t kAddress = 0x0A;
constexpr uint16_t kTimeout = 500;
// Matches the "COM9" in uart_Open and the VARN_PORT_COM9 variable that SetUp points at the
// simulator's pty.
constexpr uint8_t kPortNumber = 9;  // COM9

// One simulated HART module at kAddress on a ModuleLine, served on a pty that COM9 is mapped to,
// reached through whichever transport the build uses.
class HartEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The module and the checksum setting are in place before the pty starts and the port opens,
    // so the first frame already meets them.
    module_ = &line_.add<HartModule>(static_cast<uint8_t>(kAddress));
    line_.setChecksum(kChecksum != 0);
    setenv("VARN_PORT_COM9", server_.startPty().c_str(), 1);
    if constexpr (kController) {
      handle_ = uart_Open("COM9,115200,N,8,1");
      // Handles below 1 are failures; handle_ keeps the value, so TearDown skips the close after a
      // failed open.
      ASSERT_GE(handle_, 1) << std::hex << qor_GetLastError();
      // Remote modules: the library leaves the port's time-out alone.
      ASSERT_TRUE(uart_SetTimeOut(handle_, kTimeout, QOR_TIMEOUT_KIND_DRIVER));
      port_ = handle_;
    } else {
      // Uart_Open reports success as 0; handle_ stays -1 on this build.
      ASSERT_EQ(Uart_Open(kPortNumber, "115200,N,8,1"), 0);
      port_ = kPortNumber;
    }
    // slot -1 marks a remote module for the record-based calls (hart_GetModuleConfig,
    // hart_SetModuleConfig, ReadHARTslvInfo), which take port, handle, address and checksum from
    // here.
    record_.port = kPortNumber;
    record_.portHandle = handle_;
    record_.address = kAddress;
    record_.slot = -1;
    record_.checksum = kChecksum;
  }

  // The port closes before the server stops, and the variable is removed so the next test maps
  // COM9 afresh.
  void TearDown() override {
    if constexpr (kController) {
      if (handle_ >= 1) uart_Close(handle_);
    } else {
      Uart_Close(kPortNumber);
    }
    server_.stop();
    unsetenv("VARN_PORT_COM9");
  }

  // Sends a request and polls until the module has something other than
  // "not ready"; counts the "not ready" answers.
  int32_t transact(const HTSndFrame& request, uint8_t channel, HTRcvFrame& reply,
                   int maxPolls = 30) {
    // A failed send is returned as is. Each HART_NOT_READY poll is counted; after maxPolls of them
    // the result is HART_NOT_READY, e.g. a device delaying 10 polls gives HART_OK with notReady_
    // == 10.
    notReady_ = 0;
    const int32_t sent = hart_Send(port_, kAddress, &request, channel, kChecksum, kTimeout);
    if (sent != HART_OK) return sent;
    for (int poll = 0; poll < maxPolls; ++poll) {
      const int32_t result = hart_Recv(port_, kAddress, &reply, channel, kChecksum, kTimeout);
      if (result != HART_NOT_READY) return result;
      ++notReady_;
    }
    return HART_NOT_READY;
  }

  // Short frame: the 0x80 bit joined to the polling address, so polling address 3 becomes 0x83,
  // the byte the reply echoes.
  static HTSndFrame shortRequest(uint8_t pollingAddress, uint8_t command) {
    HTSndFrame request{};
    request.preambleCount = 5;
    request.delimiter = 0x02;
    request.address[0] = static_cast<uint8_t>(0x80 | pollingAddress);
    request.command = command;
    return request;
  }

  // Long frame: the device's long address is copied whole, then the top bit of its first byte is
  // set.
  static HTSndFrame longRequest(const HartFieldDevice& device, uint8_t command) {
    HTSndFrame request{};
    request.preambleCount = 5;
    request.delimiter = 0x82;
    const auto address = device.longAddress();
    std::memcpy(request.address, address.data(), address.size());
    request.address[0] |= 0x80;
    request.command = command;
    return request;
  }

  // Joins four data bytes most significant first and reinterprets the bits as a float; 0x41 0x00
  // 0x00 0x00 gives 8.0f.
  static float realAt(const HTRcvFrame& frame, size_t offset) {
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i) bits = bits << 8 | frame.data[offset + i];
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  // line_ is declared before server_, which is built from it; members initialise in this order.
  varn::sim::ModuleLine line_;
  varn::sim::ModuleServer server_{line_};
  HartModule* module_ = nullptr;
  int handle_ = -1;
  Port port_ = 0;
  Initk780hCP record_{};
  int notReady_ = 0;
};

TEST_F(HartEndToEnd, IdentityAndConfiguration) {
  char text[HART_TEXT_SIZE] = {};
  ASSERT_EQ(hart_GetModuleName(port_, kAddress, text, kChecksum, kTimeout), HART_OK);
  EXPECT_STREQ(text, "K780H");
  ASSERT_EQ(hart_GetFwVersion(port_, kAddress, text, kChecksum, kTimeout), HART_OK);
  EXPECT_STREQ(text, "A1.00");
  // The record reads the module's configuration as a text before and after the set.
  ASSERT_EQ(hart_GetModuleConfig(&record_, text, kTimeout), HART_OK);
  EXPECT_STREQ(text, "000900");

  // Address 0x22, baud code 0x0A, checksum 1 and data format 2, each checked on the module
  // afterwards.
  ASSERT_EQ(hart_SetModuleConfig(&record_, 0x22, 0x0A, 1, 2, kTimeout), HART_OK);
  EXPECT_EQ(module_->configuredAddress(), 0x22);
  EXPECT_EQ(module_->baudCode(), 0x0A);
  EXPECT_TRUE(module_->checksumEnabled());
  EXPECT_EQ(module_->dataFormat(), 2);
  ASSERT_EQ(hart_GetModuleConfig(&record_, text, kTimeout), HART_OK);
  EXPECT_STREQ(text, "000A42");

  // A data format of 4 and a checksum flag of 2 are refused with their own codes, and the module
  // keeps format 2.
  EXPECT_EQ(hart_SetModuleConfig(&record_, 0x22, 0x0A, 0, 4, kTimeout), HART_ERR_DATA_FORMAT);
  EXPECT_EQ(hart_SetModuleConfig(&record_, 0x22, 0x0A, 2, 0, kTimeout), HART_ERR_CHECKSUM_ENABLE);
  EXPECT_EQ(module_->dataFormat(), 2);
  EXPECT_EQ(hart_GetLibVer(), 0x0200);
}

TEST_F(HartEndToEnd, StatusValuesAndWatchdog) {
  module_->setInitStatus(3);
  module_->setDbStatus(2);
  module_->setWatchdogStatus(4);
  uint8_t status = 0;
  // The reset status reads 1 once; the next read gives 0.
  ASSERT_EQ(hart_GetModRstSta(port_, kAddress, &status, kChecksum, kTimeout), HART_OK);
  EXPECT_EQ(status, 1);
  ASSERT_EQ(hart_GetModRstSta(port_, kAddress, &status, kChecksum, kTimeout), HART_OK);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(hart_GetModInitSta(port_, kAddress, &status, kChecksum, kTimeout), HART_OK);
  EXPECT_EQ(status, 3);
  ASSERT_EQ(hart_GetModDBSta(port_, kAddress, &status, kChecksum, kTimeout), HART_OK);
  EXPECT_EQ(status, 2);

  uint16_t watchdog = 0;
  ASSERT_EQ(hart_GetWDTStatus(port_, kAddress, &watchdog, kChecksum, kTimeout), HART_OK);
  EXPECT_EQ(watchdog, 4);
  ASSERT_EQ(hart_RstWDTStatus(port_, kAddress, kChecksum, kTimeout), HART_OK);
  EXPECT_EQ(module_->watchdogStatus(), 0);

  ASSERT_EQ(hart_SetWDTConfig(port_, kAddress, 1, 0x32, kChecksum, kTimeout), HART_OK);
  EXPECT_TRUE(module_->watchdogEnabled());
  EXPECT_EQ(module_->watchdogValue(), 0x32);
  uint8_t enable = 0;
  uint8_t value = 0;
  ASSERT_EQ(hart_GetWDTConfig(port_, kAddress, &enable, &value, kChecksum, kTimeout), HART_OK);
  EXPECT_EQ(enable, 1);
  EXPECT_EQ(value, 32);  // hex digits 32 read back decimally
}

TEST_F(HartEndToEnd, DecimalValuesLatchesAndMarkers) {
  for (int channel = 0; channel < HART_CHANNELS; ++channel) {
    // Channel n holds 1.25n - 3, so channel 2 is -0.5 and channel 7 is 5.75.
    module_->setValue(channel, 1.25f * static_cast<float>(channel) - 3.0f);
  }
  float value = 0;
  ASSERT_EQ(hart_ReadChfVal(port_, kAddress, 2, &value, kChecksum, kTimeout), HART_OK);
  EXPECT_FLOAT_EQ(value, -0.5f);
  float values[HART_CHANNELS] = {};
  ASSERT_EQ(hart_ReadAllfVal(port_, kAddress, values, kChecksum, kTimeout), kValueReadSuccess);
  for (int channel = 0; channel < HART_CHANNELS; ++channel) {
    EXPECT_FLOAT_EQ(values[channel], 1.25f * static_cast<float>(channel) - 3.0f);
  }

  // Channel 4 goes to 9.5 then -7.0: its high latch (selector 1) keeps 9.5, its low latch
  // (selector 0) -7.0.
  module_->setValue(4, 9.5f);
  module_->setValue(4, -7.0f);
  ASSERT_EQ(hart_ReadChHLfVal(port_, kAddress, 1, 4, &value, kChecksum, kTimeout), HART_OK);
  EXPECT_FLOAT_EQ(value, 9.5f);
  ASSERT_EQ(hart_ReadAllChHLfVal(port_, kAddress, 0, values, kChecksum, kTimeout),
            kValueReadSuccess);
  EXPECT_FLOAT_EQ(values[4], -7.0f);
  // Channel 0 was only ever -3.0, so its low latch is that value.
  EXPECT_FLOAT_EQ(values[0], -3.0f);
  // Clearing the high latch of channel 4 resets it to the present value, -7.0.
  ASSERT_EQ(hart_ClrChHLVal(port_, kAddress, 1, 4, kChecksum, kTimeout), HART_OK);
  EXPECT_FLOAT_EQ(module_->latch(4, true), -7.0f);
  // Channel 5's low latch still holds 3.25 (1.25·5 - 3); clearing all low latches brings it to the
  // present 10.0.
  module_->setValue(5, 10.0f);
  ASSERT_EQ(hart_ClrAllChHLVal(port_, kAddress, 0, kChecksum, kTimeout), HART_OK);
  EXPECT_FLOAT_EQ(module_->latch(5, false), 10.0f);

  // 21 above the 4 to 20 range gives HART_OVER_RANGE with 9999.9 as the value; at 1 the
  // whole-module read gives HART_UNDER_RANGE and -9999.9, the other channels still filled.
  module_->setRange(6, 4.0f, 20.0f);
  module_->setValue(6, 21.0f);
  EXPECT_EQ(hart_ReadChfVal(port_, kAddress, 6, &value, kChecksum, kTimeout), HART_OVER_RANGE);
  EXPECT_FLOAT_EQ(value, 9999.9f);
  EXPECT_EQ(hart_ReadAllfVal(port_, kAddress, values, kChecksum, kTimeout), HART_OVER_RANGE);
  module_->setValue(6, 1.0f);
  EXPECT_EQ(hart_ReadAllfVal(port_, kAddress, values, kChecksum, kTimeout), HART_UNDER_RANGE);
  EXPECT_FLOAT_EQ(values[6], -9999.9f);
  EXPECT_FLOAT_EQ(values[7], 5.75f);

  // Hex data in the decimal reads: the reply has the other fixed length.
  module_->setDataFormat(HartModule::kTwosComplement);
  EXPECT_EQ(hart_ReadChfVal(port_, kAddress, 2, &value, kChecksum, kTimeout),
            HART_ERR_REPLY_LENGTH);
}

// Two's-complement data: 10 of full scale 20 gives 0x4000, and -20 gives -32767, so 32767 and
// -32768 appear only as the over- and under-range markers of channels 2 (6 above 5) and 3 (-6
// below -5).
TEST_F(HartEndToEnd, HexValuesAndMarkers) {
  module_->setDataFormat(HartModule::kTwosComplement);
  module_->setValue(0, 10.0f);  // half of full scale 20
  module_->setValue(1, -20.0f);
  module_->setRange(2, -20.0f, 5.0f);
  module_->setValue(2, 6.0f);
  module_->setRange(3, -5.0f, 20.0f);
  module_->setValue(3, -6.0f);
  int16_t value = 0;
  ASSERT_EQ(hart_ReadChhVal(port_, kAddress, 0, &value, kChecksum, kTimeout), HART_OK);
  EXPECT_EQ(value, 0x4000);
  EXPECT_EQ(hart_ReadChhVal(port_, kAddress, 2, &value, kChecksum, kTimeout), HART_OVER_RANGE);
  EXPECT_EQ(value, 32767);
  EXPECT_EQ(hart_ReadChhVal(port_, kAddress, 3, &value, kChecksum, kTimeout), HART_UNDER_RANGE);
  EXPECT_EQ(value, -32768);
  int16_t values[HART_CHANNELS] = {};
  ASSERT_EQ(hart_ReadAllhVal(port_, kAddress, values, kChecksum, kTimeout), HART_OK);
  EXPECT_EQ(values[0], 0x4000);
  EXPECT_EQ(values[1], -32767);
  EXPECT_EQ(values[2], 32767);
  EXPECT_EQ(values[3], -32768);
  uint32_t latch = 0;
  // Selector 1 reads the high latch of channel 0, 0x4000.
  ASSERT_EQ(hart_ReadChHLhVal(port_, kAddress, 1, 0, &latch, kChecksum, kTimeout), HART_OK);
  EXPECT_EQ(latch, 0x4000u);
  ASSERT_EQ(hart_ReadAllChHLhVal(port_, kAddress, 0, values, kChecksum, kTimeout), HART_OK);
  EXPECT_EQ(values[1], -32767);
}

TEST_F(HartEndToEnd, Calibration) {
  // Zero calibration of channel 1 leaves calibration disabled afterwards.
  ASSERT_EQ(hart_SetZeroCal(port_, kAddress, 1, kChecksum, kTimeout), HART_OK);
  EXPECT_EQ(module_->zeroCalibrations(1), 1);
  EXPECT_FALSE(module_->calibrationEnabled());
  ASSERT_EQ(hart_SetFullCal(port_, kAddress, 3, kChecksum, kTimeout), HART_OK);
  EXPECT_EQ(module_->fullCalibrations(3), 1);
  EXPECT_TRUE(module_->calibrationEnabled());  // kept on for the next channel
  ASSERT_EQ(hart_SetFullCal(port_, kAddress, 7, kChecksum, kTimeout), HART_OK);
  EXPECT_EQ(module_->fullCalibrations(7), 1);
  EXPECT_FALSE(module_->calibrationEnabled());
  // A channel the module does not have: the calibration step is refused ("?").
  EXPECT_EQ(hart_SetZeroCal(port_, kAddress, 9, kChecksum, kTimeout), HART_ERR_FIRST_CHARACTER);
  EXPECT_TRUE(module_->calibrationEnabled());  // no disable after a failure
}

// The module passes the device's checksum byte on, or leaves it off: the
// library reads the frame either way.
class HartDeviceReplies : public HartEndToEnd, public ::testing::WithParamInterface<bool> {};

// The device sits on channel 2 at polling address 3; the module either passes the device's
// checksum byte or leaves it off, per the parameter.
TEST_P(HartDeviceReplies, UniversalCommandsOfAFieldDevice) {
  module_->setPassesDeviceChecksum(GetParam());
  HartFieldDevice device;
  device.manufacturerId = 0x9A;
  device.pollingAddress = 3;
  device.variables = {21.5f, 2.0f, -3.0f, 99.0f};
  device.loopCurrent = 8.0f;
  device.percentOfRange = 25.0f;
  device.deviceStatus = 0x40;
  module_->attachDevice(2, device);

  HTRcvFrame reply{};
  // Command 0 by short frame: the reply echoes 0x83, carries deviceStatus 0x40 as status, and
  // begins its data with 254, the manufacturer id and the device type.
  ASSERT_EQ(transact(shortRequest(3, 0), 2, reply), HART_OK);
  EXPECT_EQ(reply.preambleCount, 5);
  EXPECT_EQ(reply.delimiter, 0x06);
  EXPECT_EQ(reply.address[0], 0x83);
  EXPECT_EQ(reply.command, 0);
  EXPECT_EQ(reply.byteCount, 14);
  EXPECT_EQ(reply.status, 0x0040);
  EXPECT_EQ(reply.data[0], 254);
  EXPECT_EQ(reply.data[1], 0x9A);
  EXPECT_EQ(reply.data[2], device.deviceType);

  // Commands 1 to 3 by long frame; after the loop reply holds command 3's answer.
  for (const uint8_t command : {uint8_t{1}, uint8_t{2}, uint8_t{3}}) {
    SCOPED_TRACE(command);
    ASSERT_EQ(transact(longRequest(device, command), 2, reply), HART_OK);
    EXPECT_EQ(reply.delimiter, 0x86);
    EXPECT_EQ(reply.command, command);
    EXPECT_EQ(reply.address[1], device.deviceType);
  }
  // Loop current 8.0 at offset 0, then the four variables every five bytes.
  EXPECT_EQ(reply.byteCount, 26);
  EXPECT_FLOAT_EQ(realAt(reply, 0), 8.0f);
  EXPECT_FLOAT_EQ(realAt(reply, 5), 21.5f);
  EXPECT_FLOAT_EQ(realAt(reply, 10), 2.0f);
  EXPECT_FLOAT_EQ(realAt(reply, 15), -3.0f);
  EXPECT_FLOAT_EQ(realAt(reply, 20), 99.0f);

  // The record-based read, after one more request.
  HTSndFrame request = shortRequest(3, 1);
  // The reply is collected through the record with no transact loop around it.
  ASSERT_EQ(hart_Send(port_, kAddress, &request, 2, kChecksum, kTimeout), HART_OK);
  ASSERT_EQ(ReadHARTslvInfo(&record_, &reply, 2, kTimeout), HART_OK);
  EXPECT_EQ(reply.command, 1);
  EXPECT_FLOAT_EQ(realAt(reply, 1), 21.5f);
  // The module keeps the last request per channel, here with the 5 preambles shortRequest set.
  ASSERT_TRUE(module_->lastRequest(2).has_value());
  EXPECT_EQ(module_->lastRequest(2)->preambles, 5);
}

// The rows are named Passed and LeftOff after the checksum parameter.
INSTANTIATE_TEST_SUITE_P(DeviceChecksum, HartDeviceReplies, ::testing::Bool(), [](const auto& row) {
  return std::string(row.param ? "Passed" : "LeftOff");
});

TEST_F(HartEndToEnd, ReplyAfterTenNotReadyPolls) {
  HartFieldDevice device;
  device.replyDelayPolls = 10;
  module_->attachDevice(1, device);
  HTRcvFrame reply{};
  // The device delays ten polls; command 2's reply carries percent of range at offset 4.
  ASSERT_EQ(transact(shortRequest(0, 2), 1, reply), HART_OK);
  EXPECT_EQ(notReady_, 10);
  EXPECT_EQ(reply.byteCount, 10);
  EXPECT_FLOAT_EQ(realAt(reply, 4), device.percentOfRange);
}

TEST_F(HartEndToEnd, ReplyThatNeverArrives) {
  HartFieldDevice device;
  device.replyDelayPolls = HartFieldDevice::kNeverReplies;
  module_->attachDevice(1, device);
  HTRcvFrame reply{};
  // 0x5A fill shows whether any receive wrote into the reply.
  std::memset(&reply, 0x5A, sizeof reply);
  EXPECT_EQ(transact(shortRequest(0, 1), 1, reply, 20), HART_NOT_READY);
  EXPECT_EQ(notReady_, 20);
  EXPECT_EQ(reply.byteCount, 0x5A5A);  // untouched
}

// Channel 5 has no device and channel 6 no request sent, so each gives its own negative module
// number.
TEST_F(HartEndToEnd, ModuleErrorNumbers) {
  HTRcvFrame reply{};
  // Nobody at the address asked for: the module reports -1.
  ASSERT_EQ(transact(shortRequest(7, 0), 5, reply), HartModule::kNoDeviceAnswer);
  // Nothing asked on the channel: -2.
  EXPECT_EQ(hart_Recv(port_, kAddress, &reply, 6, kChecksum, kTimeout), HartModule::kNoRequest);
}

// No module at 0x0B. Controller builds: the port's 50 ms driver time-out ends the call though it
// asks for 5000. varnhart: the call's own 50 ms applies and the error comes wrapped by
// UART_ERROR_CODE.
TEST_F(HartEndToEnd, SilentModuleIsATransportTimeout) {
  char text[HART_TEXT_SIZE] = "unchanged";
  if constexpr (kController) {
    ASSERT_TRUE(uart_SetTimeOut(handle_, 50, QOR_TIMEOUT_KIND_DRIVER));
    EXPECT_EQ(hart_GetModuleName(port_, 0x0B, text, kChecksum, 5000), QOR_ERR_TIMEOUT);
  } else {
    EXPECT_EQ(hart_GetModuleName(port_, 0x0B, text, kChecksum, 50),
              UART_ERROR_CODE(QOR_ERR_TIMEOUT));
  }
  EXPECT_STREQ(text, "unchanged");
}

}  // namespace
