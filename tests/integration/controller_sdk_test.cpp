// The controller SDK's slot side against the simulated controller: slots and
// module names on both lines, point operations on the parallel and the
// serial slot bus, slot routing with qor_ChangeSlot, the K7502M operations,
// and the named code of every failure.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "controller_test_support.h"
#include "morvelsdk.h"
#include "qorsdk.h"
#include "varn/sim/controller/controller_registry.h"
#include "varn/sim/controller/library_modules.h"
#include "varn/sim/line/module_server.h"
#include "varn/sim/line/modules.h"
#include "varn/sim/line/multi_function_module.h"

namespace {

using namespace varn::sim;
using varn::test::expectFailures;

// Driver timeout for the backplane ports. The fault cases derive their delays from it: a third of
// it (33 ms) still answers in time, and twice it (200 ms) must time out.
constexpr int kTimeoutMs = 100;

// Names each instantiation after the line's traits name, so the test names show the line instead
// of a parameter index.
std::string lineName(const ::testing::TestParamInfo<ControllerLine>& info) {
  return std::string(controllerLineTraits(info.param).name);
}

// A controller of the parameter's line, installed for the test, and its
// backplane port when a test opens it.
class BothLines : public ::testing::TestWithParam<ControllerLine> {
 protected:
  // The installed controller is the same shared object the tests later add modules to, so modules
  // added after SetUp are still seen by the SDK.
  void SetUp() override { installController(controller_); }
  // The port is closed only if openBackplane got a handle (backplane_ > 0). The controller is then
  // removed so the next test starts with none installed.
  void TearDown() override {
    if (backplane_ > 0) uart_Close(backplane_);
    installController(nullptr);
  }

  // The n-th slot of the line (CE numbers from 0, x86 from 1).
  int slot(int n) const { return controller_->firstSlot() + n; }

  // Opens the line's own backplane port at 115200 8N1 and applies kTimeoutMs. The handle is stored
  // before the checks, so TearDown closes it even when a check fails. EXPECT is used rather than
  // ASSERT because ASSERT cannot return from a function that returns a value.
  int openBackplane() {
    const std::string text = std::string(controller_->traits().backplanePort) + ",115200,N,8,1";
    backplane_ = uart_Open(text.c_str());
    EXPECT_GE(backplane_, 1) << std::hex << qor_GetLastError();
    EXPECT_TRUE(uart_SetTimeOut(backplane_, kTimeoutMs, QOR_TIMEOUT_KIND_DRIVER));
    return backplane_;
  }

  // The one-argument constructor gives the controller every slot of its line, as the -1 case of
  // SlotCountFollowsTheLineAndTheController shows.
  std::shared_ptr<Controller> controller_ = std::make_shared<Controller>(GetParam());
  // -1 means no port was opened; TearDown tests for a positive handle.
  int backplane_ = -1;
};

// Every TEST_P below runs twice, once per controller line, and lineName names each run.
INSTANTIATE_TEST_SUITE_P(Lines, BothLines,
                         ::testing::Values(ControllerLine::Ce, ControllerLine::X86), lineName);

// With no controller installed, the slot count is 0 and every slot, bus, panel and interrupt call
// fails with QOR_ERR_NO_CONTROLLER.
TEST(ControllerAbsent, NoSlotsAndEverySlotRegisterAndPanelOperationFailsWithNoController) {
  installController(nullptr);
  EXPECT_EQ(qor_GetSlotCount(), 0);
  // The buffer starts as "stale" so the check after the calls shows that the failed name query
  // cleared it.
  char name[QOR_MODULE_NAME_SIZE] = "stale";
  uint32_t word = 0;
  int frequency = 0;
  int duty = 0;
  expectFailures({
      {"module name", [&] { return qor_GetModuleName(0, name); }, QOR_ERR_NO_CONTROLLER},
      {"change slot", [] { return qor_ChangeSlot(0); }, QOR_ERR_NO_CONTROLLER},
      {"parallel DI", [&] { return qor_ReadDI(QOR_PARALLEL_BUS, 0, 8, &word); },
       QOR_ERR_NO_CONTROLLER},
      {"K7502M DO", [] { return qor_WriteDO_MF(QOR_PARALLEL_BUS, 1, 8, 0); },
       QOR_ERR_NO_CONTROLLER},
      {"backlight", [] { return qor_SetBackLight(1); }, QOR_ERR_NO_CONTROLLER},
      {"buzzer", [&] { return qor_GetBuzzerFreqDuty(&frequency, &duty); }, QOR_ERR_NO_CONTROLLER},
      {"I/O byte", [] { return _qor_outp(0x1000, 1); }, QOR_ERR_NO_CONTROLLER},
      {"slot register", [] { return _qor_slot_outp(0, 0, 1); }, QOR_ERR_NO_CONTROLLER},
      {"slot interrupt", [] { return qor_SetTriggerType(0, QOR_TRIGGER_EDGE); },
       QOR_ERR_NO_CONTROLLER},
      {"interrupt enable", [] { return qor_EnableSlotInterrupt(0, 1); }, QOR_ERR_NO_CONTROLLER},
  });
  EXPECT_STREQ(name, "");
  // _qor_inp and _qor_get_slot_offset have no failure return value. They give 0xFF and 0, and
  // report the failure only through the last error.
  EXPECT_EQ(_qor_inp(0x1102), 0xFF);
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_NO_CONTROLLER);
  EXPECT_EQ(_qor_get_slot_offset(0), 0u);
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_NO_CONTROLLER);
}

