// The outside slot-module libraries against their behavioural models in the
// simulated controller. Built twice: against the CE-line builds of libqor_k640
// and libqor_k650 on a CE controller, and against the x86-line builds on an
// x86 controller (VARN_TEST_LINE_X86), since the two expect opposite result
// conventions.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "qor_k610.h"
#include "qor_k620f.h"
#include "qor_k630.h"
#include "qor_k640.h"
#include "qor_k650.h"
#include "qor_k670.h"
#include "qorsdk.h"
#include "varn/sim/controller/controller_registry.h"
#include "varn/sim/controller/library_modules.h"

#ifndef VARN_TEST_LINE_X86
#error "VARN_TEST_LINE_X86 must be 0 (CE build) or 1 (x86 build)"
#endif

namespace {

using namespace varn::sim;
using Strings = std::vector<std::string>;

// Set by the build: 1 when the libraries under test are the x86-line builds, 0 for the CE-line
// builds.
constexpr bool kX86 = VARN_TEST_LINE_X86 != 0;
// The controller line has to match the builds, because the K640/K650 results are checked against
// this line's convention in lineResult.
constexpr ControllerLine kLine = kX86 ? ControllerLine::X86 : ControllerLine::Ce;

// The K640/K650 result of this line's build for an outcome.
int lineResult(int code) {
  // Success gives 0 on the x86 line and 1 on the CE line.
  if (code == QOR_OK) return kX86 ? 0 : 1;
  // On failure, the x86 build returns the low 16 bits of the code (a code of 0x12345 would give
  // 0x2345), while the CE build returns 0 and leaves the code only in the last error.
  return kX86 ? (code & 0xFFFF) : 0;
}

// A K640/K650 call gave the line's result for code, with code as the last error.
::testing::AssertionResult lineResultIs(int result, int code) {
  // The caller has already made the library call, so this last error is the one that call left.
  const int last = qor_GetLastError();
  // The result and the last error must both match, so a success must also reset the last error to
  // QOR_OK rather than keep an earlier failure's code.
  if (result == lineResult(code) && last == code) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "result " << result << " (expected " << lineResult(code) << "), last error 0x"
         << std::hex << last << " (expected 0x" << code << ")";
}

// The other libraries: 0 success, otherwise the code, which is also the last error.
::testing::AssertionResult codeIs(int result, int code) {
  const int last = qor_GetLastError();
  if (result == code && last == code) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::hex << "result 0x" << result << ", last error 0x"
                                       << last << " (expected 0x" << code << ")";
}

// Each test gets a fresh controller of the build's line, installed through ScopedController.
class ModuleLibraries : public ::testing::Test {
 protected:
  // The n-th slot of the line.
  int slot(int n) const { return controller_->firstSlot() + n; }
  // No test here adds a module at slot(6), so this slot stays empty and gives QOR_ERR_NO_MODULE.
  int emptySlot() const { return slot(6); }

