// The register-level models of the slot modules that have libraries of this
// system, on their own: the Microwire EEPROM decoded from its lines, the
// scripted input signals, the K690's counters and periods, the K710's
// latches, the K720's registers, and their plant-file kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "varn/sim/controller/counter_frequency_model.h"
#include "varn/sim/controller/edge_latch_model.h"
#include "varn/sim/controller/microwire_eeprom.h"
#include "varn/sim/controller/universal_dio_model.h"
#include "varn/sim/plant/plant.h"

namespace varn::sim {
namespace {

using namespace std::chrono_literals;
using Commands = std::vector<std::string>;

// ---- Microwire EEPROM ----

// Drives the EEPROM's lines as a bus master would, independently of the
// library's own sequences.
class Wire {
 public:
  // Wire keeps a reference, so the EEPROM must outlive it; every helper goes through drive(),
  // which hands the model the full set of lines at once.
  explicit Wire(MicrowireEeprom& eeprom) : eeprom_(eeprom) {}

  // Chip select alone, with clock and data in low, so the first clockIn starts from a low clock.
  void select() { drive(kCs); }
  void deselect() { drive(0); }
  // The bit on data in with the clock low, then a rising and a falling edge.
  void clockIn(bool bit) {
    const uint8_t data = bit ? MicrowireEeprom::kDataIn : 0;
    drive(kCs | data);
    // Data in is held unchanged across both the rising edge here and the falling edge after it, so
    // the bit is stable whichever edge the model samples on.
    drive(kCs | data | MicrowireEeprom::kClock);
    drive(kCs | data);
  }
  void clockInBits(uint32_t bits, int count) {
    // Sends the low count bits, most significant first: bits 5 with count 6 sends 000101, and any
    // bits above count are dropped.
    for (int i = count - 1; i >= 0; --i) clockIn(((bits >> i) & 1) != 0);
  }
  // Start bit, opcode and address.
  void command(int opcode, int address) {
    // A frame is one start bit, two opcode bits and six address bits, nine clocks in all; six
    // address bits cover words 0 to 63.
    select();
    clockIn(true);
    clockInBits(static_cast<uint32_t>(opcode), 2);
    clockInBits(static_cast<uint32_t>(address), 6);
  }
  // One clock pulse, then what data out shows.
  bool clockOut() {
    // Data in stays low while clocking out, so the EEPROM sees only clock pulses.
    drive(kCs | MicrowireEeprom::kClock);
    drive(kCs);
    return eeprom_.dataOut();
  }
  // With sampleFirst false each bit is read after its pulse, skipping the dummy zero that follows
  // the address; with it true the dummy is read first and the word comes out shifted right by one,
  // so 0xBEEF gives 0x5F77.
  uint16_t readBits(bool sampleFirst) {
    uint16_t word = 0;
    for (int i = 0; i < 16; ++i) {
      const bool bit = sampleFirst ? eeprom_.dataOut() : clockOut();
      if (sampleFirst) clockOut();
      // Shifting left before OR-ing the new bit builds the word most significant bit first; the
      // cast narrows the int that the shift promotes to.
      word = static_cast<uint16_t>(word << 1 | (bit ? 1 : 0));
    }
    return word;
  }