TEST(ControllerSlots, SlotCountFollowsTheLineAndTheController) {
  struct Case {
    ControllerLine line;
    // Any negative count picks the one-argument constructor, which gives the line's full slot
    // count.
    int slots;  // -1: the line's every slot
    int reported;
    int firstSlot;
  };
  // Full CE: 8 slots numbered from 0. Full x86: 7 slots from 1. A 4-slot CE controller reports 4.
  // An x86 controller with 0 slots reports 0, yet its first slot stays 1.
  const Case cases[] = {
      {ControllerLine::Ce, -1, 8, 0},
      {ControllerLine::X86, -1, 7, 1},
      {ControllerLine::Ce, 4, 4, 0},
      {ControllerLine::X86, 0, 0, 1},
  };
  for (const auto& c : cases) {
    auto controller = c.slots < 0 ? std::make_shared<Controller>(c.line)
                                  : std::make_shared<Controller>(c.line, c.slots);
    ScopedController scoped(controller);
    EXPECT_EQ(qor_GetSlotCount(), c.reported);
    char name[QOR_MODULE_NAME_SIZE];
    // Scans from one below the first slot to one past the last. For full x86 that is slots 0 to 8,
    // of which only 1 to 7 are inside.
    for (int slot = c.firstSlot - 1; slot <= c.firstSlot + c.reported; ++slot) {
      const bool inside = slot >= c.firstSlot && slot < c.firstSlot + c.reported;
      EXPECT_EQ(qor_GetModuleName(slot, name) != 0, inside) << "slot " << slot;
      if (!inside) {
        EXPECT_EQ(qor_GetLastError(), QOR_ERR_SLOT_RANGE) << "slot " << slot;
      }
    }
  }
  // Asking for 8 slots on the x86 line exceeds its 7, so construction throws.
  EXPECT_THROW(Controller(ControllerLine::X86, 8), std::invalid_argument);
}

TEST_P(BothLines, ModuleNamesOfEveryKindOfSlot) {
  // Slot 5 is left empty on purpose: an empty slot still answers the name query with an empty
  // string.
  controller_->add<AnalogOutputSlotModule>(slot(0));
  controller_->add<AnalogInputSlotModule>(slot(1), AnalogInputFamily::K620F);
  controller_->addPoint<MultiFunctionModule>(slot(2), SlotBus::Serial, "K7502M", 8, 8);
  controller_->add<SlotModule>(slot(3), "K660");
  controller_->add<RegisterSlotModule>(slot(4), "SIM-REGS", std::make_shared<RegisterFile>());
  controller_->addPoint<DigitalIoModule>(slot(6), SlotBus::Parallel, "SIM-DIO-0123456789", 8, 8);
  // The library analog output module names itself "K630", and the analog input module takes its
  // name from the family it is given.
  const std::array<const char*, 7> expected{
      "K630", "K620F", "K7502M", "K660", "SIM-REGS", "", "SIM-DIO-0123456789"};
  for (int n = 0; n < 7; ++n) {
    // The buffer is 4 bytes larger than QOR_MODULE_NAME_SIZE and filled with '#', so any write
    // past the name size would change the byte checked below.
    std::array<char, QOR_MODULE_NAME_SIZE + 4> name;
    name.fill('#');
    ASSERT_TRUE(qor_GetModuleName(slot(n), name.data())) << "slot " << slot(n);
    EXPECT_STREQ(name.data(), expected[static_cast<size_t>(n)]);
    EXPECT_EQ(name[QOR_MODULE_NAME_SIZE], '#') << "nothing past the 20-byte buffer";
  }
  // A name too long for the name buffer is refused when the module is built, not when it is
  // queried.
  EXPECT_THROW(SlotModule("K7502M-with-a-long-name"), std::invalid_argument);
  // A null buffer fails with QOR_ERR_ARGUMENT instead of being written.
  EXPECT_FALSE(qor_GetModuleName(slot(0), nullptr));
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_ARGUMENT);
}