  ScopedController controller_{std::make_shared<Controller>(kLine)};
};

TEST_F(ModuleLibraries, AnalogInputsK610AndK620) {
  auto& k610 = controller_->add<AnalogInputSlotModule>(slot(0), AnalogInputFamily::K610);
  auto& k620 = controller_->add<AnalogInputSlotModule>(slot(1), AnalogInputFamily::K620, 16);
  // The K620F uses the model's default channel count; only channel 0 is read from it.
  auto& k620f = controller_->add<AnalogInputSlotModule>(slot(2), AnalogInputFamily::K620F);
  k610.setValue(3, 4.75f);
  k620.setValue(15, -12.5f);
  k620f.setValue(0, 20.0f);

  EXPECT_TRUE(codeIs(qor_k610_Init(slot(0)), QOR_OK));
  // The K620F library's Init is accepted by both the K620 and the K620F models.
  EXPECT_TRUE(codeIs(qor_k620f_Init(slot(1)), QOR_OK));
  EXPECT_TRUE(codeIs(qor_k620f_Init(slot(2)), QOR_OK));
  float value = 0.0f;
  EXPECT_TRUE(codeIs(qor_k610_ReadAI(slot(0), 3, 2, &value), QOR_OK));
  EXPECT_FLOAT_EQ(value, 4.75f);
  EXPECT_EQ(k610.lastTypeCode(3), 2);
  EXPECT_TRUE(codeIs(qor_k620f_ReadAI(slot(1), 15, 4, &value), QOR_OK));
  EXPECT_FLOAT_EQ(value, -12.5f);
  EXPECT_TRUE(codeIs(qor_k620f_ReadAI(slot(2), 0, 0, &value), QOR_OK));
  EXPECT_FLOAT_EQ(value, 20.0f);
  // The x86-line driver reads every analog slot module through the K620F library.
  EXPECT_TRUE(codeIs(qor_k620f_ReadAI(slot(0), 3, 1, &value), QOR_OK));
  EXPECT_FLOAT_EQ(value, 4.75f);
  // The K620F library's read of slot(0) reaches the K610 model as an ordinary ReadAI. It also adds
  // no Init to the log, which keeps initCount at 1.
  EXPECT_EQ(k610.requests(), (Strings{"Init()", "ReadAI(3, 2)", "ReadAI(3, 1)"}));
  EXPECT_EQ(k610.initCount(), 1);

  value = 99.0f;
  // Channel 8 is refused, while channel 3 was accepted above.
  EXPECT_TRUE(codeIs(qor_k610_ReadAI(slot(0), 8, 0, &value), QOR_ERR_CHANNEL_RANGE));
  // Type codes 5 and -1 are refused; 0, 1, 2 and 4 were accepted above.
  EXPECT_TRUE(codeIs(qor_k610_ReadAI(slot(0), 0, 5, &value), QOR_ERR_ARGUMENT));
  EXPECT_TRUE(codeIs(qor_k610_ReadAI(slot(0), 0, -1, &value), QOR_ERR_ARGUMENT));
  EXPECT_TRUE(codeIs(qor_k610_ReadAI(slot(0), 0, 0, nullptr), QOR_ERR_ARGUMENT));
  EXPECT_TRUE(codeIs(qor_k610_Init(slot(1)), QOR_ERR_WRONG_MODULE));
  EXPECT_TRUE(codeIs(qor_k620f_Init(slot(0)), QOR_ERR_WRONG_MODULE));
  EXPECT_TRUE(codeIs(qor_k610_ReadAI(emptySlot(), 0, 0, &value), QOR_ERR_NO_MODULE));
  // Slot 12 is out of range on both lines, so the range check comes before any module lookup.
  EXPECT_TRUE(codeIs(qor_k620f_ReadAI(12, 0, 0, &value), QOR_ERR_SLOT_RANGE));
  EXPECT_FLOAT_EQ(value, 99.0f) << "a failed read leaves the value alone";

  // An injected failure applies to the next call only, as the following successful read shows.
  k620f.failWith(QOR_ERR_TIMEOUT);
  EXPECT_TRUE(codeIs(qor_k620f_ReadAI(slot(2), 0, 0, &value), QOR_ERR_TIMEOUT));
  EXPECT_TRUE(codeIs(qor_k620f_ReadAI(slot(2), 0, 0, &value), QOR_OK)) << "one failure only";
}

TEST_F(ModuleLibraries, AnalogOutputsK630) {
  auto& k630 = controller_->add<AnalogOutputSlotModule>(slot(3));
  EXPECT_TRUE(codeIs(qor_k630_Initial(slot(3)), QOR_OK));
  for (int channel = 0; channel < QOR_K630_CHANNELS; ++channel) {
    EXPECT_TRUE(codeIs(qor_k630_VoltageOut(slot(3), channel, 0.0f), QOR_OK));
  }
  // Each channel keeps its own mode: channel 1 is set to voltage and channel 2 to current.
  EXPECT_TRUE(codeIs(qor_k630_VoltageOut(slot(3), 1, -2.5f), QOR_OK));
  EXPECT_TRUE(codeIs(qor_k630_CurrentOut(slot(3), 2, 12.5f), QOR_OK));
  EXPECT_EQ(k630.output(1).mode, AnalogOutputSlotModule::Mode::Voltage);
  EXPECT_FLOAT_EQ(k630.output(1).value, -2.5f);
  EXPECT_EQ(k630.output(2).mode, AnalogOutputSlotModule::Mode::Current);
  EXPECT_FLOAT_EQ(k630.output(2).value, 12.5f);

  struct Case {
    std::function<int()> call;
    int code;
  };
  // These are refused: channel 4 (one past the channels the loop above set), 10.5 V, currents
  // below 0 or above 20 mA, and NaN. Slot(0) holds no module in this test.
  const Case refused[] = {
      {[&] { return qor_k630_VoltageOut(slot(3), 4, 1.0f); }, QOR_ERR_CHANNEL_RANGE},
      {[&] { return qor_k630_VoltageOut(slot(3), 1, 10.5f); }, QOR_ERR_ARGUMENT},
      {[&] { return qor_k630_CurrentOut(slot(3), 2, -0.1f); }, QOR_ERR_ARGUMENT},
      {[&] { return qor_k630_CurrentOut(slot(3), 2, 20.5f); }, QOR_ERR_ARGUMENT},
      {[&] { return qor_k630_VoltageOut(slot(3), 1, std::nanf("")); }, QOR_ERR_ARGUMENT},
      {[&] { return qor_k630_VoltageOut(slot(0), 1, 1.0f); }, QOR_ERR_NO_MODULE},
  };
  for (const auto& c : refused) EXPECT_TRUE(codeIs(c.call(), c.code));
  // The values set before the refused calls are still in place.
  EXPECT_FLOAT_EQ(k630.output(1).value, -2.5f) << "refused outputs change nothing";
  EXPECT_FLOAT_EQ(k630.output(2).value, 12.5f);
  const Strings requests = k630.requests();
  // This guard keeps the begin() + 7 below from running past the end of the log. Only the first
  // seven entries are compared.
  ASSERT_GE(requests.size(), 7u);
  EXPECT_EQ(Strings(requests.begin(), requests.begin() + 7),
            (Strings{"Initial()", "VoltageOut(0, 0)", "VoltageOut(1, 0)", "VoltageOut(2, 0)",
                     "VoltageOut(3, 0)", "VoltageOut(1, -2.5)", "CurrentOut(2, 12.5)"}));
}

TEST_F(ModuleLibraries, CounterK640SplitReadsGiveTheCountBack) {
  auto& k640 = controller_->add<CounterSlotModule>(slot(1));
  EXPECT_TRUE(lineResultIs(qor_k640_InitDriver(slot(1)), QOR_OK));
  // How the driver puts the two words together, per mode.
  struct Read {
    int mode;
    std::function<int(int, int, uint32_t*, uint32_t*)> call;
    std::function<uint32_t(uint32_t, uint32_t)> value;
  };
  // In pulse/direction and up/down mode, bit 0 of b adds 0x80000000. For example, a=5 and b=1 give
  // back 0x80000005. In up mode, the low four bits of b are worth 0x10000000 each. In A/B phase
  // mode, a alone is the count.
  const Read reads[] = {
      {QOR_K640_MODE_PULSE_DIR, qor_k640_ReadCntPulseDir,
       [](uint32_t a, uint32_t b) { return a + (b & 1u) * 0x80000000u; }},
      {QOR_K640_MODE_UP_DOWN, qor_k640_ReadCntUpDown,
       [](uint32_t a, uint32_t b) { return a + (b & 1u) * 0x80000000u; }},
      {QOR_K640_MODE_UP, qor_k640_ReadCntUp,
       [](uint32_t a, uint32_t b) { return a + (b & 0xFu) * 0x10000000u; }},
      {QOR_K640_MODE_AB_PHASE, qor_k640_ReadCntABPhase, [](uint32_t a, uint32_t) { return a; }},
  };
  // These counts sit at each word boundary: 0, small, the largest value below bit 31, and values
  // using bit 31, bit 28 and all 32 bits.
  const uint32_t counts[] = {0, 5, 0x7FFFFFFF, 0x80000005, 0x10000005, 0xFFFFFFFF};
  for (const auto& read : reads) {
    EXPECT_TRUE(lineResultIs(qor_k640_SetChannelMode(slot(1), 2, read.mode), QOR_OK));
    // Each loop pass switches channel 2 to a new mode, and the model must then report a zero
    // count.
    EXPECT_EQ(k640.count(2), 0u) << "a mode change clears the count";
    for (uint32_t count : counts) {
      k640.setCount(2, count);
      uint32_t a = 0;
      uint32_t b = 0;
      EXPECT_TRUE(lineResultIs(read.call(slot(1), 2, &a, &b), QOR_OK));
      EXPECT_EQ(read.value(a, b), count) << "mode " << read.mode << " count " << count;
    }
  }
  // The reads loop ended in A/B phase mode, so channel 2 is still in that mode here. Starting from
  // 10, three backward pulses give 7.
  k640.setCount(2, 10);
  k640.addPulses(2, -3);
  uint32_t a = 0;
  uint32_t b = 0;
  EXPECT_TRUE(lineResultIs(qor_k640_ReadCntABPhase(slot(1), 2, &a, &b), QOR_OK));
  EXPECT_EQ(a, 7u);
  EXPECT_EQ(b, 1u) << "the last step went backwards";

  EXPECT_TRUE(lineResultIs(qor_k640_SetChannelMode(slot(1), 5, QOR_K640_MODE_FREQ), QOR_OK));
  k640.setFrequency(5, 1234);
  uint32_t hertz = 0;
  EXPECT_TRUE(lineResultIs(qor_k640_ReadFreq(slot(1), 5, &hertz), QOR_OK));
  EXPECT_EQ(hertz, 1234u);
  k640.setCount(0, 99);
  EXPECT_TRUE(lineResultIs(qor_k640_ClrCnt(slot(1), 0), QOR_OK));
  EXPECT_EQ(k640.count(0), 0u);
}

TEST_F(ModuleLibraries, CounterK640Failures) {
  auto& k640 = controller_->add<CounterSlotModule>(slot(1));
  controller_->add<PwmSlotModule>(slot(2));
  uint32_t a = 0;
  uint32_t b = 0;
  // A new channel starts in up mode, so a pulse/direction read is refused with
  // QOR_ERR_CHANNEL_MODE rather than answered.
  EXPECT_TRUE(lineResultIs(qor_k640_ReadCntPulseDir(slot(1), 0, &a, &b), QOR_ERR_CHANNEL_MODE))
      << "channels start in the up-counter mode";
  EXPECT_TRUE(lineResultIs(qor_k640_ReadFreq(slot(1), 0, &a), QOR_ERR_CHANNEL_MODE));
  EXPECT_TRUE(lineResultIs(qor_k640_ReadCntUp(slot(1), 8, &a, &b), QOR_ERR_CHANNEL_RANGE));
  EXPECT_TRUE(lineResultIs(qor_k640_SetChannelMode(slot(1), 0, 5), QOR_ERR_ARGUMENT));
  EXPECT_TRUE(lineResultIs(qor_k640_SetChannelMode(slot(1), -1, 0), QOR_ERR_CHANNEL_RANGE));
  EXPECT_TRUE(lineResultIs(qor_k640_ReadCntUp(slot(1), 0, nullptr, &b), QOR_ERR_ARGUMENT));
  EXPECT_TRUE(lineResultIs(qor_k640_ReadFreq(slot(1), 0, nullptr), QOR_ERR_ARGUMENT));
  // The PWM module in slot(2) is the wrong module for the K640 library.
  EXPECT_TRUE(lineResultIs(qor_k640_InitDriver(slot(2)), QOR_ERR_WRONG_MODULE));
  EXPECT_TRUE(lineResultIs(qor_k640_ClrCnt(emptySlot(), 0), QOR_ERR_NO_MODULE));
  EXPECT_TRUE(lineResultIs(qor_k640_ClrCnt(12, 0), QOR_ERR_SLOT_RANGE));
  // Two injected failures: the next two calls fail with the timeout, whatever their operation, and
  // the third succeeds.
  k640.failWith(QOR_ERR_TIMEOUT, 2);
  EXPECT_TRUE(lineResultIs(qor_k640_ReadCntUp(slot(1), 0, &a, &b), QOR_ERR_TIMEOUT));
  EXPECT_TRUE(lineResultIs(qor_k640_ClrCnt(slot(1), 0), QOR_ERR_TIMEOUT));
  EXPECT_TRUE(lineResultIs(qor_k640_ReadCntUp(slot(1), 0, &a, &b), QOR_OK));
  EXPECT_EQ(k640.mode(0), CounterSlotModule::Mode::Up) << "the refused mode changed nothing";
}

TEST_F(ModuleLibraries, PwmK650Operations) {
  auto& k650 = controller_->add<PwmSlotModule>(slot(4));
  k650.setInputs(0xA5);
  EXPECT_TRUE(lineResultIs(qor_k650_Init(slot(4)), QOR_OK));
  // The 1000-count period splits into 250 high and 750 low counts. On channel 2, 30 + 70 = 100
  // counts are read back as 10000 Hz. In both cases the count times the frequency is 1,000,000.
  // The duty is in thousandths: 250/1000 and 30/100 = 300.
  EXPECT_TRUE(lineResultIs(qor_k650_SetPWMDuty_Deci(slot(4), 1, 1000, 250), QOR_OK));
  EXPECT_TRUE(lineResultIs(qor_k650_SetPWMDutyCount(slot(4), 2, 30, 70), QOR_OK));
  EXPECT_TRUE(lineResultIs(qor_k650_SetPWMCountMode(slot(4), 2, QOR_K650_MODE_BURST), QOR_OK));
  EXPECT_TRUE(lineResultIs(qor_k650_SetBurstCount(slot(4), 2, 12), QOR_OK));
  EXPECT_TRUE(lineResultIs(qor_k650_SetHardwareTrigChannel(slot(4), 2, 1), QOR_OK));
  EXPECT_TRUE(lineResultIs(qor_k650_PWM_Start(slot(4), 1), QOR_OK));
  // Channels 3 and 5 start through Sync_Start, and channel 1 through PWM_Start. The running word
  // is therefore bits 1, 3 and 5, which is 0x2A.
  EXPECT_TRUE(lineResultIs(qor_k650_SetSyncChannel(slot(4), 3, 1), QOR_OK));
  EXPECT_TRUE(lineResultIs(qor_k650_SetSyncChannel(slot(4), 5, 1), QOR_OK));
  EXPECT_TRUE(lineResultIs(qor_k650_Sync_Start(slot(4)), QOR_OK));

  uint32_t inputs = 0;
  uint32_t running = 0;
  EXPECT_TRUE(lineResultIs(qor_k650_GetDI(slot(4), &inputs, &running), QOR_OK));
  EXPECT_EQ(inputs, 0xA5u);
  EXPECT_EQ(running, 0x2Au) << "channels 1, 3 and 5";
  const auto one = k650.channel(1);
  EXPECT_EQ(one.highCount, 250u);
  EXPECT_EQ(one.lowCount, 750u);
  const auto two = k650.channel(2);
  EXPECT_EQ(two.frequencyHz, 10000u);
  EXPECT_EQ(two.dutyDeci, 300u);
  EXPECT_EQ(two.countMode, QOR_K650_MODE_BURST);
  EXPECT_EQ(two.burstCount, 12u);
  EXPECT_TRUE(two.hardwareTrigger);

  // Stopping the sync group and channel 1 leaves no channel running.
  EXPECT_TRUE(lineResultIs(qor_k650_Sync_Stop(slot(4)), QOR_OK));
  EXPECT_TRUE(lineResultIs(qor_k650_PWM_Stop(slot(4), 1), QOR_OK));
  EXPECT_TRUE(lineResultIs(qor_k650_GetDI(slot(4), &inputs, &running), QOR_OK));
  EXPECT_EQ(running, 0u);
  const Strings requests = k650.requests();
  // Entry 0 is Init(), so the first duty setting is at index 1.
  EXPECT_EQ(requests.at(1), "SetPWMDuty_Deci(1, 1000, 250)");
  EXPECT_EQ(requests.back(), "GetDI()");
}

TEST_F(ModuleLibraries, PwmK650Failures) {
  auto& k650 = controller_->add<PwmSlotModule>(slot(4));
  ASSERT_EQ(qor_k650_SetPWMDuty_Deci(slot(4), 0, 500, 500), lineResult(QOR_OK));
  uint32_t word = 0;
  struct Case {
    std::function<int()> call;
    int code;
  };
  // These are refused: frequencies 0 and 500001, a duty above 1000, a zero count pair, count mode
  // 2, a burst of 0, channels 8 and -1, and a null running pointer.
  const Case cases[] = {
      {[&] { return qor_k650_SetPWMDuty_Deci(slot(4), 0, 0, 500); }, QOR_ERR_ARGUMENT},
      {[&] { return qor_k650_SetPWMDuty_Deci(slot(4), 0, 500001, 500); }, QOR_ERR_ARGUMENT},
      {[&] { return qor_k650_SetPWMDuty_Deci(slot(4), 0, 500, 1001); }, QOR_ERR_ARGUMENT},
      {[&] { return qor_k650_SetPWMDutyCount(slot(4), 0, 0, 0); }, QOR_ERR_ARGUMENT},
      {[&] { return qor_k650_SetPWMCountMode(slot(4), 0, 2); }, QOR_ERR_ARGUMENT},
      {[&] { return qor_k650_SetBurstCount(slot(4), 0, 0); }, QOR_ERR_ARGUMENT},
      {[&] { return qor_k650_PWM_Start(slot(4), 8); }, QOR_ERR_CHANNEL_RANGE},
      {[&] { return qor_k650_SetSyncChannel(slot(4), -1, 1); }, QOR_ERR_CHANNEL_RANGE},
      {[&] { return qor_k650_GetDI(slot(4), &word, nullptr); }, QOR_ERR_ARGUMENT},
      {[&] { return qor_k650_Init(emptySlot()); }, QOR_ERR_NO_MODULE},
      {[&] { return qor_k650_Sync_Start(12); }, QOR_ERR_SLOT_RANGE},
  };
  for (const auto& c : cases) EXPECT_TRUE(lineResultIs(c.call(), c.code));
  EXPECT_EQ(k650.channel(0).frequencyHz, 500u) << "refused settings change nothing";
  EXPECT_EQ(k650.channel(0).dutyDeci, 500u);
}

TEST_F(ModuleLibraries, QlinkK670Stations) {
  auto& k670 = controller_->add<QlinkSlotModule>(slot(5));
  // Station 1/2 is given an input word with bit 10 set, so bit 10 reads 1 and bit 9 reads 0.
  k670.addStation(1, 2, 0x0400);
  EXPECT_TRUE(codeIs(qor_k670_Init(slot(5)), QOR_OK));
  EXPECT_EQ(qor_k670_ReadDIBit(slot(5), 1, 2, 10), 1);
  EXPECT_EQ(qor_k670_ReadDIBit(slot(5), 1, 2, 9), 0);
  EXPECT_TRUE(codeIs(qor_k670_WriteDOBit(slot(5), 1, 2, 15, 1), QOR_OK));
  // Any nonzero value sets the bit. Writing 7 to bit 0 together with bit 15 gives 0x8001.
  EXPECT_TRUE(codeIs(qor_k670_WriteDOBit(slot(5), 1, 2, 0, 7), QOR_OK));
  EXPECT_EQ(k670.stationOutputs(1, 2), 0x8001);
  EXPECT_TRUE(codeIs(qor_k670_WriteDOBit(slot(5), 1, 2, 15, 0), QOR_OK));
  EXPECT_EQ(k670.stationOutputs(1, 2), 0x0001);

  // Reads have no failure result: they read 0.
  EXPECT_EQ(qor_k670_ReadDIBit(slot(5), 3, 3, 10), 0) << "no station there";
  // Bit 16 is out of range, but the read still returns 0 because reads have no failure result.
  EXPECT_EQ(qor_k670_ReadDIBit(slot(5), 1, 2, 16), 0);
  EXPECT_EQ(qor_k670_ReadDIBit(emptySlot(), 1, 2, 10), 0);
  // For a read, the failure is seen only in the last error.
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_NO_MODULE);
  // A write to a missing station fails with a timeout, while a read of one returns 0.
  EXPECT_TRUE(codeIs(qor_k670_WriteDOBit(slot(5), 3, 3, 0, 1), QOR_ERR_TIMEOUT));
  EXPECT_TRUE(codeIs(qor_k670_WriteDOBit(slot(5), 1, 2, 16, 1), QOR_ERR_ARGUMENT));
  EXPECT_TRUE(codeIs(qor_k670_WriteDOBit(slot(5), 256, 2, 0, 1), QOR_ERR_ARGUMENT));
  EXPECT_TRUE(codeIs(qor_k670_WriteDOBit(12, 1, 2, 0, 1), QOR_ERR_SLOT_RANGE));
  // The model itself refuses a negative station address.
  EXPECT_THROW(k670.addStation(-1, 0), std::invalid_argument);
}

TEST_F(ModuleLibraries, WrongLibraryForTheSlotIsRefused) {
  controller_->add<QlinkSlotModule>(slot(0));
  controller_->add<AnalogOutputSlotModule>(slot(1));
  float value = 0.0f;
  EXPECT_TRUE(codeIs(qor_k630_Initial(slot(0)), QOR_ERR_WRONG_MODULE));
  EXPECT_TRUE(codeIs(qor_k670_Init(slot(1)), QOR_ERR_WRONG_MODULE));
  EXPECT_TRUE(codeIs(qor_k620f_ReadAI(slot(1), 0, 0, &value), QOR_ERR_WRONG_MODULE));
  // K650 results follow the line's convention, while the three checks above return the plain code.
  EXPECT_TRUE(lineResultIs(qor_k650_Init(slot(1)), QOR_ERR_WRONG_MODULE));
  // With no controller installed, the slot lookup fails before any module check.
  installController(nullptr);
  EXPECT_TRUE(codeIs(qor_k630_Initial(slot(1)), QOR_ERR_NO_CONTROLLER)) << "no controller";
}

}  // namespace
