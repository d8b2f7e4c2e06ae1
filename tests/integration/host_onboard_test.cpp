// The on-board families of each driver build through its exports, against a
// simulated controller of the build's line: slot modules through the SDK on
// the parallel and the serial slot bus, the modules with libraries of their
// own, and the front panel. A value set in the plant is read back; a written
// value lands in the model; a failing slot operation ends the group with the
// SDK's code.
#include <gtest/gtest.h>
#include <qor_errors.h>
#include <udrv_status.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "varn/host/driver.h"
#include "varn/host/session.h"
#include "varn/sim/controller/controller.h"
#include "varn/sim/controller/controller_registry.h"
#include "varn/sim/controller/library_modules.h"
#include "varn/sim/line/analog_input_module.h"
#include "varn/sim/line/analog_output_module.h"
#include "varn/sim/line/counter_module.h"
#include "varn/sim/line/digital_io_module.h"
#include "varn/sim/line/multi_function_module.h"

namespace varn::host {
namespace {

using sim::SlotBus;

Value integer(int32_t value) {
  return Value::ofInteger(value);
}
Value real(float value) {
  return Value::ofReal(static_cast<double>(value));
}

// A group and the values it must deliver.
struct ReadCase {
  const char* header;
  std::vector<std::string> addresses;
  std::vector<Value> expected;
};

// The build's controller with a module of each kind in the slots both lines
// have (1 to 7); the tests address them by these numbers.
class HostOnBoard : public ::testing::TestWithParam<Build> {
 protected:
  static constexpr int kParallelDio = 1;
  static constexpr int kK7502m = 2;
  static constexpr int kSerialAi = 3;
  static constexpr int kSerialAo = 4;
  static constexpr int kSerialCounter = 5;
  static constexpr int kK620f = 1;
  static constexpr int kK610 = 2;
  static constexpr int kK630 = 3;
  static constexpr int kK640 = 4;
  static constexpr int kK650 = 5;
  static constexpr int kK670 = 6;

  HostOnBoard()
      : controller_(std::make_shared<sim::Controller>(
            GetParam() == Build::Ce ? sim::ControllerLine::Ce : sim::ControllerLine::X86)) {}

  void TearDown() override {
    if (driver_) driver_->close();
    driver_.reset();
    scoped_.reset();
  }

  // Point modules: a parallel-bus DIO, a K7502M and serial analog and
  // counter modules.
  void addPointModules() {
    dio_ = &controller_->addPoint<sim::DigitalIoModule>(kParallelDio, SlotBus::Parallel, "SIM-DIO",
                                                        16, 8);
    k7502m_ = &controller_->addPoint<sim::MultiFunctionModule>(kK7502m, SlotBus::Serial, "K7502M",
                                                               16, 16);
    ai_ = &controller_->addPoint<sim::AnalogInputModule>(kSerialAi, SlotBus::Serial, "SIM-AI", 4);
    ao_ = &controller_->addPoint<sim::AnalogOutputModule>(kSerialAo, SlotBus::Serial, "SIM-AO", 4);
    counter_ = &controller_->addPoint<sim::CounterModule>(kSerialCounter, SlotBus::Serial,
                                                          "SIM-COUNTER", 2);
  }

  void addLibraryModules() {
    k620f_ = &controller_->add<sim::AnalogInputSlotModule>(kK620f, sim::AnalogInputFamily::K620F);
    k610_ = &controller_->add<sim::AnalogInputSlotModule>(kK610, sim::AnalogInputFamily::K610);
    k630_ = &controller_->add<sim::AnalogOutputSlotModule>(kK630);
    k640_ = &controller_->add<sim::CounterSlotModule>(kK640);
    k650_ = &controller_->add<sim::PwmSlotModule>(kK650);
    k670_ = &controller_->add<sim::QlinkSlotModule>(kK670);
  }

  // Installs the controller and opens the build without a remote line: the
  // on-board families need none, the panel none either.
  void start() {
    scoped_ = std::make_unique<sim::ScopedController>(controller_);
    // The backplane port is the controller's own slot bus, not a mapped device.
    unsetenv(("VARN_PORT_" + std::string(controller_->traits().backplanePort)).c_str());
    Settings settings;
    settings.portIndex = GetParam() == Build::Ce ? -1 : 0;
    driver_ = loadDriver(GetParam() == Build::Ce ? VARN_DRIVER_CE : VARN_DRIVER_X86, GetParam());
    const OpenResult opened = driver_->open(settings);
    ASSERT_TRUE(opened.ok()) << statusCode(opened.status) << " " << statusText(opened.status);
  }