TEST_P(BothLines, ParallelBusPointOperationsReachTheirModels) {
  auto& dio = controller_->addPoint<DigitalIoModule>(slot(0), SlotBus::Parallel, "SIM-DIO", 16, 8);
  auto& ai = controller_->addPoint<AnalogInputModule>(slot(1), SlotBus::Parallel, "SIM-AI", 4);
  auto& ao = controller_->addPoint<AnalogOutputModule>(slot(2), SlotBus::Parallel, "SIM-AO", 2);
  auto& counter = controller_->addPoint<CounterModule>(slot(3), SlotBus::Parallel, "SIM-CNT", 2);
  // QOR_PARALLEL_BUS stands where a port handle would go, so no port is opened for these
  // operations.
  const int bus = QOR_PARALLEL_BUS;

  dio.setInputs(0xA5C3);
  dio.setOutputs(0x12);
  uint32_t di = 0;
  uint32_t dout = 0;
  ASSERT_TRUE(qor_ReadDI(bus, slot(0), 16, &di));
  EXPECT_EQ(di, 0xA5C3u);
  // Asking for 4 channels of 0xA5C3 keeps the low 4 bits, 0x3.
  ASSERT_TRUE(qor_ReadDI(bus, slot(0), 4, &di));
  EXPECT_EQ(di, 0x3u) << "masked to the channels asked for";
  ASSERT_TRUE(qor_ReadDO(bus, slot(0), 8, &dout));
  EXPECT_EQ(dout, 0x12u);
  ASSERT_TRUE(qor_ReadDIO(bus, slot(0), 16, 8, &di, &dout));
  EXPECT_EQ(di, 0xA5C3u);
  EXPECT_EQ(dout, 0x12u);
  // Outputs 0x12 have bits 1 and 4 set. Setting bit 7 gives 0x92, and clearing bit 1 then gives
  // 0x90.
  ASSERT_TRUE(qor_WriteDOBit(bus, slot(0), 8, 7, 1));
  ASSERT_TRUE(qor_WriteDOBit(bus, slot(0), 8, 1, 0));
  EXPECT_EQ(dio.outputs(), 0x90u);
  dio.setDiCount(3, 42);
  uint32_t count = 0;
  ASSERT_TRUE(qor_ReadDICNT(bus, slot(0), 3, 16, &count));
  EXPECT_EQ(count, 42u);
  ASSERT_TRUE(qor_ClearDICNT(bus, slot(0), 3, 16));
  EXPECT_EQ(dio.diCount(3), 0u);

  ai.setValue(0, 1.25f);
  ai.setValue(3, -7.5f);
  std::array<float, QOR_AI_CHANNELS> values;
  // Filled with 99 so that channels 4 and up, which a 4-channel module lacks, can be seen to stay
  // untouched.
  values.fill(99.0f);
  ASSERT_TRUE(qor_ReadAIAll(bus, slot(1), values.data()));
  EXPECT_FLOAT_EQ(values[0], 1.25f);
  EXPECT_FLOAT_EQ(values[3], -7.5f);
  EXPECT_FLOAT_EQ(values[4], 99.0f) << "channels the module lacks stay as they were";

  ASSERT_TRUE(qor_WriteAO(bus, slot(2), 1, 2, 12.5f));
  EXPECT_FLOAT_EQ(ao.value(1), 12.5f);
  float real = 0.0f;
  ASSERT_TRUE(qor_ReadAO(bus, slot(2), 1, 2, &real));
  EXPECT_FLOAT_EQ(real, 12.5f);

  // 4000000000 is above the signed 32-bit maximum, so this checks that the full unsigned word
  // comes through.
  counter.setCount(1, 4000000000u);
  ASSERT_TRUE(qor_ReadCNT(bus, slot(3), 1, &count));
  EXPECT_EQ(count, 4000000000u);
  ASSERT_TRUE(qor_ClearCNT(bus, slot(3), 1));
  EXPECT_EQ(counter.count(1), 0u);

  // The modules saw the slot form of the commands, at address 00.
  const auto history = controller_->moduleAs<PointSlotModule>(slot(3)).line().history();
  // Only the counter module's history is read. ReadCNT and ClearCNT of channel 1 reached it as the
  // two commands shown, at address 00 and with the channel in two digits.
  EXPECT_EQ(history, (std::vector<std::string>{"#00CN01", "$00CL01"}));
}

