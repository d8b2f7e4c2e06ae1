// The simulated HART module and its field devices, command by command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line_framing.h"
#include "varn/sim/hart/hart_module.h"
#include "varn/sim/line/module_line.h"
#include "varn/sim/plant/plant.h"

namespace varn::sim {
namespace {

// Each test gets a fresh module at address 0x05. ask() turns an empty answer into "<silent>", so a
// command that gets no reply compares as ordinary text.
class HartModuleTest : public ::testing::Test {
 protected:
  HartModule module{0x05};
  // Sends one command line and returns the module's reply, or "<silent>" when answer() holds no
  // value.
  std::string ask(const std::string& command) {
    return module.answer(command).value_or("<silent>");
  }
};

// One row of a scripted dialogue: the command line sent and the exact reply expected, "<silent>"
// included.
struct Exchange {
  std::string command;
  std::string reply;
};

// Rows run in order against the same module, so state changed by one row shows in later rows. For
// example, the reset status reads 1 and then 0 on the next "$055". A failing row is reported with
// its command text.
void expectExchanges(HartModuleTest& test, HartModule& module, const std::vector<Exchange>& table) {
  for (const Exchange& e : table) {
    EXPECT_EQ(module.answer(e.command).value_or("<silent>"), e.reply) << e.command;
  }
  (void)test;
}

// "~053" takes an enable digit and a hex pair: "132" turns the watchdog on with 0x32, and "0FF"
// turns it off with 0xFF, which "~052" reads back unchanged. "~051" clears the watchdog status, so
// the next "~050" reads 0. "$05X" is unknown, "~053" is too short and "~0531G2" has a non-hex
// digit, so each gets "?05". "$06M" is for another address and gets no answer.
TEST_F(HartModuleTest, IdentityStatusAndWatchdog) {
  module.setInitStatus(3);
  module.setDbStatus(12);
  module.setWatchdogStatus(4);
  expectExchanges(*this, module,
                  {{"$05M", "!05K780H"},
                   {"$05F", "!05A1.00"},
                   {"$052", "!05000900"},
                   {"$055", "!051"},
                   {"$055", "!050"},  // reading acknowledges the reset
                   {"$05I", "!053"},
                   {"@05OD", "!0512"},
                   {"~050", "!054"},
                   {"~051", "!05"},
                   {"~050", "!050"},
                   {"~053132", "!05"},
                   {"~052", "!05132"},
                   {"~0530FF", "!05"},
                   {"~052", "!050FF"},
                   {"$06M", "<silent>"},
                   {"$05X", "?05"},
                   {"~053", "?05"},
                   {"~0531G2", "?05"}});
  // The refused "~0531G2" left the last accepted setting, "0FF", in place.
  EXPECT_FALSE(module.watchdogEnabled());
  EXPECT_EQ(module.watchdogValue(), 0xFF);
}

// "%AANNTTCCFF" gives the new address, type, baud code and format. "$052" echoes the type, baud
// and format pairs. A format byte with a bit the module lacks, or one hex digit short, is refused.
// In the last pair, 0x43 reads as checksum on with data format 3.
TEST_F(HartModuleTest, Configuration) {
  expectExchanges(*this, module,
                  {{"%0522000A42", "!05"},
                   {"$052", "!05000A42"},
                   {"%0522000A80", "?05"},  // a configuration bit the module does not have
                   {"%0522000A4", "?05"},
                   {"%0500000900", "!05"}});
  EXPECT_EQ(module.configuredAddress(), 0x00);
  EXPECT_EQ(module.baudCode(), 0x09);
  EXPECT_EQ(module.dataFormat(), 0);
  EXPECT_EQ(ask("%0522000A43"), "!05");
  EXPECT_EQ(module.configuredAddress(), 0x22);
  EXPECT_TRUE(module.checksumEnabled());
  EXPECT_EQ(module.dataFormat(), 3);
  // The configured address 0x22 is only stored; replies still carry 05, and the module still
  // answers at 05.
  EXPECT_EQ(ask("$05M"), "!05K780H");  // still at the address it was created with
}

// A command that is one of the module's with something after it, or one
// that only begins like one, is refused and changes nothing.
TEST_F(HartModuleTest, CommandsThatOnlyBeginLikeOnesAreRefused) {
  // Every row except the single exact "$055" is refused or ignored. A line starting with '!' is a
  // reply form, not a command, so the module stays silent.
  expectExchanges(*this, module,
                  {{"$05MM", "?05"},
                   {"$05FX", "?05"},
                   {"$0522", "?05"},
                   {"$055", "!051"},
                   {"$0551", "?05"},
                   {"$05I0", "?05"},
                   {"@05OD1", "?05"},
                   {"@05O", "?05"},
                   {"~0500", "?05"},
                   {"~0511", "?05"},
                   {"~05E", "?05"},
                   {"~05E11", "?05"},
                   {"~05E2", "?05"},
                   {"#0501", "?05"},
                   {"#05H", "?05"},
                   {"#05HT", "?05"},
                   {"$051C", "?05"},
                   {"$05C2", "?05"},
                   {"!05M", "<silent>"}});
  // "~05E11" and "~05E2" were refused, so calibration mode was never entered.
  EXPECT_FALSE(module.calibrationEnabled());
  EXPECT_EQ(ask("$055"), "!050");  // read once above, by the one exact "$055"
}

// Channels start at -2.5, -1.5 … 4.5, and channel 7 is then overwritten with 5.123. Engineering
// format is a sign, two digits, a point and three decimals, and "#05" concatenates all eight
// channels. Channel 8 is past the last channel and is refused.
TEST_F(HartModuleTest, ValuesInEveryDataFormat) {
  for (int channel = 0; channel < HartModule::kChannels; ++channel) {
    module.setValue(channel, static_cast<float>(channel) - 2.5f);
  }
  module.setValue(7, 5.123f);
  EXPECT_EQ(ask("#057"), ">+05.123");
  EXPECT_EQ(ask("#050"), ">-02.500");
  EXPECT_EQ(ask("#05"), ">-02.500-01.500-00.500+00.500+01.500+02.500+03.500+05.123");
  EXPECT_EQ(ask("#058"), "?05");

  module.setDataFormat(HartModule::kPercentOfRange);
  // With the default -20..20 range, (5.123 + 20) / 40 × 100 = 62.8075, which is shown as
  // "+062.81".
  EXPECT_EQ(ask("#057"), ">+062.81");  // -20..20: 5.123 is 62.8 %

  // Full scale maps to ±0x7FFF: 20 → 7FFF, -20 → 8001, and 10 → 16383.5, which rounds to 4000. A
  // full read is ">" plus eight four-digit fields, 33 characters.
  module.setDataFormat(HartModule::kTwosComplement);
  module.setValue(0, 20.0f);
  module.setValue(1, -20.0f);
  module.setValue(2, 10.0f);
  EXPECT_EQ(ask("#050"), ">7FFF");
  EXPECT_EQ(ask("#051"), ">8001");
  EXPECT_EQ(ask("#052"), ">4000");
  EXPECT_EQ(ask("#05").size(), 33u);
}

// Outside a channel's range, engineering format shows a fixed marker instead of the value.
// setMarkers takes the decimal high, decimal low, two's-complement high and two's-complement low
// markers, in that order. This is borne out by 3.0 giving "-0000", "8000" after the switch, and
// 25.0 giving "7FFF".
TEST_F(HartModuleTest, OutOfRangeValuesReadAsMarkers) {
  module.setRange(1, 4.0f, 20.0f);
  module.setValue(1, 21.0f);
  EXPECT_EQ(ask("#051"), ">+9999.9");
  module.setValue(1, 3.0f);
  EXPECT_EQ(ask("#051"), ">-9999.9");
  module.setMarkers({"+999.99", "-0000", "7FFF", "8000"});
  EXPECT_EQ(ask("#051"), ">-0000");
  module.setDataFormat(HartModule::kTwosComplement);
  EXPECT_EQ(ask("#051"), ">8000");
  module.setValue(1, 25.0f);
  EXPECT_EQ(ask("#051"), ">7FFF");
  // A value the decimal field cannot show is out of range too.
  module.setDataFormat(HartModule::kEngineering);
  // 150.0 lies inside -1000..1000 but needs three integer digits, which "+NN.NNN" cannot hold, so
  // the high marker is used.
  module.setRange(2, -1000.0f, 1000.0f);
  module.setValue(2, 150.0f);
  EXPECT_EQ(ask("#052"), ">+999.99");
}

// The high latch keeps the largest value set (3) and the low latch the smallest (-1). A full
// "@05RH" is "!" plus eight seven-character fields, 57 characters.
TEST_F(HartModuleTest, LatchesFollowTheValues) {
  module.setValue(2, 3.0f);
  module.setValue(2, -1.0f);
  module.setValue(2, 1.0f);
  EXPECT_EQ(ask("@05RH2"), "!+03.000");
  EXPECT_EQ(ask("@05RL2"), "!-01.000");
  EXPECT_EQ(ask("@05RH").size(), 57u);
  // Clearing a latch resets it to the channel's current value, 1.0. It touches only the named
  // kind, high, and the named channel.
  EXPECT_EQ(ask("@05CH2"), "!05");
  EXPECT_EQ(ask("@05RH2"), "!+01.000");
  EXPECT_EQ(ask("@05RL2"), "!-01.000");
  // With no channel digit, the clear applies to the low latches of every channel.
  EXPECT_EQ(ask("@05CL"), "!05");
  EXPECT_FLOAT_EQ(module.latch(2, false), 1.0f);
  EXPECT_EQ(ask("@05CL8"), "?05");
  EXPECT_EQ(ask("@05RX"), "?05");
}

// "$05" followed by 1 zero-calibrates and followed by 0 full-calibrates the channel after "C".
// Both are refused outside calibration mode, which "~05E1" enters and "~05E0" leaves. Only the two
// accepted calls are counted.
TEST_F(HartModuleTest, CalibrationNeedsCalibrationMode) {
  expectExchanges(*this, module,
                  {{"$051C2", "?05"},
                   {"~05E1", "!05"},
                   {"$051C2", "!05"},
                   {"$050C3", "!05"},
                   {"$050C8", "?05"},
                   {"~05E0", "!05"},
                   {"$050C3", "?05"}});
  EXPECT_EQ(module.zeroCalibrations(2), 1);
  EXPECT_EQ(module.fullCalibrations(3), 1);
  EXPECT_FALSE(module.calibrationEnabled());
}

// ---- HART ----

// Splits an "HTR" answer's frame into bytes.
std::vector<uint8_t> frameBytes(const std::string& answer) {
  // Skips the five-character ">AAD" + channel head and decodes each whole hex pair after it,
  // preambles included. A trailing odd digit is dropped. With five FF preambles, the delimiter is
  // at index 5.
  std::vector<uint8_t> bytes;
  for (size_t i = 5; i + 1 < answer.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(answer.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Builds "$05HT", the channel, preamble count 05, long delimiter 82, the device's five
// long-address bytes and the command, each as a hex pair.
std::string longHeader(int channel, const HartFieldDevice& device, int command) {
  std::string text = "$05HT" + std::to_string(channel) + "0582";
  for (uint8_t byte : device.longAddress()) text += protocol::formatByte(byte);
  return text + protocol::formatByte(static_cast<uint8_t>(command));
}

// Command 0 of a device whose manufacturer id uses all eight bits, in both
// frame forms, with the master and burst-mode bits of the first address byte.
// The expected answers are written out from the HART layouts: delimiter (06
// short, 86 long), address, command, byte count, response code, device
// status, then 254, manufacturer id, device type, preambles, universal,
// device and software revisions, hardware revision in bits 7 to 3, flags,
// device id; the checksum byte (exclusive or of delimiter to the last data
// byte) unless the module leaves it off.
struct CommandZeroCase {
  // Used as the generated test name.
  const char* name;
  bool burstMode;
  bool deviceChecksum;
  // Header command as sent. Its address byte carries 0x80 for the primary master and 0x40 for
  // burst mode over the polling address or long-address bits.
  const char* header;
  // Full expected "#05HTR3" answer: five FF preambles from device.preambles, then the frame.
  const char* answer;
};

class HartCommandZero : public ::testing::TestWithParam<CommandZeroCase> {};

// The reply's address byte keeps the request's master bit and takes the burst bit from the device.
// For example, request C3 from a device without burst gives 83, and request 03 from a burst device
// gives 43. The data is 12 bytes, so the byte count is 0x0E. Hardware revision 2 shifted into bits
// 7..3 gives 0x10.
TEST_P(HartCommandZero, AnswersWithItsOwnIdentityAndBurstBit) {
  const CommandZeroCase& c = GetParam();
  HartModule module(0x05);
  module.setPassesDeviceChecksum(c.deviceChecksum);
  HartFieldDevice device;
  device.manufacturerId = 0x9A;  // its top bits do not fit in the long address
  device.deviceType = 0xE3;
  device.deviceId = 0x123456;
  device.pollingAddress = 3;
  device.preambles = 5;
  device.universalRevision = 5;
  device.deviceRevision = 1;
  device.softwareRevision = 3;
  device.hardwareRevision = 2;
  device.burstMode = c.burstMode;
  module.attachDevice(3, device);
  EXPECT_EQ(module.answer(c.header).value_or("<silent>"), "!05");
  EXPECT_EQ(module.answer("#05HTS3").value_or("<silent>"), ">");
  EXPECT_EQ(module.answer("#05HTR3").value_or("<silent>"), c.answer);
  // Collected: nothing pending any more.
  EXPECT_EQ(module.answer("#05HTR3").value_or("<silent>"), ">05E3-2");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Frames, HartCommandZero, ::testing::Values(
    // Primary master, polling address 3, with a burst bit the device does not have.
    CommandZeroCase{"ShortFrameRequestClaimingBurst", false, true, "$05HT30502C300",
                    ">05D3FFFFFFFFFF" "06" "83" "00" "0E" "0000" "FE9AE3050501031000123456" "6E"},
    // Secondary master to a device in burst mode.
    CommandZeroCase{"ShortFrameFromABurstDevice", true, true, "$05HT305020300",
                    ">05D3FFFFFFFFFF" "06" "43" "00" "0E" "0000" "FE9AE3050501031000123456" "AE"},
    // Long address: the low six bits of 0x9A, device type, device id.
    CommandZeroCase{"LongFrameRequestClaimingBurst", false, true, "$05HT30582DAE312345600",
                    ">05D3FFFFFFFFFF" "86" "9AE3123456" "00" "0E" "0000" "FE9AE3050501031000123456" "64"},
    CommandZeroCase{"LongFrameFromABurstDevice", true, true, "$05HT305821AE312345600",
                    ">05D3FFFFFFFFFF" "86" "5AE3123456" "00" "0E" "0000" "FE9AE3050501031000123456" "A4"},
    CommandZeroCase{"WithoutTheDeviceChecksum", false, false, "$05HT30502C300",
                    ">05D3FFFFFFFFFF" "06" "83" "00" "0E" "0000" "FE9AE3050501031000123456"}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

TEST_F(HartModuleTest, CommandsOneToThreeInLongFrame) {
  // The frame layout read here is: byte 5 delimiter, bytes 6..10 address, 11 command, 12 byte
  // count, 13 response code, 14 device status, data from 15, and the last byte the checksum,
  // dropped by end() - 1.
  HartFieldDevice device;
  device.variables = {21.5f, 2.0f, -3.0f, 99.0f};
  device.loopCurrent = 8.0f;
  device.percentOfRange = 25.0f;
  device.deviceStatus = 0x40;
  module.attachDevice(1, device);
  struct Case {
    int command;
    std::vector<float> reals;  // floats at their offsets in the data
    std::vector<size_t> offsets;
    size_t dataBytes;
  };
  // Command 1 sends a units byte then the primary variable (5 bytes). Command 2 sends current and
  // percent (8 bytes). Command 3 sends current, then four units-plus-float pairs: 4 + 4 × 5 = 24
  // bytes, with floats at 5, 10, 15 and 20.
  for (const Case& c : {Case{1, {21.5f}, {1}, 5}, Case{2, {8.0f, 25.0f}, {0, 4}, 8},
                        Case{3, {8.0f, 21.5f, 2.0f, -3.0f, 99.0f}, {0, 5, 10, 15, 20}, 24}}) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(ask(longHeader(1, device, c.command)), "!05");
    EXPECT_EQ(ask("#05HTS1"), ">");
    const std::string answer = ask("#05HTR1");
    ASSERT_EQ(answer.substr(0, 5), ">05D1");
    const std::vector<uint8_t> bytes = frameBytes(answer);
    EXPECT_EQ(bytes[5], 0x86);
    EXPECT_EQ(bytes[11], c.command);
    EXPECT_EQ(bytes[12], c.dataBytes + 2);
    EXPECT_EQ(bytes[13], 0);     // response code
    EXPECT_EQ(bytes[14], 0x40);  // device status
    const std::vector<uint8_t> data(bytes.begin() + 15, bytes.end() - 1);
    ASSERT_EQ(data.size(), c.dataBytes);
    for (size_t i = 0; i < c.reals.size(); ++i) {
      EXPECT_FLOAT_EQ(hartFloatAt(data, c.offsets[i]), c.reals[i]);
    }
  }
  // lastRequest holds only the most recent request on the channel, here the command 3 from the
  // final loop pass.
  ASSERT_TRUE(module.lastRequest(1).has_value());
  EXPECT_EQ(module.lastRequest(1)->command, 3);
}

// The device answers only at short address 2 on channel 0. Reading before any request gives error
// -2. A request to an address with no device is accepted but reads back -1. Header or data lines
// with a bad channel, a missing long address, an extra pair or an odd digit count are refused
// outright.
TEST_F(HartModuleTest, RequestsThatGetNoFrame) {
  HartFieldDevice device;
  device.pollingAddress = 2;
  module.attachDevice(0, device);
  expectExchanges(*this, module,
                  {{"#05HTR0", ">05E0-2"},  // nothing asked
                   {"#05HTS0", "?05"},      // data without a header
                   {"$05HT0050201"
                    "01",
                    "!05"},  // short address 1: nobody there
                   {"#05HTS0", ">"},
                   {"#05HTR0", ">05E0-1"},
                   {"$05HT8050202"
                    "01",
                    "?05"},  // channel 8
                   {"$05HT00582"
                    "01",
                    "?05"},                      // long frame without its address
                   {"$05HT005020201FF", "?05"},  // one pair too many
                   {"#05HTS0ABC", "?05"}});
  // Unknown command: answered with "command not implemented".
  EXPECT_EQ(ask("$05HT0050202"
                "30"),
            "!05");
  // The data bytes of "#05HTS" are stored with the request even when the command is unknown.
  EXPECT_EQ(ask("#05HTS0AABB"), ">");
  ASSERT_TRUE(module.lastRequest(0).has_value());
  EXPECT_EQ(module.lastRequest(0)->data, (std::vector<uint8_t>{0xAA, 0xBB}));
  // Short frame after five preambles: delimiter 5, address 6, command 7, byte count 8, response
  // code 9.
  const std::vector<uint8_t> bytes = frameBytes(ask("#05HTR0"));
  EXPECT_EQ(bytes[8], 2);                                        // byte count: status only
  EXPECT_EQ(bytes[9], HartFieldDevice::kCommandNotImplemented);  // response code
}

// replyDelayPolls counts how many "#05HTR" reads answer "R" before the frame. Ten delays plus the
// read that delivers give replyPolls 11.
TEST_F(HartModuleTest, RepliesWaitForTheirPolls) {
  HartFieldDevice slow;
  slow.replyDelayPolls = 10;
  module.attachDevice(4, slow);
  EXPECT_EQ(ask("$05HT4050280"
                "01"),
            "!05");
  EXPECT_EQ(ask("#05HTS4"), ">");
  for (int poll = 0; poll < 10; ++poll) EXPECT_EQ(ask("#05HTR4"), ">05R4") << poll;
  EXPECT_EQ(ask("#05HTR4").substr(0, 5), ">05D4");
  EXPECT_EQ(module.replyPolls(4), 11);

  HartFieldDevice silent;
  silent.replyDelayPolls = HartFieldDevice::kNeverReplies;
  // Attaching to channel 4 again replaces the slow device with one that never replies. Fifty reads
  // therefore all stay "R".
  module.attachDevice(4, silent);
  EXPECT_EQ(ask("$05HT4050280"
                "01"),
            "!05");
  EXPECT_EQ(ask("#05HTS4"), ">");
  for (int poll = 0; poll < 50; ++poll) EXPECT_EQ(ask("#05HTR4"), ">05R4") << poll;
}

TEST(HartSlotModule, ASlotModuleAnswersAtAddress00) {
  // Address 00 is used for a module in a controller slot. The same identity reply comes back with
  // the address changed.
  HartModule slotModule(0x00);
  EXPECT_EQ(slotModule.answer("$00M").value_or(""), "!00K780H");
  EXPECT_EQ(slotModule.kind(), "hart");
  ModuleLine line;
  line.add<HartModule>(0x00);
  // With the checksum on, the line checks the framed command's digits. handleLine gets the line
  // without its last character, and its answer is compared with the fully framed reply.
  line.setChecksum(true);
  std::string command = varn::protocol::frameLine("$00F", true);
  command.pop_back();  // the carriage return
  EXPECT_EQ(line.handleLine(command).value_or(""), varn::protocol::frameLine("!00A1.00", true));
}

// ---- plant file ----

TEST(HartPlantFile, ModuleWithDevices) {
  // "values" sets channels in order, and lists in "low" set ranges per channel. The scalar "high"
  // applies to every channel. Device keys not given keep their HartFieldDevice defaults.
  // delay_polls = -1 maps to kNeverReplies.
  const Plant plant = parsePlantText(R"(
[remote]
[[remote.module]]
address = "0A"
kind = "hart"
values = [5.0, -1.5]
low = [0.0, -2.0]
high = 10
data_format = 0
name = "HART-8"
firmware = "B2.00"
device_checksum = false
devices = [
  { channel = 2, polling_address = 3, variables = [21.5, 1.0], units = [33], delay_polls = 10 },
  { channel = 7, manufacturer = 0x11, device_type = 0x22, device_id = 0x334455, delay_polls = -1, loop_current = 4.0, percent_of_range = 0.0, device_status = 0x40, burst_mode = true },
]
)",
                                     "hart.toml");
  // The string address "0A" is read as hex.
  auto& module = plant.remote.module<HartModule>(0x0A);
  EXPECT_EQ(module.name(), "HART-8");
  EXPECT_EQ(module.firmware(), "B2.00");
  EXPECT_FALSE(module.passesDeviceChecksum());
  EXPECT_EQ(module.answer("#0A0").value_or(""), ">+05.000");
  EXPECT_EQ(module.answer("#0A1").value_or(""), ">-01.500");
  module.setValue(0, -0.5f);  // below its low of 0
  EXPECT_EQ(module.answer("#0A0").value_or(""), ">-9999.9");
  module.setValue(3, 11.0f);  // above the common high of 10
  EXPECT_EQ(module.answer("#0A3").value_or(""), ">+9999.9");

  const auto device = module.device(2);
  ASSERT_TRUE(device.has_value());
  EXPECT_EQ(device->pollingAddress, 3);
  EXPECT_FLOAT_EQ(device->variables[0], 21.5f);
  EXPECT_FLOAT_EQ(device->variables[2], 0.0f);  // default kept
  EXPECT_EQ(device->units[0], 33);
  EXPECT_EQ(device->replyDelayPolls, 10);
  EXPECT_FALSE(device->burstMode);
  const auto last = module.device(7);
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->longAddress(), (std::array<uint8_t, 5>{0x11, 0x22, 0x33, 0x44, 0x55}));
  EXPECT_EQ(last->replyDelayPolls, HartFieldDevice::kNeverReplies);
  EXPECT_EQ(last->deviceStatus, 0x40);
  EXPECT_TRUE(last->burstMode);
  // Channel 0 was not listed, so it has no device.
  EXPECT_FALSE(module.device(0).has_value());
}

TEST(HartPlantFile, Errors) {
  struct Case {
    const char* body;
    const char* problem;
  };
  // Each body is added to a minimal hart module. The parse must throw FileError naming the
  // problem: format 4, nine values for eight channels, a low above the high, a device without a
  // channel or on channel 8, two devices on one channel, an unknown key, delay_polls below -1,
  // wrongly typed flags, five variables, or an unknown module key.
  for (const Case& c : {
           Case{"data_format = 4", "data_format"},
           Case{"values = [1, 2, 3, 4, 5, 6, 7, 8, 9]", "values"},
           Case{"low = 5\nhigh = 1", "low is above high"},
           Case{"devices = [{ polling_address = 1 }]", "without \"channel\""},
           Case{"devices = [{ channel = 8 }]", "channel"},
           Case{"devices = [{ channel = 1 }, { channel = 1 }]", "has a device already"},
           Case{"devices = [{ channel = 1, colour = 2 }]", "colour"},
           Case{"devices = [{ channel = 1, delay_polls = -2 }]", "delay_polls"},
           Case{"devices = [{ channel = 1, burst_mode = 1 }]", "burst_mode"},
           Case{"device_checksum = \"no\"", "device_checksum"},
           Case{"devices = [{ channel = 1, variables = [1, 2, 3, 4, 5] }]", "variables"},
           Case{"mystery = 1", "mystery"},
       }) {
    SCOPED_TRACE(c.body);
    const std::string text =
        std::string("[remote]\n[[remote.module]]\naddress = 1\nkind = \"hart\"\n") + c.body + "\n";
    // Any other exception type escapes the try and fails the test. A parse that returns normally
    // is recorded as "accepted".
    try {
      parsePlantText(text, "bad.toml");
      ADD_FAILURE() << "accepted";
    } catch (const varn::files::FileError& error) {
      EXPECT_NE(std::string(error.what()).find(c.problem), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace varn::sim
