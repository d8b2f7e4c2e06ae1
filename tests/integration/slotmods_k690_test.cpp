// libqor_k690 end to end: the shared library through the controller SDK to the
// register-level K690 model in a slot of the simulated controller, with the
// model's inputs driven on its own clock. Each test loads a fresh copy of the
// library, so that it starts with the library's state as after a restart; the
// power-cycle test loads a second one over the same EEPROM.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "qor_k690.h"
#include "varn/sim/controller/controller_registry.h"
#include "varn/sim/controller/counter_frequency_model.h"

namespace varn::sim {
namespace {

using namespace std::chrono_literals;
using Commands = std::vector<std::string>;

// Checks libqor_k690 through private dlopen'd copies against a CounterFrequencyModel mounted at
// kSlot of a simulated controller. The fixture holds the model, a ScopedController built from it,
// and one loaded library. Tests compare the library's return codes with the model's registers, its
// EEPROM words and the Microwire commands the model logged. powerCycle swaps in a controller whose
// new model carries over only the EEPROM words, and the test then builds a second K690Library so
// the library's start-up runs again. Parameterised suites cover restoring pair modes, counting
// modes, frequency reads and single EEPROM words.
constexpr int kSlot = 2;

// One instance of libqor_k690: a copy of the built library under a name of
// its own, loaded locally, so that its process-wide state is its own.
class K690Library {
 public:
  // Each instance copies the library into its own mkdtemp directory under a counter-numbered name,
  // because dlopen of a path already loaded returns the same object with the same state. RTLD_NOW
  // makes a missing symbol fail the load; RTLD_LOCAL keeps this copy's symbols from serving later
  // loads.
  K690Library() {
    static int instances = 0;
    char pattern[] = "/tmp/varn_k690_XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    const auto copy = directory_ / ("libqor_k690_" + std::to_string(++instances) + ".so");
    std::filesystem::copy_file(VARN_K690_LIBRARY, copy);
    handle_ = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + ::dlerror());
    resolve(InitDriver, "qor_k690_InitDriver");
    resolve(SetChannelMode, "qor_k690_SetChannelMode");
    resolve(ReadChannelMode, "qor_k690_ReadChannelMode");
    resolve(ReadCntUp, "qor_k690_ReadCntUp");
    resolve(ReadCntUpDown, "qor_k690_ReadCntUpDown");
    resolve(ReadCntPulseDir, "qor_k690_ReadCntPulseDir");
    resolve(ReadCntABPhase, "qor_k690_ReadCntABPhase");
    resolve(ClrCnt, "qor_k690_ClrCnt");
    resolve(ReadFreq, "qor_k690_ReadFreq");
    resolve(ReadFreq_Float, "qor_k690_ReadFreq_Float");
    resolve(SetFreqMode, "qor_k690_SetFreqMode");
    resolve(ReadFreqMode, "qor_k690_ReadFreqMode");
    resolve(SetFreqTimeoutValue, "qor_k690_SetFreqTimeoutValue");
    resolve(ReadFreqTimeoutValue, "qor_k690_ReadFreqTimeoutValue");
    resolve(SetLowPassFilter_Us, "qor_k690_SetLowPassFilter_Us");
    resolve(ReadLowPassFilter_Us, "qor_k690_ReadLowPassFilter_Us");
    resolve(SetLowPassFilter_Status, "qor_k690_SetLowPassFilter_Status");
    resolve(ReadLowPassFilter_Status, "qor_k690_ReadLowPassFilter_Status");
    resolve(SetXorRegister, "qor_k690_SetXorRegister");
    resolve(ReadXorRegister, "qor_k690_ReadXorRegister");
    resolve(ReadDI_Xor, "qor_k690_ReadDI_Xor");
    resolve(ReadDI_XorLPF, "qor_k690_ReadDI_XorLPF");
    resolve(EepReadWord, "qor_k690_EepReadWord");
    resolve(EepWriteWord, "qor_k690_EepWriteWord");
    // ClrCnt_All has no qor_ export and is found by its C++ mangled name, so a change to its
    // parameter list changes the symbol and construction throws.
    resolve(ClrCnt_All, "_Z15k690_ClrCnt_Alli");  // k690_ClrCnt_All(int)
  }
  // dlclose comes before the directory is removed; the error_code overload makes removal failures
  // quiet, so the destructor does not throw.
  ~K690Library() {
    ::dlclose(handle_);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  // A copy would dlclose the same handle twice and remove the same directory twice.
  K690Library(const K690Library&) = delete;
  K690Library& operator=(const K690Library&) = delete;

  // decltype of the header's declarations makes each pointer follow the exported signature, so the
  // calls are checked at compile time.
  decltype(&qor_k690_InitDriver) InitDriver;
  decltype(&qor_k690_SetChannelMode) SetChannelMode;
  decltype(&qor_k690_ReadChannelMode) ReadChannelMode;
  decltype(&qor_k690_ReadCntUp) ReadCntUp;
  decltype(&qor_k690_ReadCntUpDown) ReadCntUpDown;
  decltype(&qor_k690_ReadCntPulseDir) ReadCntPulseDir;
  decltype(&qor_k690_ReadCntABPhase) ReadCntABPhase;
  decltype(&qor_k690_ClrCnt) ClrCnt;
  decltype(&qor_k690_ReadFreq) ReadFreq;
  decltype(&qor_k690_ReadFreq_Float) ReadFreq_Float;
  decltype(&qor_k690_SetFreqMode) SetFreqMode;
  decltype(&qor_k690_ReadFreqMode) ReadFreqMode;
  decltype(&qor_k690_SetFreqTimeoutValue) SetFreqTimeoutValue;
  decltype(&qor_k690_ReadFreqTimeoutValue) ReadFreqTimeoutValue;
  decltype(&qor_k690_SetLowPassFilter_Us) SetLowPassFilter_Us;
  decltype(&qor_k690_ReadLowPassFilter_Us) ReadLowPassFilter_Us;
  decltype(&qor_k690_SetLowPassFilter_Status) SetLowPassFilter_Status;
  decltype(&qor_k690_ReadLowPassFilter_Status) ReadLowPassFilter_Status;
  decltype(&qor_k690_SetXorRegister) SetXorRegister;
  decltype(&qor_k690_ReadXorRegister) ReadXorRegister;
  decltype(&qor_k690_ReadDI_Xor) ReadDI_Xor;
  decltype(&qor_k690_ReadDI_XorLPF) ReadDI_XorLPF;
  decltype(&qor_k690_EepReadWord) EepReadWord;
  decltype(&qor_k690_EepWriteWord) EepWriteWord;
  // Plain function-pointer type, because the header declares no qor_ name for this function.
  int (*ClrCnt_All)(int);

 private:
  template <class Function>
  void resolve(Function& function, const char* name) {
    // dlsym gives a void*, which is cast to the member's pointer type; a missing symbol throws
    // with its name.
    function = reinterpret_cast<Function>(::dlsym(handle_, name));
    if (function == nullptr) throw std::runtime_error(std::string("dlsym: ") + name);
  }
  std::filesystem::path directory_;
  void* handle_ = nullptr;
};

// Builds a controller with the model in a K690 register slot at kSlot; powerCycle calls this again
// for the restarted model.
std::shared_ptr<Controller> controllerWith(std::shared_ptr<CounterFrequencyModel> model) {
  auto controller = std::make_shared<Controller>(ControllerLine::Ce);
  controller->add<RegisterSlotModule>(kSlot, "K690", std::move(model));
  return controller;
}

class K690EndToEnd : public ::testing::Test {
 protected:
  // -1 shows a failed read; EXPECT instead of ASSERT lets the caller keep checking other channels.
  int channelMode(int channel) {
    int mode = -1;
    EXPECT_EQ(k690_.ReadChannelMode(kSlot, channel, &mode), QOR_K690_OK);
    return mode;
  }
  // Reads the EEPROM directly, bypassing the library. It always reads model_, which powerCycle
  // does not replace.
  uint16_t word(int address) const { return model_->eeprom().word(address); }