TEST_P(BothLines, AnalogRangeCodesStillFillTheValues) {
  auto& parallel = controller_->addPoint<AnalogInputModule>(slot(0), SlotBus::Parallel, "AI", 3);
  auto& serial = controller_->addPoint<AnalogInputModule>(slot(1), SlotBus::Serial, "AI", 3);
  const int handle = openBackplane();
  struct Case {
    float value;
    int code;
  };
  // With every channel ranged 0 to 10: 5 is inside, -1 is under and 11 is over.
  const Case cases[] = {
      {5.0f, QOR_OK}, {-1.0f, QOR_ERR_AI_UNDER_RANGE}, {11.0f, QOR_ERR_AI_OVER_RANGE}};
  for (auto* model : {&parallel, &serial}) {
    model->setRangeAll(0.0f, 10.0f);
    // The same cases run on both buses: the parallel model through QOR_PARALLEL_BUS, the serial
    // one through the backplane handle.
    const int bus = model == &parallel ? QOR_PARALLEL_BUS : handle;
    const int where = model == &parallel ? slot(0) : slot(1);
    for (const auto& c : cases) {
      model->setValue(2, c.value);
      std::array<float, QOR_AI_CHANNELS> values{};
      // On an out-of-range code the call returns 0, yet values[2] is still filled, as the next
      // check shows.
      EXPECT_EQ(qor_ReadAIAll(bus, where, values.data()) != 0, c.code == QOR_OK) << c.value;
      EXPECT_EQ(qor_GetLastError(), c.code) << c.value;
      EXPECT_FLOAT_EQ(values[2], c.value);
    }
  }
}

TEST_P(BothLines, SerialSlotModulesAnswerThroughTheBackplanePort) {
  auto& dio = controller_->addPoint<DigitalIoModule>(slot(1), SlotBus::Serial, "SIM-DIO", 8, 8);
  auto& ao = controller_->addPoint<AnalogOutputModule>(slot(2), SlotBus::Serial, "SIM-AO", 4);
  auto& counter = controller_->addPoint<CounterModule>(slot(3), SlotBus::Serial, "SIM-CNT", 4);
  const int handle = openBackplane();

  dio.setInputs(0x5A);
  uint32_t di = 0;
  ASSERT_TRUE(qor_ReadDI(handle, slot(1), 8, &di)) << std::hex << qor_GetLastError();
  EXPECT_EQ(di, 0x5Au);
  // No qor_ChangeSlot was called. The point operation itself selected slot(1) on the bus before
  // exchanging its command.
  EXPECT_EQ(controller_->selectedSlot(), slot(1)) << "the operation routed the port";
  ASSERT_TRUE(qor_WriteDOBit(handle, slot(1), 8, 3, 1));
  EXPECT_EQ(dio.outputs(), 0x08u);

  ASSERT_TRUE(qor_WriteAO(handle, slot(2), 3, 4, -2.25f));
  EXPECT_FLOAT_EQ(ao.value(3), -2.25f);
  EXPECT_EQ(controller_->selectedSlot(), slot(2));

  counter.setCount(2, 77);
  uint32_t count = 0;
  ASSERT_TRUE(qor_ReadCNT(handle, slot(3), 2, &count));
  EXPECT_EQ(count, 77u);
  // Each serial slot module has a line of its own at address 00, so the counter's history holds
  // only its own ReadCNT of channel 2.
  EXPECT_EQ(controller_->moduleAs<PointSlotModule>(slot(3)).line().history(),
            std::vector<std::string>{"#00CN02"});
}

// A driver build of the other line opens its own slot-bus port: once the
// controller names that port, it reaches the serial slot modules.
TEST_P(BothLines, TheBackplanePortCanBeRenamed) {
  auto& dio = controller_->addPoint<DigitalIoModule>(slot(1), SlotBus::Serial, "SIM-DIO", 8, 8);
  dio.setInputs(0x5A);
  const std::string own(controller_->traits().backplanePort);
  // Picks whichever of COM0 and COM1 is not the line's own backplane port.
  const std::string other = own == "COM0" ? "COM1" : "COM0";
  EXPECT_EQ(controller_->backplanePort(), own);
  controller_->setBackplanePort(other);
  // An empty name throws, and the check below shows that the earlier rename is kept.
  EXPECT_THROW(controller_->setBackplanePort(""), std::invalid_argument);
  ASSERT_EQ(controller_->backplanePort(), other);

  // Clears any mapping of the port to a device, so the open reaches the controller's own slot bus;
  // MappedBackplanePortGoesToTheDevice shows that a mapping would win.
  unsetenv(("VARN_PORT_" + other).c_str());
  const int handle = uart_Open((other + ",115200,N,8,1").c_str());
  ASSERT_GE(handle, 1) << std::hex << qor_GetLastError();
  uint32_t di = 0;
  EXPECT_TRUE(qor_ReadDI(handle, slot(1), 8, &di)) << std::hex << qor_GetLastError();
  EXPECT_EQ(di, 0x5Au);
  uart_Close(handle);
}