  GroupResult read(const std::string& header, const std::vector<std::string>& addresses) {
    return driver_->readGroup("", header, addresses);
  }

  // After loading, the driver's "Counter" tags on a K640 set their channels'
  // modes (and deliver nothing) until a group ends with one; from then on
  // they read. The library may have stayed loaded from an earlier test of
  // this process, so a group that already reads is fine too.
  void configureCounters(const std::vector<std::string>& group) {
    const GroupResult first = read("Counter", group);
    if (first.ok()) return;
    EXPECT_EQ(first.status(), UDRV_STATUS_VALUES_UNSERVED) << statusCode(first.status());
    for (const Value& value : first.values) EXPECT_FALSE(value.present());
    std::vector<std::string> sinceOpen = k640_->requests();
    sinceOpen.erase(sinceOpen.begin());  // the open's start-up
    ASSERT_EQ(sinceOpen.size(), group.size());
    for (const std::string& request : sinceOpen) {
      EXPECT_EQ(request.rfind("SetChannelMode(", 0), 0u) << request << ": nothing is read";
    }
  }

  void expectReads(const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
      const GroupResult result = read(c.header, c.addresses);
      ASSERT_TRUE(result.ok()) << c.header << " " << c.addresses[0] << ": "
                               << statusCode(result.status()) << " " << statusText(result.status());
      EXPECT_EQ(result.values, c.expected) << c.header << " " << c.addresses[0];
    }
  }

  void expectWritten(const std::string& header, const std::string& address, const Value& value) {
    const CallResult result = driver_->writeItem("", header, address, value);
    EXPECT_TRUE(result.ok()) << header << " " << address << ": " << statusCode(result.status) << " "
                             << statusText(result.status);
  }

  bool ce() const { return GetParam() == Build::Ce; }