  // Power cycle: the module starts over with the same EEPROM; the caller
  // starts a new instance of the library.
  std::shared_ptr<CounterFrequencyModel> powerCycle() {
    // Only the EEPROM words pass to the new model; its registers start over. model_ still points
    // at the old model, so tests use the returned model afterwards.
    auto restarted = std::make_shared<CounterFrequencyModel>();
    restarted->eeprom().load(model_->eeprom().words());
    controller_.reset();
    controller_.emplace(controllerWith(restarted));
    return restarted;
  }

  // model_ must stay declared above controller_, whose initialiser uses it; k690_ loads a library
  // copy as the fixture is built.
  std::shared_ptr<CounterFrequencyModel> model_ = std::make_shared<CounterFrequencyModel>();
  std::optional<ScopedController> controller_{std::in_place, controllerWith(model_)};
  K690Library k690_;
};

// What the registers hold, as one comparable record.
struct Registers {
  uint8_t pairA, pairB, freqSelect, freqMode, xorMask, filterEnables;
  uint16_t width01, width23, width47;
  // The defaulted == lets EXPECT_EQ compare whole register sets; googletest finds PrintTo below by
  // argument lookup, so failures show named fields.
  bool operator==(const Registers&) const = default;
};

// int{} makes the uint8_t fields print as numbers instead of characters.
void PrintTo(const Registers& r, std::ostream* os) {
  *os << "pairA " << int{r.pairA} << " pairB " << int{r.pairB} << " freqSelect "
      << int{r.freqSelect} << " freqMode " << int{r.freqMode} << " xor " << int{r.xorMask}
      << " filters " << int{r.filterEnables} << " widths " << r.width01 << "/" << r.width23 << "/"
      << r.width47;
}

Registers registersOf(const CounterFrequencyModel& model) {
  // Filter width 0 covers channels 0 and 1, 1 covers 2 and 3, and 2 covers 4 to 7, as the field
  // names say.
  return {model.pairA(),         model.pairB(),        model.frequencySelect(),
          model.frequencyMode(), model.xorMask(),      model.filterEnables(),
          model.filterWidth(0),  model.filterWidth(1), model.filterWidth(2)};
}

// ---- start-up and settings ----

TEST_F(K690EndToEnd, BlankEepromGetsTheDefaultsAndIsMarkedValid) {
  // On a blank EEPROM the driver writes defaults: per-channel mode words from 33 and time-out
  // words from 41, each at 1000.
  ASSERT_EQ(k690_.InitDriver(kSlot), QOR_K690_OK);
  EXPECT_EQ(word(62), 0x0690);
  EXPECT_EQ(word(63), 0x0500);
  EXPECT_EQ(word(32), 0x0000);
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(word(33 + c), QOR_K690_MODE_UP) << c;
    EXPECT_EQ(word(41 + c), 1000) << c;
    EXPECT_EQ(channelMode(c), QOR_K690_MODE_UP) << c;
  }
  EXPECT_EQ(word(52), 0);
  for (int g = 0; g < 3; ++g) EXPECT_EQ(word(56 + g), 1) << g;
  EXPECT_EQ(word(59), 0);
  EXPECT_EQ(registersOf(*model_), (Registers{0, 0, 0, 0, 0, 0, 2, 2, 2}));
  EXPECT_FALSE(model_->eeprom().writeEnabled()) << "every store ends with write disable";
}

TEST_F(K690EndToEnd, InitDriverOnAnotherModuleWritesNothing) {
  // With an id the driver rejects, it must fail before any write. The log is cleared first, so
  // only InitDriver's accesses in the slot window are checked.
  model_->setId(0x70);
  controller_.value()->io().clearLog();
  EXPECT_EQ(k690_.InitDriver(kSlot), QOR_K690_ERR_MODULE);
  const uint32_t base = Controller::slotBase(kSlot);
  for (const IoAccess& access : controller_.value()->io().log(base, base + 0xFF)) {
    EXPECT_EQ(access.kind, IoAccess::Kind::Read) << "a write at " << access.offset;
  }
  EXPECT_EQ(word(62), MicrowireEeprom::kErased);
}

TEST_F(K690EndToEnd, SettingsSurviveAPowerCycle) {
  ASSERT_EQ(k690_.InitDriver(kSlot), QOR_K690_OK);
  ASSERT_EQ(k690_.SetChannelMode(kSlot, 0, QOR_K690_MODE_AB_PHASE), QOR_K690_OK);
  ASSERT_EQ(k690_.SetChannelMode(kSlot, 2, QOR_K690_MODE_FREQ), QOR_K690_OK);
  ASSERT_EQ(k690_.SetChannelMode(kSlot, 4, QOR_K690_MODE_PULSE_DIR), QOR_K690_OK);
  ASSERT_EQ(k690_.SetChannelMode(kSlot, 7, QOR_K690_MODE_UP_DOWN), QOR_K690_OK);
  // The return values of SetFreqMode and SetLowPassFilter_Status are not checked, here or in the
  // other tests that call them.
  k690_.SetFreqMode(kSlot, 2, 1);
  ASSERT_EQ(k690_.SetFreqTimeoutValue(kSlot, 2, 2500), QOR_K690_OK);
  ASSERT_EQ(k690_.SetXorRegister(kSlot, 3, 1), QOR_K690_OK);
  ASSERT_EQ(k690_.SetXorRegister(kSlot, 5, 1), QOR_K690_OK);
  ASSERT_EQ(k690_.SetLowPassFilter_Us(kSlot, 4, 250), QOR_K690_OK);
  k690_.SetLowPassFilter_Status(kSlot, 6, 1);
  const Registers before = registersOf(*model_);

  const auto restarted = powerCycle();
  K690Library fresh;
  int mode = -1;
  ASSERT_EQ(fresh.ReadChannelMode(kSlot, 0, &mode), QOR_K690_OK);
  // Before InitDriver the new instance reads mode 0 and does not fail.
  EXPECT_EQ(mode, 0) << "a new instance knows nothing yet";
  ASSERT_EQ(fresh.InitDriver(kSlot), QOR_K690_OK);

  // Raw mode numbers, one per channel. Each pair set through one of its channels above reads the
  // same number on both channels, and channel 2's frequency mode stands alone.
  const std::vector<int> modes{4, 4, 2, 3, 0, 0, 1, 1};
  for (int c = 0; c < 8; ++c) {
    ASSERT_EQ(fresh.ReadChannelMode(kSlot, c, &mode), QOR_K690_OK);
    EXPECT_EQ(mode, modes[static_cast<size_t>(c)]) << c;
    int on = -1;
    fresh.ReadFreqMode(kSlot, c, &on);
    EXPECT_EQ(on, c == 2 ? 1 : 0) << c;
    // ReadFreqTimeoutValue returns the value rather than a status.
    EXPECT_EQ(fresh.ReadFreqTimeoutValue(kSlot, c), c == 2 ? 2500 : 1000) << c;
    ASSERT_EQ(fresh.ReadXorRegister(kSlot, c, &on), QOR_K690_OK);
    EXPECT_EQ(on, c == 3 || c == 5 ? 1 : 0) << c;
    fresh.ReadLowPassFilter_Status(kSlot, c, &on);
    EXPECT_EQ(on, c == 6 ? 1 : 0) << c;
  }
  int width = 0;
  // Channel 4's width of 250 reads back on channel 7 because they share a filter group; channel
  // 1's group kept its default.
  ASSERT_EQ(fresh.ReadLowPassFilter_Us(kSlot, 7, &width), QOR_K690_OK);
  EXPECT_EQ(width, 250);
  ASSERT_EQ(fresh.ReadLowPassFilter_Us(kSlot, 1, &width), QOR_K690_OK);
  EXPECT_EQ(width, 1);
  // Registers rebuilt from the EEPROM alone must equal the ones before the power cycle.
  EXPECT_EQ(registersOf(*restarted), before);
  EXPECT_EQ(restarted->eeprom().word(62), 0x0690);
}

TEST_F(K690EndToEnd, DamagedModeWordGivesTheDefaultModeAndIsRepaired) {
  ASSERT_EQ(k690_.InitDriver(kSlot), QOR_K690_OK);
  model_->eeprom().setWord(35, 0x000F);  // channel 2: no mode
  // A second instance on the same model, with no power cycle, finds the damaged word at start-up
  // and writes the default back.
  K690Library fresh;
  ASSERT_EQ(fresh.InitDriver(kSlot), QOR_K690_OK);
  int mode = -1;
  ASSERT_EQ(fresh.ReadChannelMode(kSlot, 2, &mode), QOR_K690_OK);
  EXPECT_EQ(mode, QOR_K690_MODE_UP);
  EXPECT_EQ(word(35), QOR_K690_MODE_UP);
}

TEST_F(K690EndToEnd, PairModeConfiguresBothChannelsAndAPartnerUndoesItInTheRegisters) {
  ASSERT_EQ(k690_.InitDriver(kSlot), QOR_K690_OK);
  // Pulses on channels 2 and 3 make it visible that setting the pair mode clears both counters;
  // clearCommands leaves only this call's commands for comparison.
  model_->pulses(2, 3, 1000);
  model_->pulses(3, 4, 1000);
  model_->eeprom().clearCommands();
  ASSERT_EQ(k690_.SetChannelMode(kSlot, 3, QOR_K690_MODE_PULSE_DIR), QOR_K690_OK);
  // Channels 2 and 3 use bit 0x02 of the pair registers and bits 0x0C of the frequency select.
  EXPECT_EQ(model_->pairA() & 0x02, 0);
  EXPECT_EQ(model_->pairB() & 0x02, 0x02);
  EXPECT_EQ(model_->frequencySelect() & 0x0C, 0);
  EXPECT_EQ(model_->count(2), 0u);
  EXPECT_EQ(model_->count(3), 0u);
  // Both channels' mode words (33 + 2 and 33 + 3) are stored, each write between its own enable
  // and disable.
  EXPECT_EQ(model_->eeprom().commands(),
            (Commands{"EWEN", "WRITE 35 0x0000", "EWDS", "EWEN", "WRITE 36 0x0000", "EWDS"}));
  EXPECT_EQ(channelMode(2), QOR_K690_MODE_PULSE_DIR);
  EXPECT_EQ(channelMode(3), QOR_K690_MODE_PULSE_DIR);

  // A single-channel mode on the even channel clears the pair's register bits but leaves channel
  // 3's stored mode as it was.
  ASSERT_EQ(k690_.SetChannelMode(kSlot, 2, QOR_K690_MODE_UP), QOR_K690_OK);
  EXPECT_EQ(model_->pairB() & 0x02, 0) << "the pair's bits are cleared";
  EXPECT_EQ(channelMode(3), QOR_K690_MODE_PULSE_DIR) << "the partner's record stays";
}

// A power cycle after a pair mode was partly undone by a single-channel mode:
// the start-up restores every channel as its registers behaved before, the
// even channel deciding a pair's mode, and rewrites the stale mode word.
struct ModeSetting {
  int channel;
  int mode;
};
struct RestoreCase {
  const char* name;
  std::vector<ModeSetting> settings;
  std::vector<int> restoredModes;  // channels 0 to 7
};

void PrintTo(const RestoreCase& c, std::ostream* os) {
  *os << c.name;
}

class K690PairRestore : public K690EndToEnd, public ::testing::WithParamInterface<RestoreCase> {};

// After the power cycle, registers must match what they were and every mode word must be rewritten
// to the restored mode, including stale partner words.
TEST_P(K690PairRestore, PowerCycleRestoresWhatTheRegistersDid) {
  const RestoreCase& c = GetParam();
  ASSERT_EQ(k690_.InitDriver(kSlot), QOR_K690_OK);
  for (const ModeSetting& setting : c.settings)
    ASSERT_EQ(k690_.SetChannelMode(kSlot, setting.channel, setting.mode), QOR_K690_OK);
  const Registers before = registersOf(*model_);

  const auto restarted = powerCycle();
  K690Library fresh;
  ASSERT_EQ(fresh.InitDriver(kSlot), QOR_K690_OK);

  EXPECT_EQ(registersOf(*restarted), before);
  for (int channel = 0; channel < 8; ++channel) {
    const int expected = c.restoredModes[static_cast<size_t>(channel)];
    int mode = -1;
    ASSERT_EQ(fresh.ReadChannelMode(kSlot, channel, &mode), QOR_K690_OK);
    EXPECT_EQ(mode, expected) << "channel " << channel;
    EXPECT_EQ(restarted->eeprom().word(33 + channel), expected) << "mode word of " << channel;
  }
  // A channel restored as a frequency channel measures one.
  for (int channel = 0; channel < 8; ++channel) {
    if (c.restoredModes[static_cast<size_t>(channel)] != QOR_K690_MODE_FREQ) continue;
    // Three pulses at 2000 Hz; a restored frequency channel must read exactly 2000.
    restarted->pulses(channel, 3, 2000);
    uint32_t hertz = 0;
    ASSERT_EQ(fresh.ReadFreq(kSlot, channel, &hertz), QOR_K690_OK) << channel;
    EXPECT_EQ(hertz, 2000u) << channel;
  }
}

constexpr int kPulseDir = QOR_K690_MODE_PULSE_DIR;
constexpr int kUpDown = QOR_K690_MODE_UP_DOWN;
constexpr int kFreq = QOR_K690_MODE_FREQ;
constexpr int kUp = QOR_K690_MODE_UP;
constexpr int kAbPhase = QOR_K690_MODE_AB_PHASE;

// First case: setting UP on channel 0 undoes the pulse-direction pair, so channel 1's stale word
// restores as UP. Third case: frequency on channel 6 replaces the AB pair, and channel 7 drops to
// UP. Last case: both channels 6 and 7 were set to frequency, so both keep it.
INSTANTIATE_TEST_SUITE_P(
    Sequences, K690PairRestore,
    ::testing::Values(
        RestoreCase{"PulseDirThenUpOnTheEvenThenFrequencyOnTheNextPair",
                    {{0, kPulseDir}, {0, kUp}, {2, kFreq}},
                    {kUp, kUp, kFreq, kUp, kUp, kUp, kUp, kUp}},
        RestoreCase{"UpDownThenFrequencyOnTheEven",
                    {{3, kUpDown}, {2, kFreq}},
                    {kUp, kUp, kFreq, kUp, kUp, kUp, kUp, kUp}},
        RestoreCase{"AbPhaseThenFrequencyOnTheEven",
                    {{6, kAbPhase}, {6, kFreq}},
                    {kUp, kUp, kUp, kUp, kUp, kUp, kFreq, kUp}},
        RestoreCase{"PairModesHeldByBothChannels",
                    {{0, kAbPhase}, {3, kPulseDir}, {4, kUpDown}, {6, kFreq}, {7, kFreq}},
                    {kAbPhase, kAbPhase, kPulseDir, kPulseDir, kUpDown, kUpDown, kFreq, kFreq}}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- counting ----

struct CountCase {
  const char* name;
  int channel;
  int mode;
  std::function<void(K690Library&, CounterFrequencyModel&)> inputs;
  std::function<int(K690Library&, int&)> read;  // the count; overflow out
  int count;
};

void PrintTo(const CountCase& c, std::ostream* os) {
  *os << c.name;
}

class K690Counting : public K690EndToEnd, public ::testing::WithParamInterface<CountCase> {};

TEST_P(K690Counting, CountsTheScriptedInputs) {
  const CountCase& c = GetParam();
  ASSERT_EQ(k690_.InitDriver(kSlot), QOR_K690_OK);
  ASSERT_EQ(k690_.SetChannelMode(kSlot, c.channel, c.mode), QOR_K690_OK);
  c.inputs(k690_, *model_);
  // -1 makes sure the read actually writes a zero overflow flag.
  int overflow = -1;
  EXPECT_EQ(c.read(k690_, overflow), c.count);
  EXPECT_EQ(overflow, 0);
}

// The count comes back unsigned and is cast to int so it compares with the signed pair-mode
// counts.
int readUp(K690Library& k690, int channel, int& overflow) {
  uint32_t count = 0;
  EXPECT_EQ(k690.ReadCntUp(kSlot, channel, &count, &overflow), QOR_K690_OK);
  return static_cast<int>(count);
}

// The library's members are function pointers, so this is a pointer to a member of
// function-pointer type; (k690.*read) loads the pointer and then calls it. Only members with this
// four-argument signature fit.
std::function<int(K690Library&, int&)> pairRead(int (*K690Library::*read)(int, int, int*, int*),
                                                int channel) {
  return [read, channel](K690Library& k690, int& overflow) {
    int count = 0;
    EXPECT_EQ((k690.*read)(kSlot, channel, &count, &overflow), QOR_K690_OK);
    return count;
  };
}

std::function<int(K690Library&, int&)> upRead(int channel) {
  return [channel](K690Library& k690, int& overflow) { return readUp(k690, channel, overflow); };
}

// Worked counts: up-down gives 10 up on channel 4 minus 12 down on channel 5 = -2; pulse-direction
// gives 7 up then 3 down = 4; AB phase runs 9.9 periods at 1000 Hz and expects 40, or -40 when B
// leads. The AB and up-down pairs are read through the other channel than the one whose mode was
// set.
INSTANTIATE_TEST_SUITE_P(
    Modes, K690Counting,
    ::testing::Values(CountCase{"UpCounter", 3, QOR_K690_MODE_UP,
                                [](K690Library&, CounterFrequencyModel& m) {
                                  m.pulses(3, 25, 1000);
                                },
                                upRead(3), 25},
                      CountCase{"UpDownIsUpMinusDown", 5, QOR_K690_MODE_UP_DOWN,
                                [](K690Library&, CounterFrequencyModel& m) {
                                  m.pulses(4, 10, 1000);
                                  m.pulses(5, 12, 1000);
                                },
                                pairRead(&K690Library::ReadCntUpDown, 5), -2},
                      CountCase{"PulseDirection", 2, QOR_K690_MODE_PULSE_DIR,
                                [](K690Library&, CounterFrequencyModel& m) {
                                  m.pulses(2, 7, 1000);
                                  m.setInput(3, true);  // direction: down
                                  m.pulses(2, 3, 1000);
                                },
                                pairRead(&K690Library::ReadCntPulseDir, 3), 4},
                      CountCase{"ABPhaseForwards", 6, QOR_K690_MODE_AB_PHASE,
                                [](K690Library&, CounterFrequencyModel& m) {
                                  m.startWave(6, 1000, 0);
                                  m.startWave(7, 1000, 90);  // B lags A
                                  m.advance(9900us);         // four steps a period
                                },
                                pairRead(&K690Library::ReadCntABPhase, 6), 40},
                      CountCase{"ABPhaseBackwards", 1, QOR_K690_MODE_AB_PHASE,
                                [](K690Library&, CounterFrequencyModel& m) {
                                  m.startWave(1, 1000, 0);
                                  m.startWave(0, 1000, 90);  // B leads A
                                  m.advance(9900us);
                                },
                                pairRead(&K690Library::ReadCntABPhase, 0), -40},
                      CountCase{"XorCountsTheFallingEdges", 1, QOR_K690_MODE_UP,
                                [](K690Library& k690, CounterFrequencyModel& m) {
                                  ASSERT_EQ(k690.SetXorRegister(kSlot, 1, 1), QOR_K690_OK);
                                  // Clearing after setting the XOR drops any count taken when the
                                  // register changed, so only the five pulses remain.
                                  ASSERT_EQ(k690.ClrCnt(kSlot, 1), QOR_K690_OK);
                                  m.pulses(1, 5, 1000);
                                  m.setInput(1,
                                             true);  // a rising edge: a falling one after the XOR
                                },
                                upRead(1), 5},
                      CountCase{"FilterDropsPulsesShorterThanItsWidth", 0, QOR_K690_MODE_UP,
                                [](K690Library& k690, CounterFrequencyModel& m) {
                                  ASSERT_EQ(k690.SetLowPassFilter_Us(kSlot, 0, 100), QOR_K690_OK);
                                  k690.SetLowPassFilter_Status(kSlot, 0, 1);
                                  m.pulses(0, 20, 10'000);  // 50 us high
                                  // The 200 µs gap separates the dropped 50 µs pulses from the
                                  // five 500 µs pulses, so only those five are counted.
                                  m.advance(200us);
                                  m.pulses(0, 5, 1000);  // 500 us high
                                },
                                upRead(0), 5}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(K690EndToEnd, ClearAllClearsEveryChannel) {
  ASSERT_EQ(k690_.InitDriver(kSlot), QOR_K690_OK);
  for (int c = 0; c < 8; ++c) model_->pulses(c, 2, 1000);
  // Each channel held 2 counts before the clear.
  ASSERT_EQ(k690_.ClrCnt_All(kSlot), QOR_K690_OK);
  for (int c = 0; c < 8; ++c) EXPECT_EQ(model_->count(c), 0u) << c;
}

// ---- frequency ----

struct FrequencyCase {
  const char* name;
  double inputHertz;
  int mode;
  uint32_t hertz;
  float hertzFloat;
};

void PrintTo(const FrequencyCase& c, std::ostream* os) {
  *os << c.name;
}

class K690Frequency : public K690EndToEnd, public ::testing::WithParamInterface<FrequencyCase> {};

TEST_P(K690Frequency, ReadsAKnownInputFrequency) {
  const FrequencyCase& c = GetParam();
  constexpr int kChannel = 5;
  ASSERT_EQ(k690_.InitDriver(kSlot), QOR_K690_OK);
  ASSERT_EQ(k690_.SetChannelMode(kSlot, kChannel, QOR_K690_MODE_FREQ), QOR_K690_OK);
  k690_.SetFreqMode(kSlot, kChannel, c.mode);
  // The longest time-out: no read here waits for it.
  ASSERT_EQ(k690_.SetFreqTimeoutValue(kSlot, kChannel, 65535), QOR_K690_OK);
  model_->startWave(kChannel, c.inputHertz, 0);
  // Advances 12.5 periods of the input (12.5 ms at 1000 Hz, 12.5 µs at 1 MHz), enough for an
  // eleven-period measurement to complete.
  model_->advance(std::chrono::nanoseconds(static_cast<int64_t>(12.5e9 / c.inputHertz)));
  uint32_t hertz = 0;
  ASSERT_EQ(k690_.ReadFreq(kSlot, kChannel, &hertz), QOR_K690_OK);
  EXPECT_EQ(hertz, c.hertz);
  EXPECT_EQ(model_->period(kChannel), 0u) << "read periods are cleared";
  float hertzFloat = 0;
  ASSERT_EQ(k690_.ReadFreq_Float(kSlot, kChannel, &hertzFloat), QOR_K690_OK);
  EXPECT_FLOAT_EQ(hertzFloat, c.hertzFloat) << "the last period, again";
}

INSTANTIATE_TEST_SUITE_P(Inputs, K690Frequency,
                         ::testing::Values(FrequencyCase{"OneKilohertz", 1000, 0, 1000, 1000.0f},
                                           FrequencyCase{"FiftyKilohertzOverElevenPeriods", 50'000,
                                                         1, 50'000, 50'000.0f},
                                           FrequencyCase{"ThreeHertz", 3, 0, 3, 3.0f},
                                           FrequencyCase{"OneMegahertzOverElevenPeriods", 1'000'000,
                                                         1, 1'000'000, 1'000'000.0f},
                                           FrequencyCase{"SevenKilohertz", 7000, 0, 7000, 7000.35f},
                                           FrequencyCase{"SevenKilohertzOverElevenPeriods", 7000, 1,
                                                         7000, 7000.038f}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(K690EndToEnd, FrequencyWithoutANewPeriodFailsOnceItsTimeOutHasPassed) {
  constexpr int kChannel = 0;
  ASSERT_EQ(k690_.InitDriver(kSlot), QOR_K690_OK);
  ASSERT_EQ(k690_.SetChannelMode(kSlot, kChannel, QOR_K690_MODE_FREQ), QOR_K690_OK);
  // A time-out of 0 makes the second read below fail as soon as no new period has arrived.
  ASSERT_EQ(k690_.SetFreqTimeoutValue(kSlot, kChannel, 0), QOR_K690_OK);
  model_->pulses(kChannel, 3, 2000);
  uint32_t hertz = 0;
  ASSERT_EQ(k690_.ReadFreq(kSlot, kChannel, &hertz), QOR_K690_OK);
  EXPECT_EQ(hertz, 2000u);
  // 7 shows that the failed read writes 0 to its output.
  hertz = 7;
  EXPECT_EQ(k690_.ReadFreq(kSlot, kChannel, &hertz), QOR_K690_ERR_FREQ_TIMEOUT)
      << "the input stopped and a time-out of 0 has passed at once";
  EXPECT_EQ(hertz, 0u);
}

// ---- inputs ----

TEST_F(K690EndToEnd, InputsAfterTheXorAndAfterTheFilter) {
  ASSERT_EQ(k690_.InitDriver(kSlot), QOR_K690_OK);
  // The XOR on channel 0 turns 0xA5 into 0xA4, and raising input 3 gives 0xAC unfiltered. The
  // filtered read keeps 0xA4 until 100 µs have passed.
  model_->setInputs(0xA5);
  ASSERT_EQ(k690_.SetXorRegister(kSlot, 0, 1), QOR_K690_OK);
  ASSERT_EQ(k690_.SetLowPassFilter_Us(kSlot, 3, 100), QOR_K690_OK);
  k690_.SetLowPassFilter_Status(kSlot, 3, 1);
  model_->setInput(3, true);
  int inputs = 0;
  ASSERT_EQ(k690_.ReadDI_Xor(kSlot, &inputs), QOR_K690_OK);
  EXPECT_EQ(inputs, 0xAC);
  ASSERT_EQ(k690_.ReadDI_XorLPF(kSlot, &inputs), QOR_K690_OK);
  EXPECT_EQ(inputs, 0xA4) << "channel 3 is still inside its filter";
  model_->advance(100us);
  ASSERT_EQ(k690_.ReadDI_XorLPF(kSlot, &inputs), QOR_K690_OK);
  EXPECT_EQ(inputs, 0xAC);
}

// ---- EEPROM ----

struct WordCase {
  const char* name;
  int address;
  int value;
  int result;
  Commands commands;
};

void PrintTo(const WordCase& c, std::ostream* os) {
  *os << c.name;
}

class K690Eeprom : public K690EndToEnd, public ::testing::WithParamInterface<WordCase> {};

TEST_P(K690Eeprom, WordsGoThroughTheMicrowireProtocol) {
  const WordCase& c = GetParam();
  // No InitDriver call comes first; single-word EEPROM access works without it. The stored value
  // is the low 16 bits, so 0x1FFFF becomes 0xFFFF.
  EXPECT_EQ(k690_.EepWriteWord(kSlot, c.address, c.value), c.result);
  if (c.result == QOR_K690_OK) {
    EXPECT_EQ(word(c.address), c.value & 0xFFFF);
    int value = -1;
    ASSERT_EQ(k690_.EepReadWord(kSlot, c.address, &value), QOR_K690_OK);
    EXPECT_EQ(value, c.value & 0xFFFF);
  }
  EXPECT_EQ(model_->eeprom().commands(), c.commands);
  // Each case, including the refused address 64, must leave the EEPROM write-disabled.
  EXPECT_FALSE(model_->eeprom().writeEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Words, K690Eeprom,
    ::testing::Values(
        WordCase{"First", 0, 0x0000, QOR_K690_OK, {"EWEN", "WRITE 0 0x0000", "EWDS", "READ 0"}},
        WordCase{"Middle", 17, 0xA5C3, QOR_K690_OK, {"EWEN", "WRITE 17 0xA5C3", "EWDS", "READ 17"}},
        WordCase{"Last", 63, 0x1FFFF, QOR_K690_OK, {"EWEN", "WRITE 63 0xFFFF", "EWDS", "READ 63"}},
        WordCase{"Address64StillEnablesAndDisables", 64, 1, QOR_K690_ERR_RANGE, {"EWEN", "EWDS"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(K690EndToEnd, WriteTheEepromNeverConfirmsFailsAndReleasesTheLines) {
  // The write never completes, so the poll fails and word 10 stays erased.
  model_->eeprom().setProgramTicks(MicrowireEeprom::kNeverDone);
  EXPECT_EQ(k690_.EepWriteWord(kSlot, 10, 0x1234), QOR_K690_ERR_EEPROM_WRITE);
  EXPECT_EQ(word(10), MicrowireEeprom::kErased);
  // Slot base + 2 is the register the check searches for the 0xF0 write that releases the lines.
  const uint32_t lines = Controller::slotBase(kSlot) + 2;
  const auto log = controller_.value()->io().log(lines, lines);
  // After the failed poll: lines released with 0xF0, then write disable
  // (which the busy part ignores).
  const auto released =
      std::find(log.begin(), log.end(), IoAccess{IoAccess::Kind::Write, lines, 0xF0});
  EXPECT_NE(released, log.end());
  EXPECT_EQ(model_->eeprom().commands(), (Commands{"EWEN", "WRITE 10 0x1234", "EWDS refused"}));
}

}  // namespace
}  // namespace varn::sim