// Faults on a serial slot module's own line reach the SDK through the
// backplane port as they do on the remote line.
TEST_P(BothLines, SerialSlotModuleFaultsGiveTheirCodes) {
  auto& dio = controller_->addPoint<DigitalIoModule>(slot(1), SlotBus::Serial, "SIM-DIO", 8, 8);
  ModuleLine& line = controller_->moduleAs<PointSlotModule>(slot(1)).line();
  const int handle = openBackplane();
  const struct {
    const char* what;
    Fault fault;
    int code;  // QOR_OK: the read succeeds
  } cases[] = {
      {"noise", {Fault::Kind::Noise}, QOR_OK},
      {"reject", {Fault::Kind::Reject}, QOR_ERR_REJECTED},
      {"drip", {Fault::Kind::Drip}, QOR_OK},
      {"late by a little", {Fault::Kind::Late, kTimeoutMs / 3}, QOR_OK},
      {"late by a lot", {Fault::Kind::Late, kTimeoutMs * 2}, QOR_ERR_TIMEOUT},
  };
  // Each fault is armed for one exchange only (count 1). A second read with new inputs must then
  // succeed, showing the line works again after the fault.
  for (const auto& c : cases) {
    Fault once = c.fault;
    once.count = 1;
    line.setFault(PointSlotModule::kAddress, once);
    dio.setInputs(0x81);
    uint32_t di = 0;
    // Noise, drip and a short delay still yield a good read. Reject and a long delay fail with
    // their codes.
    const bool ok = qor_ReadDI(handle, slot(1), 8, &di) != 0;
    EXPECT_EQ(ok, c.code == QOR_OK) << c.what;
    if (ok) {
      EXPECT_EQ(di, 0x81u) << c.what;
    } else {
      EXPECT_EQ(qor_GetLastError(), c.code) << c.what;
    }
    // A late reply lands before the next exchange, which drops it.
    std::this_thread::sleep_for(std::chrono::milliseconds(c.fault.delayMs));
    // 0x3C differs from 0x81, so a late reply still carrying 0x81 would be caught if it were taken
    // as this read's answer.
    dio.setInputs(0x3C);
    ASSERT_TRUE(qor_ReadDI(handle, slot(1), 8, &di)) << c.what;
    EXPECT_EQ(di, 0x3Cu) << c.what;
  }
}

TEST_P(BothLines, ChangeSlotRoutesTheBackplanePort) {
  controller_->addPoint<DigitalIoModule>(slot(2), SlotBus::Serial, "A", 8, 0).setInputs(0x11);
  controller_->addPoint<DigitalIoModule>(slot(5), SlotBus::Serial, "B", 8, 0).setInputs(0x22);
  controller_->addPoint<DigitalIoModule>(slot(6), SlotBus::Parallel, "P", 8, 0);
  const int handle = openBackplane();
  // The raw replies below come back through uart_SendCmd into this buffer, sized by QOR_REPLY_MAX.
  std::array<char, QOR_REPLY_MAX> reply{};

  struct Step {
    int slot;
    bool selects;
    const char* reply;  // nullptr: no answer
  };
  // slot(0) has no module. slot(6) holds a parallel module that does not answer on the serial bus.
  // lastSlot()+1 and 12 are past the last slot on both lines, so they are refused and the earlier
  // routing to slot(2) stays.
  const Step steps[] = {
      {slot(2), true, "!0000000011"},
      {slot(5), true, "!0000000022"},
      {slot(0), true, nullptr},  // empty slot: the bus stays silent
      {slot(6), true, nullptr},  // a parallel-bus module is not on it
      {slot(2), true, "!0000000011"},
      {controller_->lastSlot() + 1, false, "!0000000011"},  // refused: routing stays
      {12, false, "!0000000011"},
  };
  for (const auto& step : steps) {
    // qor_ChangeSlot takes a uint8_t slot number, hence the cast.
    EXPECT_EQ(qor_ChangeSlot(static_cast<uint8_t>(step.slot)) != 0, step.selects) << step.slot;
    if (!step.selects) {
      EXPECT_EQ(qor_GetLastError(), QOR_ERR_SLOT_RANGE);
    }
    // The raw command carries no slot, so which module answers depends only on the current
    // routing. That is why the reply follows slot A's or slot B's inputs.
    const bool answered = uart_SendCmd(handle, "$00DI", reply.data()) != 0;
    EXPECT_EQ(answered, step.reply != nullptr) << step.slot;
    if (step.reply != nullptr) {
      EXPECT_STREQ(reply.data(), step.reply) << step.slot;
    } else {
      // A silent bus shows up as QOR_ERR_TIMEOUT after the driver timeout.
      EXPECT_EQ(qor_GetLastError(), QOR_ERR_TIMEOUT) << step.slot;
    }
  }
}