  std::shared_ptr<sim::Controller> controller_;
  std::unique_ptr<sim::ScopedController> scoped_;
  std::unique_ptr<Driver> driver_;
  sim::DigitalIoModule* dio_ = nullptr;
  sim::MultiFunctionModule* k7502m_ = nullptr;
  sim::AnalogInputModule* ai_ = nullptr;
  sim::AnalogOutputModule* ao_ = nullptr;
  sim::CounterModule* counter_ = nullptr;
  sim::AnalogInputSlotModule* k620f_ = nullptr;
  sim::AnalogInputSlotModule* k610_ = nullptr;
  sim::AnalogOutputSlotModule* k630_ = nullptr;
  sim::CounterSlotModule* k640_ = nullptr;
  sim::PwmSlotModule* k650_ = nullptr;
  sim::QlinkSlotModule* k670_ = nullptr;
};

TEST_P(HostOnBoard, PointModulesDeliverWhatThePlantHolds) {
  addPointModules();
  dio_->setInputs(0xA5);
  dio_->setOutputs(0x06);
  dio_->setDiCount(3, 31);
  k7502m_->setInputs(0x8001);
  k7502m_->setOutputs(0x00F0);
  k7502m_->setDiCount(15, 1500);
  ai_->setValue(1, 2.5f);
  ai_->setValue(2, -3.75f);
  ao_->setValue(2, 7.25f);
  counter_->setCount(1, 100000);
  start();
  const std::vector<ReadCase> cases{
      // Parallel bus: field 1 negative.
      {"DI", {"-1:1:8:0:0", "", "", ""}, {integer(1), integer(0), integer(1), integer(0)}},
      {"DI", {"-1:1:8:8:5"}, {integer(1)}},
      {"DO", {"-1:1:0:8:1", "-1:1:8:8:0"}, {integer(1), integer(0)}},
      {"DICounter", {"-1:1:16:0:3"}, {integer(31)}},
      // Serial bus: the K7502M's multi-function forms and the plain ones.
      {"DI", {"0:2:16:16:14", "", ""}, {integer(0), integer(1), integer(0)}},
      {"DI", {"0:2:16:0:0"}, {integer(1)}},
      {"DO", {"0:2:16:16:4", "0:2:0:16:3"}, {integer(1), integer(0)}},
      {"DICounter", {"0:2:16:0:15"}, {integer(1500)}},
      {"AI", {"0:3:2:0:1", ""}, {real(2.5f), real(-3.75f)}},
      {"AO", {"0:4:0:4:2"}, {real(7.25f)}},
      {"Counter", {"0:5:0:0:1"}, {integer(100000)}},
  };
  expectReads(cases);
}

TEST_P(HostOnBoard, LibraryModulesDeliverWhatThePlantHolds) {
  addLibraryModules();
  k620f_->setValue(0, 1.25f);
  k620f_->setValue(1, -2.5f);
  k610_->setValue(3, 9.75f);
  k640_->setMode(0, sim::CounterSlotModule::Mode::Up);
  k640_->setMode(1, sim::CounterSlotModule::Mode::Frequency);
  k650_->setInputs(0x81);
  k670_->addStation(1, 2, 0x0400);
  start();

  configureCounters({"-1:4:3:0:0", "-1:4:2:0:1"});
  EXPECT_EQ(k640_->mode(1), sim::CounterSlotModule::Mode::Frequency);
  k640_->setCount(0, 0x10000005);
  k640_->setFrequency(1, 50);

  expectReads({
      {"AI", {"-1:1:2:0:0", ""}, {real(1.25f), real(-2.5f)}},
      {"AI:2", {"-1:2:1:0:3"}, {real(9.75f)}},
      {"Counter", {"-1:4:3:0:0", "-1:4:2:0:1"}, {integer(0x10000005), integer(50)}},
      {"PWM",
       {"-1:5:8:0:0", "", "", "", "", "", "", ""},
       {integer(1), integer(0), integer(0), integer(0), integer(0), integer(0), integer(0),
        integer(1)}},
  });
  // "PWM" with field 1 not negative reads a digital module through the SDK;
  // the K610 in slot 2 is none.
  EXPECT_EQ(read("PWM", {"0:2:16:0:0"}).status(), QOR_ERR_WRONG_MODULE);

  const GroupResult qlink = read("QLINK", {"-1:6:1:2:9", "", ""});
  ASSERT_TRUE(qlink.ok()) << statusCode(qlink.status());
  EXPECT_EQ(qlink.values, (std::vector<Value>{integer(0), integer(1), integer(0)}));
  EXPECT_EQ(k620f_->lastTypeCode(0), 0);
  EXPECT_EQ(k610_->lastTypeCode(3), 2) << "the header's type code";
}

TEST_P(HostOnBoard, PwmReadOfADigitalModuleGoesOverTheSlotBus) {
  addPointModules();
  k7502m_->setInputs(0x0006);
  start();
  const GroupResult result = read("PWM", {"0:2:16:0:1", ""});
  ASSERT_TRUE(result.ok()) << statusCode(result.status()) << " " << statusText(result.status());
  EXPECT_EQ(result.values, (std::vector<Value>{integer(1), integer(1)}));
}

TEST_P(HostOnBoard, WrittenValuesLandInThePointModules) {
  addPointModules();
  k7502m_->setOutputs(0x00F0);
  k7502m_->setDiCount(4, 9);
  counter_->setCount(0, 42);
  counter_->setCount(1, 43);
  dio_->setDiCount(2, 5);
  start();

  expectWritten("DO", "-1:1:0:8:3", integer(1));
  EXPECT_TRUE(dio_->output(3));
  expectWritten("DO", "0:2:16:16:1", integer(1));
  expectWritten("DO", "0:2:16:16:5", integer(0));
  EXPECT_EQ(k7502m_->outputs(), 0x00D2u) << "the other outputs keep their state";
  expectWritten("AO", "0:4:0:4:1", Value::ofReal(-6.5));
  EXPECT_EQ(ao_->value(1), -6.5f);
  EXPECT_EQ(read("AO", {"0:4:0:4:1"}).values[0], real(-6.5f));
  expectWritten("Counter", "0:5:0:0:1", integer(0));
  EXPECT_EQ(counter_->count(1), 0u);
  EXPECT_EQ(counter_->count(0), 42u);
  expectWritten("DICounter", "0:2:16:0:4", integer(1));
  EXPECT_EQ(k7502m_->diCount(4), 0u);
  expectWritten("DICounter", "-1:1:16:0:2", integer(1));
  EXPECT_EQ(dio_->diCount(2), 0u);
}

TEST_P(HostOnBoard, WrittenValuesLandInTheLibraryModules) {
  addLibraryModules();
  k640_->setCount(2, 77);
  k670_->addStation(1, 2);
  start();

  expectWritten("AO", "-1:3:0:0:1", Value::ofReal(-2.5));
  expectWritten("AO:4", "-1:3:0:0:2", Value::ofReal(12.5));
  using Mode = sim::AnalogOutputSlotModule::Mode;
  EXPECT_EQ(k630_->output(1).mode, Mode::Voltage);
  EXPECT_EQ(k630_->output(1).value, -2.5f);
  EXPECT_EQ(k630_->output(2).mode, Mode::Current);
  EXPECT_EQ(k630_->output(2).value, 12.5f);

  expectWritten("Counter", "-1:4:0:0:2", integer(0));
  EXPECT_EQ(k640_->count(2), 0u);

  // The PWM text carries the slot first, then the channel and the settings.
  expectWritten("PWM", "1", Value::ofText("5:3:1000:250"));
  expectWritten("PWM", "5", Value::ofText("5:3"));
  EXPECT_EQ(k650_->channel(3).frequencyHz, 1000u);
  EXPECT_EQ(k650_->channel(3).dutyDeci, 250u);
  EXPECT_TRUE(k650_->channel(3).running);
  expectWritten("PWM", "A", Value::ofText("5:3:1"));
  EXPECT_TRUE(k650_->channel(3).hardwareTrigger);

  expectWritten("QLINK", "-1:6:1:2:11", integer(1));
  EXPECT_EQ(k670_->stationOutputs(1, 2), 0x0800);
}

TEST_P(HostOnBoard, ModuleLibraryRefusalsAreTheStatus) {
  addLibraryModules();
  start();
  // The K650 refuses a duty past 100 %: each build reports it its own way.
  const CallResult refused = driver_->writeItem("", "PWM", "1", Value::ofText("5:3:1000:2000"));
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.status, ce() ? QOR_ERR_ARGUMENT : (QOR_ERR_ARGUMENT & 0xFFFF));
  // A K640 channel read in a mode it is not in.
  configureCounters({"-1:4:3:0:0"});
  const GroupResult wrongMode = read("Counter", {"-1:4:0:0:0"});
  EXPECT_EQ(wrongMode.status(), ce() ? QOR_ERR_CHANNEL_MODE : (QOR_ERR_CHANNEL_MODE & 0xFFFF));
  // The driver's own refusal: no module serves "Encoder".
  EXPECT_EQ(driver_->writeItem("", "Encoder", "-1:4:0:0:0", integer(1)).status,
            UDRV_STATUS_NOT_SERVED);
}

