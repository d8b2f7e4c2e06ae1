// libqor_k720 end to end: the shared library through the controller SDK to the
// register-level K720 model in a slot of the simulated controller, with its
// messages through the platform's message box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os_services.h"
#include "qor_k720.h"
#include "varn/sim/controller/controller_registry.h"
#include "varn/sim/controller/universal_dio_model.h"

namespace varn::sim {
namespace {

// Every fixture test adds the model at this slot only, so another slot number, such as 9 below,
// reaches no K720 and is expected to give QOR_K720_ERR_SLOT.
constexpr int kSlot = 4;

// Points at the running fixture's shown_ only between SetUp and TearDown, and captureBox uses it
// unchecked, so the handler must be installed only while it is set.
std::vector<Panel::Message>* gShown = nullptr;
// Records each message the platform would have shown as a caption and text pair, so a test can
// compare the whole sequence, including its order and count.
void captureBox(const char* caption, const char* text) {
  gShown->push_back({caption, text});
}

class K720EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_->add<RegisterSlotModule>(kSlot, "K720", model_);
    gShown = &shown_;
    // gShown is set before the handler goes in, so no message can reach captureBox with a null
    // target; the previous handler is kept so TearDown can put it back for later tests.
    previous_ = os_SetMessageBoxHandler(captureBox);
  }
  void TearDown() override {
    // The reverse of SetUp: the handler is restored before gShown is cleared, so captureBox never
    // runs with it null.
    os_SetMessageBoxHandler(previous_);
    gShown = nullptr;
  }

  std::shared_ptr<UniversalDioModel> model_ = std::make_shared<UniversalDioModel>();
  ScopedController controller_{std::make_shared<Controller>(ControllerLine::Ce)};
  std::vector<Panel::Message> shown_;
  OsMessageBoxHandler previous_ = nullptr;
};

// The refused channels are appended as a hex mask: a signal on channel 0 gives "1", on channel 1
// gives "2", and on channels 8 and 9 (0x0300) gives "300".
constexpr char kOutputMessage[] = "Do not Output Do when Di input.\nerror channel=0x";
constexpr char kConfigMessage[] =
    "Please remove the input signal before you want to change the channel status.\n"
    "error channel=0x";

// One row: the model's signal, output and configuration words before a write, the write, the words
// expected afterwards, and the message expected.
struct WriteCase {
  const char* name;
  uint16_t signals;
  uint16_t outputsBefore;
  uint16_t configBefore;
  bool configuration;  // a configuration write, else an output write
  int value;
  uint16_t outputsAfter;
  uint16_t configAfter;
  std::string message;  // empty: none
};

// Lets gtest print a failing parameter by its name instead of by the struct's bytes.
void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.name;
}

class K720Writes : public K720EndToEnd, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(K720Writes, ActiveInputsAreRefusedWithAMessage) {
  const WriteCase& c = GetParam();
  model_->setSignals(c.signals);
  model_->setOutputs(c.outputsBefore);
  model_->setConfig(c.configBefore);
  if (c.configuration) {
    qor_k720_UDIO_WriteConfig_16(kSlot, c.value);
  } else {
    qor_k720_UDIO_WriteDO16(kSlot, c.value);
  }
  EXPECT_EQ(model_->outputs(), c.outputsAfter);
  EXPECT_EQ(model_->config(), c.configAfter);
  // An empty expected message means no box was shown at all, not a box with empty text.
  if (c.message.empty()) {
    EXPECT_TRUE(shown_.empty());
  } else {
    EXPECT_EQ(shown_, (std::vector<Panel::Message>{{"Error", c.message}}));
  }
}

// In the second row, a signal on channel 0 turns that channel's bit in 0x0003 to zero, so outputs
// become 0x0002. In the fourth, 0x0F01 over signals 0x0300 leaves the configuration 0x00FF
// untouched and reports "300".
INSTANTIATE_TEST_SUITE_P(
    Words, K720Writes,
    ::testing::Values(WriteCase{"OutputsWithoutSignals", 0x0000, 0x0000, 0x00FF, false, 0x00FF,
                                0x00FF, 0x00FF, ""},
                      WriteCase{"OutputOnASignalIsWrittenAsZero", 0x0001, 0x0000, 0x0003, false,
                                0x0003, 0x0002, 0x0003, std::string(kOutputMessage) + "1"},
                      WriteCase{"AChannelDrivingItsOutputIsNoActiveInput", 0x0001, 0x0001, 0x0003,
                                false, 0x0003, 0x0003, 0x0003, ""},
                      WriteCase{"ConfigurationOverSignalsIsRefusedWhole", 0x0300, 0x0000, 0x00FF,
                                true, 0x0F01, 0x0000, 0x00FF, std::string(kConfigMessage) + "300"},
                      WriteCase{"ConfigurationBesideSignals", 0x0300, 0x0000, 0x00FF, true, 0xF0F0,
                                0x0000, 0xF0F0, ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(K720EndToEnd, ReadsTheModulesWords) {
  model_->setSignals(0x8001);
  model_->setOutputs(0x0F00);
  model_->setConfig(0xFF0F);
  model_->setFirmware(0x23);
  EXPECT_EQ(qor_k720_UDIO_DI16(kSlot), 0x8001);
  EXPECT_EQ(qor_k720_UDIO_ReadDO16(kSlot), 0x0F00);
  EXPECT_EQ(qor_k720_UDIO_ReadConfig_16(kSlot), 0xFF0F);
  EXPECT_EQ(qor_k720_GetFirmwareVersion(kSlot), 0x23);
  EXPECT_EQ(qor_k720_UDIO_DI16(9), QOR_K720_ERR_SLOT);
}

// With no handler, the message goes to the controller's panel and to standard error. In the same
// call, a write of 0x0006 with a signal on channel 1 (0x0002) still leaves outputs at 0x0004.
// TearDown restores the saved handler as usual.
TEST_F(K720EndToEnd, WithoutAHandlerTheSimulatedControllerShowsTheMessageAndGoesOn) {
  os_SetMessageBoxHandler(nullptr);
  model_->setSignals(0x0002);
  ::testing::internal::CaptureStderr();
  qor_k720_UDIO_WriteDO16(kSlot, 0x0006);
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(model_->outputs(), 0x0004);
  const std::string text = std::string(kOutputMessage) + "2";
  EXPECT_EQ(controller_->panel().messages(), (std::vector<Panel::Message>{{"Error", text}}));
  EXPECT_EQ(logged, "Error: " + text + "\n");
  EXPECT_TRUE(shown_.empty());
}

// A plain test with no fixture: once no controller is installed, every slot is refused, slot 0
// included.
TEST(K720WithoutController, RefusesEverySlot) {
  installController(nullptr);
  EXPECT_EQ(qor_k720_UDIO_DI16(0), QOR_K720_ERR_SLOT);
  EXPECT_EQ(qor_k720_GetFirmwareVersion(0), QOR_K720_ERR_SLOT);
}

}  // namespace
}  // namespace varn::sim