TEST_P(BothLines, MultiFunctionModuleOperations) {
  auto& mf = controller_->addPoint<MultiFunctionModule>(slot(1), SlotBus::Serial, "K7502M", 16, 16);
  controller_->addPoint<DigitalIoModule>(slot(2), SlotBus::Serial, "SIM-DIO", 8, 8);
  const int handle = openBackplane();
  mf.setInputs(0x8001);
  mf.setOutputs(0x00F0);
  mf.setDiCount(4, 9);

  uint32_t di = 0;
  uint32_t dout = 0;
  ASSERT_TRUE(qor_ReadDIO_MF(handle, slot(1), 16, 16, &di, &dout));
  EXPECT_EQ(di, 0x8001u);
  EXPECT_EQ(dout, 0x00F0u);
  ASSERT_TRUE(qor_WriteDO_MF(handle, slot(1), 16, 0x1234u));
  EXPECT_EQ(mf.outputs(), 0x1234u);
  // Writing 8 outputs with 0xFFFF keeps only the low 8 bits. The high byte of the earlier 0x1234
  // comes out 0, so the result is 0x00FF.
  ASSERT_TRUE(qor_WriteDO_MF(handle, slot(1), 8, 0xFFFFu));
  EXPECT_EQ(mf.outputs(), 0x00FFu) << "the word is cut to the outputs written";
  ASSERT_TRUE(qor_ReadDO_MF(handle, slot(1), 16, &dout));
  EXPECT_EQ(dout, 0x00FFu);
  uint32_t count = 0;
  ASSERT_TRUE(qor_ReadDICNT_MF(handle, slot(1), 4, 16, &count));
  EXPECT_EQ(count, 9u);
  ASSERT_TRUE(qor_ClearDICNT_MF(handle, slot(1), 4, 16));
  EXPECT_EQ(mf.diCount(4), 0u);
  // The plain digital operations reach it too.
  ASSERT_TRUE(qor_ReadDI(handle, slot(1), 16, &di));
  EXPECT_EQ(di, 0x8001u);

  // The _MF operations need a K7502M, need the counter channel inside the module's 16 inputs, and
  // need a serial-bus module, not the parallel bus.
  expectFailures({
      {"MF read of a plain DIO module",
       [&] { return qor_ReadDIO_MF(handle, slot(2), 8, 8, &di, &dout); }, QOR_ERR_WRONG_MODULE},
      {"MF counter past the inputs",
       [&] { return qor_ReadDICNT_MF(handle, slot(1), 16, 0, &count); }, QOR_ERR_CHANNEL_RANGE},
      {"MF write on the parallel bus",
       [&] { return qor_WriteDO_MF(QOR_PARALLEL_BUS, slot(1), 16, 1); }, QOR_ERR_WRONG_MODULE},
  });
}