TEST_P(HostOnBoard, AnUnservableTagFirstLeavesTheRestOfItsGroupServed) {
  addLibraryModules();
  constexpr int kSpare = 7;  // a serial analog output module beside the library modules
  auto& ao = controller_->addPoint<sim::AnalogOutputModule>(kSpare, SlotBus::Serial, "SIM-AO", 4);
  ao.setValue(2, 7.25f);
  k620f_->setValue(0, 1.25f);
  k640_->setMode(0, sim::CounterSlotModule::Mode::Up);
  start();
  configureCounters({"-1:4:3:0:0"});
  k640_->setCount(0, 500);

  // The tag gets no value and the finishing call says so; the rest is read.
  const auto expectSecondServed = [this](const std::string& header,
                                         const std::vector<std::string>& addresses,
                                         const Value& second) {
    const GroupResult result = read(header, addresses);
    EXPECT_TRUE(result.start.ok()) << header << ": " << statusCode(result.start.status);
    EXPECT_EQ(result.status(), UDRV_STATUS_VALUES_UNSERVED) << header;
    ASSERT_EQ(result.values.size(), 2u);
    EXPECT_FALSE(result.values[0].present()) << header;
    EXPECT_EQ(result.values[1], second) << header;
  };
  // A K630 cannot read its outputs back.
  expectSecondServed("AO", {"-1:3:0:4:0", "0:7:0:4:2"}, real(7.25f));
  // A K640 has no mode 7.
  expectSecondServed("Counter", {"-1:4:7:0:0", "-1:4:3:0:0"}, integer(500));
  // Slot 7 holds no analog input module: the CE build reads nothing there.
  // The x86 build reads it through the K620F library, whose refusal is a
  // library failure and ends the group.
  const std::vector<std::string> analog{"-1:7:1:0:0", "-1:1:1:0:0"};
  if (ce()) {
    expectSecondServed("AI", analog, real(1.25f));
  } else {
    const GroupResult refused = read("AI", analog);
    EXPECT_EQ(refused.status(), QOR_ERR_WRONG_MODULE) << statusCode(refused.status());
    EXPECT_FALSE(refused.values[1].present()) << "the group ended at the failing tag";
  }
}