 private:
  static constexpr uint8_t kCs = MicrowireEeprom::kChipSelect;
  void drive(uint8_t lines) { eeprom_.drive(lines); }
  MicrowireEeprom& eeprom_;
};

// Two-bit opcodes: READ is 10 and WRITE 01. Extended commands use 00 and carry their sub-command
// in the top two of the six address bits, so 0x30 is 110000, 0x20 is 100000, 0x10 is 010000 and
// 0x00 is 000000.
constexpr int kRead = 2;
constexpr int kWrite = 1;
constexpr int kExtended = 0;
constexpr int kEwen = 0x30;
constexpr int kEwds = 0x00;
constexpr int kEral = 0x20;
constexpr int kWral = 0x10;

TEST(MicrowireEeprom, ReadShowsADummyZeroThenTheWordMostSignificantBitFirst) {
  MicrowireEeprom eeprom;
  eeprom.setWord(5, 0xBEEF);
  eeprom.setWord(6, 0x1234);
  Wire wire(eeprom);
  // Right after the ninth bit the EEPROM puts the dummy zero on data out, before any read clock.
  wire.command(kRead, 5);
  EXPECT_FALSE(eeprom.dataOut()) << "the dummy bit";
  EXPECT_EQ(wire.readBits(false), 0xBEEF);
  EXPECT_EQ(wire.readBits(false), 0x1234) << "a longer read goes on into the next word";
  wire.deselect();
  // Once chip select drops the line is no longer driven and reads high.
  EXPECT_TRUE(eeprom.dataOut()) << "not driven: pulled up";
  // commands() logs each decoded frame once, so the two-word read is a single entry.
  EXPECT_EQ(eeprom.commands(), Commands{"READ 5"});
}

TEST(MicrowireEeprom, AReaderThatMisclocksGetsAWrongWord) {
  MicrowireEeprom eeprom;
  eeprom.setWord(5, 0xBEEF);
  Wire wire(eeprom);
  wire.command(kRead, 5);
  // Sampling before each clock pulse takes the dummy bit as the first data bit.
  EXPECT_EQ(wire.readBits(true), 0xBEEF >> 1);
  wire.deselect();
  // An address clocked with one bit too few is another command altogether.
  wire.select();
  // Eight clocks instead of nine leave the frame one address bit short, so no read starts and data
  // out stays high.
  wire.clockIn(true);
  wire.clockInBits(kRead, 2);
  wire.clockInBits(5, 5);
  EXPECT_TRUE(eeprom.dataOut()) << "no read began";
  wire.deselect();
}

TEST(MicrowireEeprom, WritesNeedEnableAndTakeTheirTimeWhileDataOutShowsBusy) {
  MicrowireEeprom eeprom;
  // Programming takes three ticks, checked below: after two ticks the word is still erased, and
  // the third stores it and clears busy.
  eeprom.setProgramTicks(3);
  Wire wire(eeprom);
  wire.command(kWrite, 41);
  wire.clockInBits(0x03E8, 16);
  wire.deselect();
  // Write enable starts off, so this first write is only logged as refused and leaves the word
  // erased.
  EXPECT_FALSE(eeprom.busy()) << "writes start disabled";
  EXPECT_EQ(eeprom.word(41), MicrowireEeprom::kErased);

  wire.command(kExtended, kEwen);
  wire.deselect();
  wire.command(kWrite, 41);
  wire.clockInBits(0x03E8, 16);
  wire.deselect();
  ASSERT_TRUE(eeprom.busy());
  // Raising chip select with no clock shows the ready line on data out: low while programming,
  // high once done.
  wire.select();
  EXPECT_FALSE(eeprom.dataOut()) << "busy";
  // This frame arrives while the part is still programming, so it is logged as refused rather than
  // starting a read.
  wire.command(kRead, 41);  // a part that programs takes no command
  eeprom.tick();
  eeprom.tick();
  EXPECT_EQ(eeprom.word(41), MicrowireEeprom::kErased);
  eeprom.tick();
  EXPECT_FALSE(eeprom.busy());
  wire.deselect();
  wire.select();
  EXPECT_TRUE(eeprom.dataOut()) << "ready";
  wire.deselect();
  EXPECT_EQ(eeprom.word(41), 0x03E8);
  // Only the accepted write counts toward wordsWritten; the refused one does not.
  EXPECT_EQ(eeprom.wordsWritten(), 1u);
  EXPECT_EQ(eeprom.commands(),
            (Commands{"WRITE 41 0x03E8 refused", "EWEN", "WRITE 41 0x03E8", "READ 41 refused"}));
}

TEST(MicrowireEeprom, CommandCutShortOrNeverFinishedStoresNothing) {
  MicrowireEeprom eeprom;
  Wire wire(eeprom);
  wire.command(kExtended, kEwen);
  wire.deselect();
  wire.command(kWrite, 7);
  // Twelve of the sixteen data bits, so the write frame never completes and programming never
  // starts.
  wire.clockInBits(0x00AA, 12);  // chip select drops four bits early
  wire.deselect();
  EXPECT_FALSE(eeprom.busy());

  // With kNeverDone the write is accepted but never finishes: after a thousand ticks it is still
  // busy and the word is untouched.
  eeprom.setProgramTicks(MicrowireEeprom::kNeverDone);
  wire.command(kWrite, 7);
  wire.clockInBits(0x00AA, 16);
  wire.deselect();
  for (int i = 0; i < 1000; ++i) eeprom.tick();
  EXPECT_TRUE(eeprom.busy());
  EXPECT_EQ(eeprom.word(7), MicrowireEeprom::kErased);
}

TEST(MicrowireEeprom, EraseAllAndWriteAll) {
  MicrowireEeprom eeprom;
  // Zero program ticks let WRAL and ERAL finish at deselect with no tick() calls, so the results
  // are checked at once; words 0 and 63 are the two ends of the array.
  eeprom.setProgramTicks(0);
  Wire wire(eeprom);
  wire.command(kExtended, kEwen);
  wire.deselect();
  wire.command(kExtended, kWral);
  wire.clockInBits(0x1234, 16);
  wire.deselect();
  EXPECT_EQ(eeprom.word(0), 0x1234);
  EXPECT_EQ(eeprom.word(63), 0x1234);
  wire.command(kExtended, kEral);
  wire.deselect();
  EXPECT_EQ(eeprom.word(17), MicrowireEeprom::kErased);
  wire.command(kExtended, kEwds);
  wire.deselect();
  EXPECT_FALSE(eeprom.writeEnabled());
  EXPECT_EQ(eeprom.commands(), (Commands{"EWEN", "WRAL 0x1234", "ERAL", "EWDS"}));
}

// ---- input signals ----

struct PhaseCase {
  const char* name;
  double phase;
  bool levelAtStart;
  // Measured from the moment the wave starts, not from time zero.
  uint64_t firstEdgeNs;  // of a 1 kHz wave
};

// Lets gtest print the row's name rather than the raw bytes of the struct.
void PrintTo(const PhaseCase& c, std::ostream* os) {
  *os << c.name;
}

class WavePhase : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(WavePhase, SetsTheLevelNowAndTheFirstEdge) {
  InputSignals signals(2);
  // The wave starts at 7 ns, so each expected edge below is offset by 7.
  signals.stepTo(7);
  // At 1000 Hz the period is 1,000,000 ns: phase 0 is high now and falls half a period on (500,000
  // ns), phase 90 is low and rises a quarter on (250,000 ns), and phase 270 is high and falls a
  // quarter on.
  signals.startWave(1, 1000, GetParam().phase);
  EXPECT_EQ(signals.level(1), GetParam().levelAtStart);
  EXPECT_EQ(signals.nextEdge(), 7 + GetParam().firstEdgeNs);
  // stepTo returns a mask of the channels that changed; 0x2 is bit 1, channel 1.
  EXPECT_EQ(signals.stepTo(signals.nextEdge()), 0x2u);
  EXPECT_NE(signals.level(1), GetParam().levelAtStart);
  EXPECT_EQ(signals.nextEdge(), 7 + GetParam().firstEdgeNs + 500'000) << "half a period on";
}

// The last argument names each instance after its row's name field.
INSTANTIATE_TEST_SUITE_P(Phases, WavePhase,
                         ::testing::Values(PhaseCase{"Phase0RisesNow", 0, true, 500'000},
                                           PhaseCase{"Phase90RisesAQuarterOn", 90, false, 250'000},
                                           PhaseCase{"Phase180RisesHalfOn", 180, false, 500'000},
                                           PhaseCase{"Phase270FallsAQuarterOn", 270, true,
                                                     250'000}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- K690 counters and periods, through the registers ----

uint32_t latch(CounterFrequencyModel& model, uint8_t selector) {
  // The selector goes to register 32 and the write to 34 latches it; the 32-bit value is then read
  // one byte at a time from the even offsets 32 to 38, least significant byte first. In these
  // tests selectors 0 and 1 give the counts of channels 0 and 1, and 8 and 9 their periods.
  model.write(32, selector);
  model.write(34, 0);
  uint32_t value = 0;
  for (uint32_t byte = 0; byte < 4; ++byte)
    value |= uint32_t{model.read(32 + 2 * byte)} << (8 * byte);
  return value;
}

TEST(CounterFrequencyModel, CountsRisingEdgesAndMeasuresPeriods) {
  CounterFrequencyModel model;
  model.write(16, 0x01);  // channel 0 measures periods
  model.startWave(0, 1000, 0);
  // Five pulses at 2000 Hz take 2.5 ms of model time, which now() confirms at 4.5 ms after the two
  // 1 ms advances.
  model.pulses(1, 5, 2000);
  model.advance(1ms);
  // Channel 0: rising edges at 0, 1, 2 and 3 ms (pulses took 2.5 ms).
  EXPECT_EQ(latch(model, 0), 4u);
  // The period is counted in 10 ns units, so 1 ms reads 100,000.
  EXPECT_EQ(latch(model, 8), 100'000u) << "1 ms in 10 ns counts";
  EXPECT_EQ(latch(model, 1), 5u);
  EXPECT_EQ(latch(model, 9), 0u) << "channel 1 measures no periods";
  model.write(38, 0x01);  // clear channel 0
  EXPECT_EQ(latch(model, 8), 0u);
  model.advance(1ms);
  EXPECT_EQ(latch(model, 8), 100'000u) << "the next period";
  EXPECT_EQ(model.now(), 4500us);
}

TEST(CounterFrequencyModel, XorInvertsAndTheFilterHoldsShortPulses) {
  CounterFrequencyModel model;
  model.write(0, 0x01);   // XOR channel 0
  // 200 units for 100 us gives a unit of 0.5 us.
  model.write(48, 200);   // filter width of channels 0-1: 100 us
  model.write(10, 0x02);  // filter on channel 1
  // With inputs 0x03, inverting channel 0 leaves only channel 1 high, so register 14 in view 0
  // reads 0x02.
  model.setInputs(0x03);
  model.write(14, 0);  // show channels 0-3 after the XOR
  EXPECT_EQ(model.read(14), 0x02);
  model.write(14, 8);  // after XOR and filter: channel 1 not through yet
  EXPECT_EQ(model.read(14), 0x00);
  // After 100 us channel 1 has been high for the full filter width, so it passes through and its
  // rising edge is counted once.
  model.advance(100us);
  EXPECT_EQ(model.read(14), 0x02);
  EXPECT_EQ(model.count(1), 1u);
  // At 20 kHz each half period is 25 us, shorter than the 100 us width, so none of the ten pulses
  // gets through and the count stays 1.
  model.pulses(1, 10, 20'000);  // low for 25 us at a time: held back
  EXPECT_EQ(model.count(1), 1u);
  model.advance(100us);  // low for longer than the width since the last pulse
  EXPECT_EQ(model.filteredInputs(), 0x00);
  // At 1 kHz each level lasts 500 us, longer than the width, so all three rising edges pass and
  // the count goes from 1 to 4.
  model.pulses(1, 3, 1000);  // 500 us high and low: through
  model.advance(100us);
  EXPECT_EQ(model.count(1), 4u);
}

TEST(CounterFrequencyModel, IdRegisterShowsTheEepromReadyLine) {
  // The constructor argument is the value of ID register 0; its bit 0 follows the EEPROM's ready
  // line.
  CounterFrequencyModel model(0x71);
  model.eeprom().setProgramTicks(5);
  Wire wire(model.eeprom());
  wire.command(kExtended, kEwen);
  wire.deselect();
  wire.command(kWrite, 3);
  wire.clockInBits(0x5555, 16);
  wire.deselect();
  model.write(2, 0x01);  // chip select through the line register
  // 0x70 is the ID with bit 0 cleared while the write is still programming.
  EXPECT_EQ(model.read(0), 0x70) << "busy";
  for (int i = 0; i < 3; ++i) model.read(12);
  // Five ticks were needed: the line write, the first ID read and three reads of register 12 use
  // them, so this read sees the part ready.
  EXPECT_EQ(model.read(0), 0x71) << "each register access is a tick of programming time";
  EXPECT_EQ(model.eeprom().word(3), 0x5555);
}

// ---- K710 latches ----

TEST(EdgeLatchModel, LatchesEnabledEdgesOncePerChannelUntilRearmed) {
  using Edge = EdgeLatchModel::Edge;
  EdgeLatchModel model;
  // 0x6B is the ID a default-built model reports, and a plant file can override it.
  EXPECT_EQ(model.read(0x00), 0x6B);
  // Rising edges are enabled on channels 0 and 2, falling edges only on channel 2.
  model.write(EdgeLatchModel::kRegRisingMask, 0x05);
  model.write(EdgeLatchModel::kRegFallingMask, 0x04);
  model.setInputs(0x07);  // rising on 0, 1, 2
  // All three channels rise, but only the enabled channels 0 and 2 latch: 0x05.
  EXPECT_EQ(model.read(EdgeLatchModel::kRegRisingLatch), 0x05);
  model.setInput(2, false);  // channel 2 is frozen: its falling edge is lost
  EXPECT_EQ(model.read(EdgeLatchModel::kRegFallingLatch), 0x00);
  EXPECT_EQ(model.lostEdges(Edge::Falling, 2), 1u);
  // Writing register 2 × channel re-arms that channel, so channel 2's rising latch clears and only
  // channel 0 is left.
  model.write(0x04, 0);  // re-arm channel 2
  EXPECT_EQ(model.read(EdgeLatchModel::kRegRisingLatch), 0x01);
  model.pulses(2, 3, 1000);
  // Of the three rises only the first is latched; the other two find the channel frozen again and
  // count as lost.
  EXPECT_EQ(model.latchedEdges(Edge::Rising, 2), 2u) << "the first, and one after the re-arm";
  EXPECT_EQ(model.lostEdges(Edge::Rising, 2), 2u);
  // Channel 2 ends its pulses low, leaving inputs 0 and 1 high.
  EXPECT_EQ(model.read(EdgeLatchModel::kRegInputs), 0x03);
  EXPECT_FALSE(model.waitRearmed(0ms));
  // Re-arms all eight channels through registers 0, 2 to 14, after which nothing is latched and
  // the wait succeeds at once.
  for (uint32_t channel = 0; channel < 8; ++channel) model.write(2 * channel, 0);
  EXPECT_TRUE(model.waitRearmed(0ms));
}

// ---- K720 registers ----

TEST(UniversalDioModel, SignalsPullTheirRawInputsLow) {
  UniversalDioModel model;
  // An active signal pulls its raw input low: bit 0 clears bit 0 of the low byte (0xFE), and bit
  // 15 clears bit 7 of the high byte (0x7F).
  model.setSignals(0x8001);
  EXPECT_EQ(model.read(2), 0xFE);
  EXPECT_EQ(model.read(4), 0x7F);
  // Writes to 0 and 2 set the low and high output bytes, read back at 6 and 8; inputs read from 2,
  // so the same offset means different registers for reads and writes.
  model.write(0, 0x34);
  model.write(2, 0x12);
  // One write to the config register, counted by configWrites.
  model.write(10, 0xF0);
  EXPECT_EQ(model.outputs(), 0x1234);
  EXPECT_EQ(model.read(6), 0x34);
  EXPECT_EQ(model.read(8), 0x12);
  EXPECT_EQ(model.read(10), 0xF0);
  EXPECT_EQ(model.read(14), UniversalDioModel::kDefaultFirmware);
  EXPECT_EQ(model.configWrites(), 1u);
}

// ---- plant-file kinds ----

TEST(RegisterModulesPlant, PlacesTheModulesAndPlaysTheirScripts) {
  const Plant plant = parsePlantText(R"(
[controller]
[[controller.slot]]
slot = 1
kind = "K690"
inputs = 0x80
eeprom = [0x0001, 0x0002]
script = [
  { channel = 0, hertz = 1000 },
  { channel = 1, hertz = 500, pulses = 25 },
  { channel = 2, level = 1 },
  { advance_us = 500 },
  { channel = 0, level = 0 },
  { advance_ms = 2 },
]

[[controller.slot]]
slot = 2
kind = "K710"
id = 0x6A
inputs = 0x0F

[[controller.slot]]
slot = 3
kind = "K720"
signals = 0x0101
outputs = 0x00F0
config = 0xFF00
firmware = 0x21
)",
                                     "models.toml");
  ASSERT_TRUE(plant.controller);
  Controller& controller = *plant.controller;
  EXPECT_EQ(controller.module(1)->name(), "K690");
  auto k690 = std::dynamic_pointer_cast<CounterFrequencyModel>(controller.module(1)->registers());
  ASSERT_TRUE(k690);
  // Channel 0 rose at 0 and then every 1 ms for the 50.5 ms until it was set low.
  EXPECT_EQ(k690->count(0), 51u);
  EXPECT_EQ(k690->count(1), 25u);
  EXPECT_EQ(k690->count(2), 1u);
  // 0x80 from inputs, plus channel 2 set high by its level step; channels 0 and 1 end low.
  EXPECT_EQ(k690->inputs(), 0x84);
  EXPECT_EQ(k690->now(), 52500us);
  // The eeprom list fills words from address 0, so word 1 holds the second entry and word 2 stays
  // erased.
  EXPECT_EQ(k690->eeprom().word(1), 0x0002);
  EXPECT_EQ(k690->eeprom().word(2), MicrowireEeprom::kErased);

  auto k710 = std::dynamic_pointer_cast<EdgeLatchModel>(controller.module(2)->registers());
  ASSERT_TRUE(k710);
  // The plant's id replaces the default 0x6B.
  EXPECT_EQ(k710->read(0x00), 0x6A);
  EXPECT_EQ(k710->inputs(), 0x0F);

  auto k720 = std::dynamic_pointer_cast<UniversalDioModel>(controller.module(3)->registers());
  ASSERT_TRUE(k720);
  EXPECT_EQ(k720->signals(), 0x0101);
  EXPECT_EQ(k720->outputs(), 0x00F0);
  EXPECT_EQ(k720->config(), 0xFF00);
  EXPECT_EQ(k720->firmware(), 0x21);
}

TEST(RegisterModulesPlant, ExampleLoads) {
  // The macro names the example plant file; the test only checks that it loads and places the
  // modules it expects.
  const Plant plant = loadPlantFile(VARN_SLOT_MODULES_PLANT);
  ASSERT_TRUE(plant.controller);
  auto k690 =
      std::dynamic_pointer_cast<CounterFrequencyModel>(plant.controller->module(2)->registers());
  ASSERT_TRUE(k690);
  // 60 ms of 1 kHz, rising at 0 and at the end; a quadrature pair of
  // up counters sees the same edges on both channels.
  EXPECT_EQ(k690->count(0), 61u);
  EXPECT_EQ(k690->count(1), 60u);
  EXPECT_EQ(k690->count(4), 25u);
  EXPECT_EQ(k690->count(7), 1u) << "the initial level";
  EXPECT_EQ(plant.controller->module(5)->name(), "K710");
  EXPECT_EQ(plant.controller->module(4)->name(), "K720");
}

TEST(RegisterModulesPlant, BadEntriesNameTheLineAndTheProblem) {
  struct Case {
    const char* entry;  // from line 5 on: the kind, then the key at fault
    uint32_t line;
    const char* problem;
  };
  const Case cases[] = {
      {"kind = \"K690\"\nscript = [{ channel = 8, level = 1 }]\n", 6, "out of range 0 to 7"},
      {"kind = \"K690\"\nscript = [{ channel = 0 }]\n", 6, "needs \"level\", \"hertz\""},
      {"kind = \"K690\"\nscript = [{ level = 1 }]\n", 6, "needs \"channel\""},
      {"kind = \"K690\"\nscript = [{ channel = 0, level = 1, hertz = 5 }]\n", 6, "does one thing"},
      {"kind = \"K690\"\nscript = [{ channel = 0, hertz = 0 }]\n", 6, "\"hertz\" out of range"},
      {"kind = \"K690\"\nscript = [{ channel = 0, hertz = 5, phase = 360 }]\n", 6,
       "\"phase\" out of range"},
      {"kind = \"K690\"\nscript = [{ channel = 0, hertz = 5, pulses = 0 }]\n", 6,
       "out of range 1 to 1000000"},
      {"kind = \"K690\"\nscript = [{ advance_us = 5, channel = 1 }]\n", 6, "does one thing"},
      {"kind = \"K690\"\nscript = [{ channel = 0, hertz = 1000000 }, { advance_ms = 6000 }]\n", 6,
       "more than 10000000 input edges"},
      {"kind = \"K690\"\nscript = [{ chanel = 0 }]\n", 6, "unknown key \"chanel\""},
      {"kind = \"K690\"\neeprom = [0x10000]\n", 6, "out of range 0 to 65535"},
      {"kind = \"K690\"\nsignals = 1\n", 6, "unknown key \"signals\""},
      {"kind = \"K710\"\ninputs = 256\n", 6, "out of range 0 to 255"},
      {"kind = \"K720\"\nconfig = 0x10000\n", 6, "out of range 0 to 65535"},
  };
  for (const auto& c : cases) {
    const std::string text =
        "[controller]\n\n[[controller.slot]]\nslot = 0\n" + std::string(c.entry);
    // Each entry must throw FileError; acceptance is recorded as a failure, and any other
    // exception escapes and fails the test.
    try {
      parsePlantText(text, "bad.toml");
      ADD_FAILURE() << "accepted: " << text;
    } catch (const varn::files::FileError& error) {
      EXPECT_EQ(error.line(), c.line) << error.what();
      // The problem is matched as a substring, so each case names only the telling part of the
      // message.
      EXPECT_NE(error.problem().find(c.problem), std::string::npos)
          << "message: " << error.what() << "\nexpected: " << c.problem;
    }
  }
}

}  // namespace
}  // namespace varn::sim