TEST_P(BothLines, FailuresGiveNamedCodes) {
  controller_->addPoint<DigitalIoModule>(slot(0), SlotBus::Parallel, "SIM-DIO", 8, 4);
  controller_->addPoint<AnalogOutputModule>(slot(1), SlotBus::Serial, "SIM-AO", 2);
  controller_->add<AnalogOutputSlotModule>(slot(2));
  const int handle = openBackplane();
  const int bus = QOR_PARALLEL_BUS;
  uint32_t word = 0;
  float real = 0.0f;
  std::array<float, QOR_AI_CHANNELS> values{};

  // A port that is not the slot-bus port.
  varn::sim::ModuleLine line;
  varn::sim::ModuleServer server(line);
  setenv("VARN_PORT_OTHERLINE", server.startPty().c_str(), 1);
  // Opened from its mapped name, this port is not the controller's slot-bus port, so slot
  // operations on it fail with QOR_ERR_NOT_SLOT_BUS.
  const int other = uart_Open("OTHERLINE,9600,N,8,1");
  ASSERT_GE(other, 1);

  // Each case is checked for a failed return and for the named last error it leaves.
  expectFailures({
      {"slot 12", [&] { return qor_ReadDI(bus, 12, 8, &word); }, QOR_ERR_SLOT_RANGE},
      {"slot past the last", [&] { return qor_ReadDI(bus, controller_->lastSlot() + 1, 8, &word); },
       QOR_ERR_SLOT_RANGE},
      {"empty slot", [&] { return qor_ReadDI(bus, slot(4), 8, &word); }, QOR_ERR_NO_MODULE},
      {"analog read of a DIO module", [&] { return qor_ReadAIAll(bus, slot(0), values.data()); },
       QOR_ERR_WRONG_MODULE},
      {"counter read of a DIO module", [&] { return qor_ReadCNT(bus, slot(0), 0, &word); },
       QOR_ERR_WRONG_MODULE},
      {"module with a library of its own", [&] { return qor_ReadAO(handle, slot(2), 0, 4, &real); },
       QOR_ERR_WRONG_MODULE},
      {"serial module on the parallel bus", [&] { return qor_ReadAO(bus, slot(1), 0, 2, &real); },
       QOR_ERR_WRONG_MODULE},
      {"parallel module on the slot-bus port",
       [&] { return qor_ReadDI(handle, slot(0), 8, &word); }, QOR_ERR_WRONG_MODULE},
      {"output the module lacks", [&] { return qor_WriteDOBit(bus, slot(0), 0, 4, 1); },
       QOR_ERR_CHANNEL_RANGE},
      {"DI counter the module lacks", [&] { return qor_ReadDICNT(bus, slot(0), 8, 0, &word); },
       QOR_ERR_CHANNEL_RANGE},
      {"channel past the caller's count", [&] { return qor_WriteDOBit(bus, slot(0), 2, 3, 1); },
       QOR_ERR_CHANNEL_RANGE},
      {"negative channel", [&] { return qor_ReadAO(handle, slot(1), -1, 2, &real); },
       QOR_ERR_CHANNEL_RANGE},
      {"analog channel the module lacks", [&] { return qor_WriteAO(handle, slot(1), 2, 0, 1.0f); },
       QOR_ERR_CHANNEL_RANGE},
      {"null word", [&] { return qor_ReadDI(bus, slot(0), 8, nullptr); }, QOR_ERR_ARGUMENT},
      {"null array", [&] { return qor_ReadAIAll(bus, slot(0), nullptr); }, QOR_ERR_ARGUMENT},
      {"null DO word", [&] { return qor_ReadDIO_MF(handle, slot(1), 8, 8, &word, nullptr); },
       QOR_ERR_ARGUMENT},
      {"handle never opened", [&] { return qor_ReadAO(handle + 9, slot(1), 0, 2, &real); },
       QOR_ERR_PORT_NOT_OPEN},
      {"serial module on another port", [&] { return qor_ReadAO(other, slot(1), 0, 2, &real); },
       QOR_ERR_NOT_SLOT_BUS},
  });
  // x86 slots start at 1, so slot 0 is out of range only on that line. On CE it is the first slot.
  if (GetParam() == ControllerLine::X86) {
    expectFailures({{"slot 0 of the x86 line", [&] { return qor_ReadDI(bus, 0, 8, &word); },
                     QOR_ERR_SLOT_RANGE}});
  }
  // Every case aimed at the serial AO module in slot(1) failed its checks before a command was
  // sent, so its line's history stays empty.
  EXPECT_TRUE(controller_->moduleAs<PointSlotModule>(slot(1)).line().history().empty())
      << "no refused operation reached the module";
  uart_Close(other);
  // The mapping is removed so it cannot affect later tests.
  unsetenv("VARN_PORT_OTHERLINE");
}

TEST(ControllerBackplane, EachLineHasItsOwnBackplanePort) {
  // With no mapping, COM0 resolves only through the installed controller.
  unsetenv("VARN_PORT_COM0");
  {
    // The x86 controller is installed only inside the braces. COM0 is not its backplane, so the
    // open fails with QOR_ERR_UNKNOWN_PORT.
    ScopedController x86(std::make_shared<Controller>(ControllerLine::X86));
    EXPECT_EQ(uart_Open("COM0,115200,N,8,1"), -1) << "COM0 is no backplane on the x86 line";
    EXPECT_EQ(qor_GetLastError(), QOR_ERR_UNKNOWN_PORT);
  }
  // On the CE line, the same unmapped COM0 opens as the backplane.
  ScopedController ce(std::make_shared<Controller>(ControllerLine::Ce));
  const int handle = uart_Open("COM0,115200,N,8,1");
  ASSERT_GE(handle, 1);
  EXPECT_TRUE(uart_Close(handle));
}

TEST(ControllerBackplane, MappedBackplanePortGoesToTheDevice) {
  ScopedController controller(std::make_shared<Controller>(ControllerLine::Ce));
  controller->addPoint<DigitalIoModule>(1, SlotBus::Serial, "SIM-DIO", 8, 0).setInputs(0x01);
  // Whatever the device holds at address 00 answers, not the in-process slot.
  ModuleLine device;
  // The device answers 0x02 and the in-process slot 0x01, so the read shows which of the two was
  // reached.
  device.add<DigitalIoModule>(0x00, 8, 0).setInputs(0x02);
  ModuleServer server(device);
  setenv("VARN_PORT_COM0", server.startPty().c_str(), 1);
  const int handle = uart_Open("COM0,115200,N,8,1");
  // The mapping is removed once the port is open, and the open port keeps its device for the rest
  // of the test.
  unsetenv("VARN_PORT_COM0");
  ASSERT_GE(handle, 1);
  ASSERT_TRUE(uart_SetTimeOut(handle, 500, 0));
  uint32_t di = 0;
  ASSERT_TRUE(qor_ReadDI(handle, 1, 8, &di)) << std::hex << qor_GetLastError();
  EXPECT_EQ(di, 0x02u);
  // Even with the port mapped to a device, the operation still records slot 1 as selected on the
  // controller.
  EXPECT_EQ(controller->selectedSlot(), 1);
  uart_Close(handle);
}