TEST_P(HostOnBoard, AFailingSlotOperationEndsTheGroup) {
  addPointModules();
  dio_->setInputs(0x1);
  start();
  auto& dioLine = controller_->moduleAs<sim::PointSlotModule>(kParallelDio).line();
  // Slot 6 is empty: the SDK's code ends the group, the third tag is not served.
  const GroupResult result = read("DI", {"-1:1:8:0:0", "-1:6:8:0:0", "-1:1:8:0:0"});
  EXPECT_FALSE(result.start.ok());
  EXPECT_EQ(result.status(), QOR_ERR_NO_MODULE) << statusCode(result.status());
  EXPECT_EQ(dioLine.history().size(), 1u);
  if (ce()) {
    // The store keeps what the first tag read ("SMINT" delivers it as left).
    EXPECT_EQ(read("SMINT", {"0"}).values[0], integer(1));
  }

  // A serial module that stays silent: the slot bus's time-out.
  controller_->moduleAs<sim::PointSlotModule>(kSerialAi).line().setFault(
      0x00, {sim::Fault::Kind::NoAnswer});
  const GroupResult silent = read("AI", {"0:3:1:0:0"});
  EXPECT_EQ(silent.status(), QOR_ERR_TIMEOUT) << statusCode(silent.status());
  controller_->moduleAs<sim::PointSlotModule>(kSerialAi).line().clearFaults();
  EXPECT_TRUE(read("AI", {"0:3:1:0:0"}).ok());

  // A module on the other bus.
  EXPECT_EQ(read("DI", {"0:1:8:0:0"}).status(), QOR_ERR_WRONG_MODULE);
}

TEST_P(HostOnBoard, PanelFollowsTheWrites) {
  start();
  sim::Panel& panel = controller_->panel();
  expectWritten("KPBACKLIGHT", "0", integer(1));
  expectWritten("KPLED", "1", integer(0));  // the LED takes the inverse
  expectWritten("KPBUZZER", "2", integer(40));
  expectWritten("KPBUZZER", "3", integer(3));
  expectWritten("KPBUZZER", "1", integer(1));
  expectWritten("KPBUZZER", "11", integer(3000));
  expectWritten("KPBUZZER", "12", integer(25));
  const GroupResult buzzer = read("KPBUZZER", {"2", "3", "11", "12"});
  if (!ce()) {
    // The x86 build serves no panel tag: nothing changes, nothing is delivered.
    EXPECT_FALSE(panel.backlight());
    EXPECT_EQ(panel.beepCount(), 0u);
    EXPECT_EQ(buzzer.status(), UDRV_STATUS_NO_DELIVERY_RULE);
    return;
  }
  EXPECT_TRUE(panel.backlight());
  EXPECT_TRUE(panel.led(1));
  EXPECT_EQ(panel.lastBeep().onTimeMs, 40);
  EXPECT_EQ(panel.lastBeep().count, 3);
  EXPECT_EQ(panel.frequencyHz(), 3000);
  EXPECT_EQ(panel.dutyPercent(), 25);
  ASSERT_TRUE(buzzer.ok()) << statusCode(buzzer.status());
  EXPECT_EQ(buzzer.values,
            (std::vector<Value>{integer(40), integer(3), integer(3000), integer(25)}));
  expectWritten("KPBUZZER", "1", integer(0));
  EXPECT_FALSE(panel.buzzerSounding());
}

std::string nameOfBuild(const ::testing::TestParamInfo<Build>& test) {
  return std::string(buildName(test.param));
}
INSTANTIATE_TEST_SUITE_P(Builds, HostOnBoard, ::testing::Values(Build::Ce, Build::X86),
                         nameOfBuild);

}  // namespace
}  // namespace varn::host