// A program of one controller line against a controller of the other: the
// x86 line's slot-bus port is COM1, the CE line's backplane COM0. The
// failure names both ports.
TEST(ControllerBackplane, AnotherPortThanTheBackplaneNamesBoth) {
  ScopedController controller(std::make_shared<Controller>(ControllerLine::Ce));
  controller->addPoint<DigitalIoModule>(1, SlotBus::Serial, "SIM-DIO", 8, 0);
  ModuleLine nothing;
  ModuleServer server(nothing);
  setenv("VARN_PORT_COM1", server.startPty().c_str(), 1);
  const int handle = uart_Open("COM1,115200,N,8,1");
  unsetenv("VARN_PORT_COM1");
  ASSERT_GE(handle, 1);
  uint32_t di = 0;
  // COM1 is not the CE backplane, so the slot operation fails before any command reaches the
  // served line.
  EXPECT_FALSE(qor_ReadDI(handle, 1, 8, &di));
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_NOT_SLOT_BUS);
  char detail[128];
  int osError = -1;
  // The detail text names the controller's slot-bus port and the port used, and the OS error is 0
  // because no system call failed.
  EXPECT_EQ(qor_GetLastErrorDetail(detail, sizeof detail, &osError), QOR_ERR_NOT_SLOT_BUS);
  EXPECT_STREQ(detail, "the controller has its slot bus on COM0; this is port COM1");
  EXPECT_EQ(osError, 0);
  uart_Close(handle);
}

TEST(ControllerBackplane, ChecksumOnTheBackplane) {
  ScopedController controller(std::make_shared<Controller>(ControllerLine::Ce));
  controller->addPoint<DigitalIoModule>(3, SlotBus::Serial, "SIM-DIO", 8, 0).setInputs(0x05);
  // The slot module's line is set to require checksums; until the port enables them, its commands
  // get no answer.
  controller->moduleAs<PointSlotModule>(3).line().setChecksum(true);
  const int handle = uart_Open("COM0,115200,N,8,1");
  ASSERT_GE(handle, 1);
  ASSERT_TRUE(uart_SetTimeOut(handle, kTimeoutMs, 0));
  uint32_t di = 0;
  // Without a checksum the module stays silent, so the read fails after kTimeoutMs with
  // QOR_ERR_TIMEOUT.
  EXPECT_FALSE(qor_ReadDI(handle, 3, 8, &di)) << "the module ignores commands without checksum";
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_TIMEOUT);
  ASSERT_TRUE(uart_EnableCheckSum(handle, 1));
  ASSERT_TRUE(qor_ReadDI(handle, 3, 8, &di));
  EXPECT_EQ(di, 0x05u);
  std::array<char, QOR_REPLY_MAX> reply{};
  ASSERT_TRUE(uart_SendCmd(handle, "$00DI", reply.data()));
  // With checksums on, the raw reply carries the checksum after the inputs.
  EXPECT_STREQ(reply.data(), "!000000000506");
  uart_Close(handle);
}

TEST(ControllerBackplane, PortOfAReplacedControllerIsRefused) {
  ScopedController first(std::make_shared<Controller>(ControllerLine::Ce));
  first->addPoint<DigitalIoModule>(1, SlotBus::Serial, "SIM-DIO", 8, 0);
  const int handle = uart_Open("COM0,115200,N,8,1");
  ASSERT_GE(handle, 1);
  auto second = std::make_shared<Controller>(ControllerLine::Ce);
  second->addPoint<DigitalIoModule>(1, SlotBus::Serial, "SIM-DIO", 8, 0);
  // Installing a second controller leaves the handle opened on the first one's backplane.
  // Operations through it are then refused as not on the slot bus.
  installController(second);
  uint32_t di = 0;
  EXPECT_FALSE(qor_ReadDI(handle, 1, 8, &di));
  EXPECT_EQ(qor_GetLastError(), QOR_ERR_NOT_SLOT_BUS);
  uart_Close(handle);
}

TEST(ControllerErrors, EveryCodeHasItsMessage) {
  // This assumes the error codes form one contiguous range from QOR_ERR_TIMEOUT to
  // QOR_ERR_BACKEND_FOREIGN, and checks each one's text.
  for (int code = QOR_ERR_TIMEOUT; code <= QOR_ERR_BACKEND_FOREIGN; ++code) {
    EXPECT_STRNE(qor_ErrorText(code), "unknown error") << std::hex << code;
  }
}

}  // namespace
