// Module models and the remote line: command -> reply tables per kind,
// checksum handling and the bytes of every injected fault, on every kind of
// line that carries faults.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "line_framing.h"
#include "qor_errors.h"
#include "varn/sim/controller/slot_module.h"
#include "varn/sim/hart/hart_module.h"
#include "varn/sim/line/module_line.h"
#include "varn/sim/line/modules.h"

namespace varn::sim {
namespace {

// Drives each simulated module kind straight through answer() with command-to-reply tables, then
// drives ModuleLine, which routes a command by its address to one module and frames the reply with
// a CR. With checksum on, the line also verifies the command's two hex digits and appends two to
// the reply. Faults are set per address on the line and change only the bytes and timing it hands
// back: respond() returns the bytes with delayMs and gapMs, while handleLine() returns just the
// bytes. A fault's count is used up only by commands that reach the faulted module. The
// parameterised suites repeat the fault checks on a remote line and on a serial PointSlotModule's
// own line, for a digital I/O model and a HART model.
struct Case {
  const char* command;
  const char* reply;  // nullptr: silence
};

// Runs the cases in order against one module, so a write in the table changes what later reads in
// the same table must return. A nullptr reply expects silence, and the message dereferences the
// reply only when that expectation fails, which is when a value is present. ASSERT_TRUE ends the
// whole table at the first unexpected silence, so later rows are not checked.
void expectReplies(Module& module, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const auto reply = module.answer(c.command);
    if (c.reply == nullptr) {
      EXPECT_FALSE(reply.has_value()) << c.command << " answered " << *reply;
    } else {
      ASSERT_TRUE(reply.has_value()) << c.command << " got silence";
      EXPECT_EQ(*reply, c.reply) << c.command;
    }
  }
}

// Inputs are 0xA5 and outputs 0x0F before the table runs; each word is printed as eight upper-case
// hex digits after '!' and the address.
TEST(SimDigitalIo, AnswersTheDigitalCommands) {
  DigitalIoModule dio(0x01, 8, 8);
  dio.setInputs(0xA5);
  dio.setOutputs(0x0F);
  EXPECT_EQ(dio.kind(), "dio");
  // A write is '#', the address, 'DO', one hex channel digit and a value digit 0 or 1. Setting
  // channel 7 turns 0x0F into 0x8F, and clearing channel 0 then gives 0x8E. A malformed command to
  // this module gets '?01'; a foreign address, a too-short or empty command, or a bad lead or
  // address gets no reply at all.
  expectReplies(dio, {
                         {"$01DI", "!01000000A5"},
                         {"$01DO", "!010000000F"},
                         {"$01DIO", "!01000000A50000000F"},
                         {"#01DO071", ">"},
                         {"#01DO000", ">"},
                         {"$01DO", "!010000008E"},
                         {"#01DO08", "?01"},    // no value digit
                         {"#01DO081", "?01"},   // channel 8 of 8 outputs
                         {"#01DO0g1", "?01"},   // not hex
                         {"#01DO0a1", "?01"},   // lower-case hex
                         {"#01DO012", "?01"},   // value digit other than 0 or 1
                         {"#01DO0710", "?01"},  // too long
                         {"$01DIX", "?01"},
                         {"#01DI", "?01"},  // wrong lead
                         {"$01", "?01"},
                         {"%01DI", "?01"},
                         {"$02DI", nullptr},  // foreign address
                         {"$0", nullptr},
                         {"", nullptr},
                         {"*01DI", nullptr},  // not a lead character
                         {"$0aDI", nullptr},  // address must be upper-case hex
                     });
  // Only the two accepted writes in the table changed the outputs: bit 7 on, bit 0 off.
  EXPECT_EQ(dio.outputs(), 0x8Eu);
  EXPECT_TRUE(dio.output(7));
  EXPECT_FALSE(dio.output(0));
}

TEST(SimDigitalIo, MasksWordsToItsChannelsAnd32BitModulesUseEveryBit) {
  // With 4 inputs and 2 outputs, all-ones words read back masked to 0x0F and 0x03.
  DigitalIoModule small(0x10, 4, 2);
  small.setInputs(0xFFFFFFFF);
  small.setOutputs(0xFFFFFFFF);
  EXPECT_EQ(*small.answer("$10DIO"), "!100000000F00000003");
  // At 32 channels no bit is masked off, channel 0x1F is the top bit, and channel 0x20 is past the
  // end, so it is rejected.
  DigitalIoModule wide(0x11, 32, 32);
  wide.setInputs(0xDEADBEEF);
  EXPECT_EQ(*wide.answer("$11DI"), "!11DEADBEEF");
  EXPECT_EQ(*wide.answer("#11DO1F1"), ">");
  EXPECT_EQ(wide.outputs(), 0x80000000u);
  EXPECT_EQ(*wide.answer("#11DO201"), "?11");
  // With no outputs, every output write is rejected, yet reading the outputs still answers with an
  // all-zero word.
  DigitalIoModule inputsOnly(0x12, 16, 0);
  EXPECT_EQ(*inputsOnly.answer("#12DO001"), "?12");
  EXPECT_EQ(*inputsOnly.answer("$12DO"), "!1200000000");
  // More than 32 channels, or a negative count, throws at construction; zero channels is allowed.
  EXPECT_THROW(DigitalIoModule(0x13, 33, 0), std::invalid_argument);
  EXPECT_THROW(DigitalIoModule(0x13, 0, -1), std::invalid_argument);
}

TEST(SimDigitalIo, CountsRisingEdgesForTheDiCounterCommands) {
  // setInputs counts a 0-to-1 change of each bit against the previous word, and setInput does the
  // same for a single bit. Bit 0 rises on 0 to 1 and again on 0 to 3, bit 1 rises once, and
  // setting bit 15 high twice counts once.
  DigitalIoModule dio(0x05, 16, 0);
  dio.setInputs(0x0001);  // rising edge on 0
  dio.setInputs(0x0000);
  dio.setInputs(0x0003);  // rising edges on 0 and 1
  dio.setInput(15, true);
  dio.setInput(15, true);  // no new edge
  EXPECT_EQ(dio.diCount(0), 2u);
  EXPECT_EQ(dio.diCount(1), 1u);
  EXPECT_EQ(dio.diCount(15), 1u);
  // setDiCount overwrites the counter directly, with no edge involved.
  dio.setDiCount(2, 42);
  // '#..DC' plus a two-hex-digit channel reads a count as ten decimal digits, so 42 becomes
  // 0000000042. '$..DL' clears one counter and answers '!05'. The leads are fixed per command, so
  // '#..DL' and '$..DC' are rejected.
  expectReplies(dio, {
                         {"#05DC00", ">0000000002"},
                         {"#05DC02", ">0000000042"},
                         {"#05DC0F", ">0000000001"},
                         {"#05DC10", "?05"},  // channel 16 of 16 inputs
                         {"#05DC0", "?05"},
                         {"$05DL02", "!05"},
                         {"#05DC02", ">0000000000"},
                         {"$05DL10", "?05"},
                         {"#05DL02", "?05"},
                         {"$05DC02", "?05"},
                     });
  // The largest 32-bit count still fits the ten-digit field.
  dio.setDiCount(1, 4294967295u);
  EXPECT_EQ(*dio.answer("#05DC01"), ">4294967295");
  // Reading a channel past the inputs gives 0 instead of throwing.
  EXPECT_EQ(dio.diCount(99), 0u);
}

TEST(SimAnalogInput, ReadsAllChannelsWithTheRangeStatus) {
  // '#..AI' answers one status letter, then every channel as a signed value with four decimals,
  // with nothing in between.
  AnalogInputModule ai(0x02, 2);
  ai.setValue(0, 1.25f);
  ai.setValue(1, 2.5f);
  EXPECT_EQ(ai.kind(), "ai");
  expectReplies(ai, {
                        {"#02AI", ">N+1.2500+2.5000"},
                        {"$02AI", "?02"},
                        {"#02AI0", "?02"},
                        {"#02AO00", "?02"},
                        {"#03AI", nullptr},
                    });
  // Range 0 to 2 on both channels: channel 1 at 2.5 is over its high limit, so the status is O.
  ai.setRangeAll(0.0f, 2.0f);
  EXPECT_EQ(*ai.answer("#02AI"), ">O+1.2500+2.5000");
  ai.setValue(0, -0.5f);
  EXPECT_EQ(*ai.answer("#02AI"), ">O-0.5000+2.5000");  // over wins over under
  ai.setValue(1, 1.0f);
  // Channel 0 at -0.5 is now the only one outside its range, and it is under its low limit: U.
  EXPECT_EQ(*ai.answer("#02AI"), ">U-0.5000+1.0000");
  EXPECT_EQ(ai.status(), 'U');
  ai.setValue(0, 0.0f);  // the limits themselves are in range
  ai.setValue(1, 2.0f);
  EXPECT_EQ(*ai.answer("#02AI"), ">N+0.0000+2.0000");
  // With the limits cleared, even -1e6 is in range, and it prints in fixed notation with no
  // exponent.
  ai.clearRanges();
  ai.setValue(0, -1e6f);
  EXPECT_EQ(*ai.answer("#02AI"), ">N-1000000.0000+2.0000");
  // A limit on one channel alone is enough: 2.0 is below the low limit of 5.0.
  ai.setRange(1, 5.0f, 6.0f);
  EXPECT_EQ(ai.status(), 'U');
}

TEST(SimAnalogInput, HasOneToFifteenChannels) {
  // Fifteen channels print back to back; the expected text is built with the same %+.4f format the
  // reply must match.
  AnalogInputModule full(0x0A, 15);
  for (int ch = 0; ch < 15; ++ch) full.setValue(ch, static_cast<float>(ch) * 0.5f);
  std::string expected = ">N";
  for (int ch = 0; ch < 15; ++ch) {
    char value[32];
    std::snprintf(value, sizeof value, "%+.4f", ch * 0.5);
    expected += value;
  }
  EXPECT_EQ(*full.answer("#0AAI"), expected);
  full.setValue(15, 99.0f);  // ignored
  // A channel past the count reads 0, and setting it changed nothing.
  EXPECT_EQ(full.value(15), 0.0f);
  // Both 0 and 16 channels throw, so 1 to 15 is the accepted range.
  EXPECT_THROW(AnalogInputModule(0x0A, 0), std::invalid_argument);
  EXPECT_THROW(AnalogInputModule(0x0A, 16), std::invalid_argument);
}

TEST(SimAnalogOutput, ReadsAndWritesChannels) {
  // A read is '$..AO' plus a two-digit channel and answers '!', the address and a signed value
  // with four decimals. A write is '#' with a required sign and a plain decimal number and answers
  // '>'; '+7' with no decimals is accepted, while an exponent, nan or two dots is rejected.
  AnalogOutputModule ao(0x03, 4);
  ao.setValue(1, 2.5f);
  EXPECT_EQ(ao.kind(), "ao");
  expectReplies(ao, {
                        {"$03AO01", "!03+2.5000"},
                        {"$03AO00", "!03+0.0000"},
                        {"#03AO01+12.5000", ">"},
                        {"$03AO01", "!03+12.5000"},
                        {"#03AO03-0.25", ">"},
                        {"$03AO03", "!03-0.2500"},
                        {"#03AO02+7", ">"},
                        {"$03AO04", "?03"},  // channel 4 of 4
                        {"#03AO04+1.0000", "?03"},
                        {"#03AO01", "?03"},      // no value
                        {"#03AO0112.5", "?03"},  // no sign
                        {"#03AO01+", "?03"},
                        {"#03AO01+1.2.3", "?03"},
                        {"#03AO01+1e3", "?03"},
                        {"#03AO01+nan", "?03"},
                        {"$03AO01+1.0", "?03"},  // read with a value
                        {"$03AO1", "?03"},
                        {"$04AO01", nullptr},
                    });
  // Each write stored its value; -0.25 reads back as -0.2500.
  EXPECT_FLOAT_EQ(ao.value(1), 12.5f);
  EXPECT_FLOAT_EQ(ao.value(3), -0.25f);
  EXPECT_FLOAT_EQ(ao.value(2), 7.0f);
  // Only the three accepted writes are counted. Neither the rejected writes nor the setValue call
  // before the table add to writeCount.
  EXPECT_EQ(ao.writeCount(), 3u);
  EXPECT_THROW(AnalogOutputModule(0x03, 0), std::invalid_argument);
}

TEST(SimCounter, ReadsAndClearsCounters) {
  // '#..CN' reads and '$..CL' clears, each with a two-digit channel; counts print as ten decimal
  // digits.
  CounterModule counter(0x04, 2);
  counter.setCount(0, 42);
  counter.setCount(1, 4294967295u);
  EXPECT_EQ(counter.kind(), "counter");
  expectReplies(counter, {
                             {"#04CN00", ">0000000042"},
                             {"#04CN01", ">4294967295"},
                             {"#04CN02", "?04"},
                             {"$04CL01", "!04"},
                             {"#04CN01", ">0000000000"},
                             {"$04CL02", "?04"},
                             {"$04CN00", "?04"},
                             {"#04CL00", "?04"},
                             {"#04CN0", "?04"},
                             {"#05CN00", nullptr},
                         });
  // The pulses add to the count that the table's clear left at 0, so channel 1 goes from 0 to 3.
  counter.addPulses(1, 3);
  EXPECT_EQ(counter.count(1), 3u);
}

TEST(SimTemperatureHumidity, ReadsCelsiusFahrenheitAndHumidity) {
  // Only 'C0' is a valid channel. 'TC' and 'TF' answer Celsius and Fahrenheit, and 'H' answers
  // humidity, each with a leading letter and a signed value to four decimals.
  TemperatureHumidityModule th(0x1A);
  th.setCelsius(23.5f);
  th.setHumidity(45.25f);
  EXPECT_EQ(th.kind(), "th");
  // Fahrenheit is derived from Celsius: 23.5 * 9 / 5 + 32 = 74.3.
  expectReplies(th, {
                        {"#1AC0TC", ">C+23.5000"},
                        {"#1AC0TF", ">F+74.3000"},
                        {"#1AC0H", ">H+45.2500"},
                        {"$1AC0TC", "?1A"},
                        {"#1AC0T", "?1A"},
                        {"#1AC1TC", "?1A"},
                        {"#05C0H", nullptr},
                    });
  // At -40 both scales agree, a fixed point that checks the conversion's offset and scale
  // together.
  th.setCelsius(-40.0f);
  EXPECT_EQ(*th.answer("#1AC0TC"), ">C-40.0000");
  EXPECT_EQ(*th.answer("#1AC0TF"), ">F-40.0000");
  EXPECT_DOUBLE_EQ(th.fahrenheit(), -40.0);
}

TEST(SimTemperatureHumidity, PlainFormatHasTwoDecimalsAndASignOnlyWhenNegative) {
  // The Plain format keeps the leading letter but drops the '+' and uses two decimals.
  TemperatureHumidityModule th(0x1A);
  th.setValueFormat(TemperatureHumidityModule::ValueFormat::Plain);
  th.setCelsius(23.5f);
  th.setHumidity(45.25f);
  expectReplies(th, {
                        {"#1AC0TC", ">C23.50"},
                        {"#1AC0TF", ">F74.30"},
                        {"#1AC0H", ">H45.25"},
                        {"#1AC0T", "?1A"},
                    });
  // -9.95 keeps its sign and prints as -9.95.
  th.setCelsius(-9.95f);
  EXPECT_EQ(*th.answer("#1AC0TC"), ">C-9.95");
}

TEST(SimGateway, ExchangesRegisterBytes) {
  // '@', the address, 'DC', then a kind byte and a data byte in hex. The register is (kind >> 1) &
  // 0x7F and the low bit picks a write: 0x0A reads register 5, 0x0B writes it, 0xFE reads 0x7F and
  // 0xFF writes it. Every exchange answers with the register's value after any write. Kind 0xA3 is
  // taken as a pre-select: it stores its data byte and answers with no data.
  GatewayModule gateway(0x01);
  gateway.setReg(5, 0x3F);
  EXPECT_EQ(gateway.kind(), "gateway");
  expectReplies(gateway, {
                             {"@01DC0A00", "!013F"},  // read register 5
                             {"@01DC0B07", "!0107"},  // write register 5
                             {"@01DC0A00", "!0107"},
                             {"@01DCFE00", "!0100"},  // register 0x7F
                             {"@01DCFF80", "!0180"},  // write register 0x7F
                             {"@01DC8B07", "!0107"},  // (0x8B >> 1) & 0x7F = 0x45
                             {"@01DCA309", "!01"},    // pre-select
                             {"@01DC0A0", "?01"},
                             {"@01DC0A000", "?01"},
                             {"@01DC0a00", "?01"},
                             {"$01DC0A00", "?01"},
                             {"@01DX0A00", "?01"},
                             {"@02DC0A00", nullptr},
                         });
  // The write through kind 0x8B landed in register 0x45.
  EXPECT_EQ(gateway.reg(0x05), 0x07);
  EXPECT_EQ(gateway.reg(0x7F), 0x80);
  EXPECT_EQ(gateway.reg(0x45), 0x07);
  ASSERT_TRUE(gateway.preselect().has_value());
  EXPECT_EQ(*gateway.preselect(), 0x09);
  // lastExchange still shows the 0x8B write even though the pre-select came later, so a pre-select
  // does not replace it.
  ASSERT_TRUE(gateway.lastExchange().has_value());
  EXPECT_EQ(gateway.lastExchange()->kind, 0x8B);
  EXPECT_EQ(gateway.lastExchange()->data, 0x07);
}

// ---- the line ----

ModuleLine makeLine() {
  // add constructs the module at its address and returns it, so each one is set up in place. The
  // line holds three modules: 01, 04 and 06.
  ModuleLine line;
  line.add<DigitalIoModule>(0x01, 8, 8).setInputs(0xA5);
  line.add<CounterModule>(0x04, 2).setCount(0, 42);
  line.add<TemperatureHumidityModule>(0x06).setCelsius(23.5f);
  return line;
}

TEST(SimModuleLine, RoutesByAddressAndFramesReplies) {
  // addresses() keeps the order the modules were added. A known address with an unknown command
  // gets '?', while an unknown or unparsable address gets silence.
  ModuleLine line = makeLine();
  EXPECT_EQ(line.moduleCount(), 3u);
  EXPECT_EQ(line.addresses(), (std::vector<uint8_t>{0x01, 0x04, 0x06}));
  EXPECT_EQ(line.handleLine("$01DI"), "!01000000A5\r");
  EXPECT_EQ(line.handleLine("#04CN00"), ">0000000042\r");
  EXPECT_EQ(line.handleLine("$01XX"), "?01\r");
  EXPECT_FALSE(line.handleLine("$02DI").has_value());
  EXPECT_FALSE(line.handleLine("").has_value());
  EXPECT_FALSE(line.handleLine("$0").has_value());
  EXPECT_FALSE(line.handleLine("$ZZDI").has_value());
  EXPECT_EQ(line.module<TemperatureHumidityModule>(0x06).celsius(), 23.5f);
  // module<T> throws bad_cast when the type is wrong and out_of_range for an empty address; add on
  // a taken address throws invalid_argument.
  EXPECT_THROW(line.module<CounterModule>(0x01), std::bad_cast);
  EXPECT_THROW(line.module<CounterModule>(0x02), std::out_of_range);
  EXPECT_THROW(line.add<CounterModule>(0x01, 1), std::invalid_argument);
  // lineCount counts every handled line, silent ones included: the seven handleLine calls above.
  EXPECT_EQ(line.lineCount(), 7u);
  EXPECT_EQ(line.history().front(), "$01DI");
}

TEST(SimModuleLine, ChecksumOnVerifiesCommandsAndSignsReplies) {
  ModuleLine line = makeLine();
  line.setChecksum(true);
  EXPECT_TRUE(line.checksum());
  const std::string command = varn::protocol::frameLine("$01DI", true);  // "$01DI" + digits + CR
  // handleLine takes a line without its CR, so the framing CR is cut off before the command is
  // sent.
  const auto reply = line.handleLine(command.substr(0, command.size() - 1));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(*reply, varn::protocol::frameLine("!01000000A5", true));
  // '!'+'0'+'1'+'0'*6+'A'+'5' = 0x21+0x30+0x31+6*0x30+0x41+0x35 = 0x218 -> 18
  EXPECT_EQ(*reply, "!01000000A518\r");
  // A bad command checksum, a missing one, or lower-case digits: silence.
  EXPECT_FALSE(line.handleLine("$01DI00").has_value());
  EXPECT_FALSE(line.handleLine("$01DI").has_value());
  // "#01DC01" sums to 0x16C: digits "6C" (input 1 is off: no edges).
  EXPECT_EQ(line.handleLine("#01DC016C"), varn::protocol::frameLine(">0000000000", true));
  EXPECT_FALSE(line.handleLine("#01DC016c").has_value());
  // A rejected command is signed too.
  EXPECT_EQ(line.handleLine("$01XX" + varn::protocol::frameLine("$01XX", true).substr(5, 2)),
            varn::protocol::frameLine("?01", true));
  // Turning the checksum off takes effect from the very next line.
  line.setChecksum(false);
  EXPECT_EQ(line.handleLine("$01DI"), "!01000000A5\r");
  // With checksum off, trailing digits are part of the command: rejected.
  EXPECT_EQ(line.handleLine(command.substr(0, 7)), "?01\r");
}

// True for ASCII 0x20 through 0x7E, space to tilde.
bool printable(char c) {
  return c >= 0x20 && c < 0x7F;
}

TEST(SimModuleLine, FaultNoAnswerIsSilence) {
  ModuleLine line = makeLine();
  // NoAnswer silences even the reply that would reject a bad command from this address.
  line.setFault(0x01, {Fault::Kind::NoAnswer});
  EXPECT_FALSE(line.handleLine("$01DI").has_value());
  EXPECT_FALSE(line.handleLine("$01XX").has_value());
  EXPECT_EQ(line.handleLine("#04CN00"), ">0000000042\r");  // other modules unaffected
  EXPECT_EQ(line.fault(0x01).kind, Fault::Kind::NoAnswer);
  // clearFaults restores normal replies without touching the modules' state.
  line.clearFaults();
  EXPECT_EQ(line.handleLine("$01DI"), "!01000000A5\r");
}

TEST(SimModuleLine, FaultLateKeepsTheReplyAndReportsTheDelay) {
  ModuleLine line = makeLine();
  // A Late fault leaves the bytes as they are. respond reports the delay to apply; modules without
  // a fault report 0.
  line.setFault(0x01, {Fault::Kind::Late, 250});
  const auto reply = line.respond("$01DI");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->bytes, "!01000000A5\r");
  EXPECT_EQ(reply->delayMs, 250);
  EXPECT_EQ(line.respond("#04CN00")->delayMs, 0);
}

TEST(SimModuleLine, FaultGarbageIsAPrintableLineThatIsNoReply) {
  ModuleLine line = makeLine();
  // Over 20 replies, each is 30 to 50 bytes ending in CR, starts with none of the reply leads '!',
  // '>' or '?', and has only printable bytes before the CR. At least two of the lines differ.
  line.setFault(0x01, {Fault::Kind::Garbage});
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const auto bytes = line.handleLine("$01DI");
    ASSERT_TRUE(bytes.has_value());
    ASSERT_GE(bytes->size(), 30u);
    ASSERT_LE(bytes->size(), 50u);
    EXPECT_EQ(bytes->back(), '\r');
    EXPECT_NE(bytes->front(), '!');
    EXPECT_NE(bytes->front(), '>');
    EXPECT_NE(bytes->front(), '?');
    for (size_t k = 0; k + 1 < bytes->size(); ++k) EXPECT_TRUE(printable((*bytes)[k])) << k;
    seen.insert(*bytes);
  }
  EXPECT_GT(seen.size(), 1u);
}

TEST(SimModuleLine, FaultTruncatedSendsTheFirstHalfOfTheFramedReply) {
  ModuleLine line = makeLine();
  line.setFault(0x01, {Fault::Kind::Truncated});
  // Half of the framed text, then CR: 11 characters give 5, "!0100".
  EXPECT_EQ(line.handleLine("$01DI"), "!0100\r");  // "!01000000A5" is 11 characters
  line.setChecksum(true);
  const std::string framed = varn::protocol::frameLine("!01000000A5", true);  // 13 + CR
  const std::string command = varn::protocol::frameLine("$01DI", true);
  // With the checksum on, the framed text is 13 characters, and half of it, rounded down, is 6.
  EXPECT_EQ(line.handleLine(command.substr(0, command.size() - 1)), framed.substr(0, 6) + "\r");
}

TEST(SimModuleLine, FaultWrongChecksumSendsDigitsThatDoNotMatch) {
  ModuleLine line = makeLine();
  line.setChecksum(true);
  line.setFault(0x01, {Fault::Kind::WrongChecksum});
  const std::string command = varn::protocol::frameLine("$01DI", true);
  const auto bytes = line.handleLine(command.substr(0, command.size() - 1));
  ASSERT_TRUE(bytes.has_value());
  // 11 characters of text, two hex digits that fail checksumMatches, then CR: 14 bytes.
  ASSERT_EQ(bytes->size(), 14u);
  EXPECT_EQ(bytes->substr(0, 11), "!01000000A5");
  EXPECT_EQ(bytes->back(), '\r');
  const std::string_view signedText(bytes->data(), bytes->size() - 1);
  EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(signedText[11])));
  EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(signedText[12])));
  EXPECT_FALSE(varn::protocol::checksumMatches(signedText));
  // Checksum off: two digits are appended all the same.
  line.setChecksum(false);
  const auto plain = line.handleLine("$01DI");
  ASSERT_TRUE(plain.has_value());
  // Even with the checksum off, the same 14 bytes come back: the wrong digits are appended anyway.
  EXPECT_EQ(plain->size(), 14u);
  EXPECT_EQ(plain->substr(0, 11), "!01000000A5");
  EXPECT_FALSE(varn::protocol::checksumMatches(std::string_view(*plain).substr(0, 13)));
}

TEST(SimModuleLine, FaultNoisePutsNonPrintableBytesBeforeTheReply) {
  ModuleLine line = makeLine();
  // Over 40 replies, 3 to 8 non-printable bytes come ahead of the unchanged reply, and more than
  // one burst length shows up.
  line.setFault(0x01, {Fault::Kind::Noise});
  std::set<size_t> lengths;
  for (int i = 0; i < 40; ++i) {
    const auto bytes = line.handleLine("$01DI");
    ASSERT_TRUE(bytes.has_value());
    const std::string reply = "!01000000A5\r";
    ASSERT_GT(bytes->size(), reply.size());
    const size_t noise = bytes->size() - reply.size();
    EXPECT_GE(noise, 3u);
    EXPECT_LE(noise, 8u);
    lengths.insert(noise);
    EXPECT_EQ(bytes->substr(noise), reply);
    const std::string_view leading(bytes->data(), noise);
    for (char byte : leading) EXPECT_FALSE(printable(byte)) << int(byte);
    // A CR that ends no line and a NUL that ends no C string, in every burst.
    EXPECT_NE(leading.find('\r'), std::string_view::npos) << i;
    EXPECT_NE(leading.find('\0'), std::string_view::npos) << i;
  }
  EXPECT_GT(lengths.size(), 1u);
}

TEST(SimModuleLine, FaultNoiseIsTheSameOnEveryRun) {
  // Each call builds a fresh line with the same fault, so equal results show the noise can be
  // reproduced across fresh lines, while two replies on one line still differ.
  const auto noisyReplies = [] {
    ModuleLine line = makeLine();
    line.setFault(0x01, {Fault::Kind::Noise});
    std::vector<std::string> replies;
    for (int i = 0; i < 5; ++i) replies.push_back(*line.handleLine("$01DI"));
    return replies;
  };
  const auto first = noisyReplies();
  EXPECT_EQ(noisyReplies(), first);
  EXPECT_NE(first[0], first[1]) << "each reply draws new noise";
}

TEST(SimModuleLine, FaultRejectSendsTheModulesRejectReply) {
  ModuleLine line = makeLine();
  // The count is 2, and a command to module 01 does not use it up. The plain command and the
  // checksummed one each use one of the two rejects.
  line.setFault(0x04, {Fault::Kind::Reject, 0, 2});
  EXPECT_EQ(line.handleLine("#04CN00"), "?04\r");
  EXPECT_EQ(line.handleLine("$01DI"), "!01000000A5\r");  // other modules unaffected
  line.setChecksum(true);
  const std::string command = varn::protocol::frameLine("#04CN00", true);
  // '?' + '0' + '4' = 0x3F + 0x30 + 0x34 = 0xA3
  EXPECT_EQ(line.handleLine(command.substr(0, command.size() - 1)), "?04A3\r");
  // The third command to 04 passes through: both counted rejects are spent.
  EXPECT_EQ(line.handleLine(command.substr(0, command.size() - 1)),
            varn::protocol::frameLine(">0000000042", true))
      << "the count ran out";
}

TEST(SimModuleLine, FaultDripKeepsTheReplyAndReportsTheGap) {
  ModuleLine line = makeLine();
  // Drip leaves the bytes unchanged and reports a gap of 7 ms with no delay. A Drip with no gap
  // given reports kDefaultDripGapMs.
  line.setFault(0x01, {Fault::Kind::Drip, 7});
  auto reply = line.respond("$01DI");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->bytes, "!01000000A5\r");
  EXPECT_EQ(reply->gapMs, 7);
  EXPECT_EQ(reply->delayMs, 0);
  line.setFault(0x01, {Fault::Kind::Drip});
  EXPECT_EQ(line.respond("$01DI")->gapMs, Fault::kDefaultDripGapMs);
  EXPECT_EQ(line.respond("#04CN00")->gapMs, 0);
}

TEST(SimModuleLine, FaultCountCoversTheNextCommandsOnly) {
  ModuleLine line = makeLine();
  // Each command that reaches module 01 lowers the count; at zero the fault goes back to None, and
  // commands to other modules do not count.
  line.setFault(0x01, {Fault::Kind::NoAnswer, 0, 2});
  EXPECT_FALSE(line.handleLine("$01DI").has_value());
  EXPECT_EQ(line.fault(0x01).count, 1);
  EXPECT_EQ(line.handleLine("#04CN00"), ">0000000042\r");  // other module: not counted
  EXPECT_FALSE(line.handleLine("$01DO").has_value());
  EXPECT_EQ(line.fault(0x01).kind, Fault::Kind::None);
  EXPECT_EQ(line.handleLine("$01DI"), "!01000000A5\r");
  // A command with a bad checksum never reached the module: not counted.
  line.setChecksum(true);
  // A command that fails its checksum is dropped before the module, so the count of 1 stays.
  line.setFault(0x01, {Fault::Kind::NoAnswer, 0, 1});
  EXPECT_FALSE(line.handleLine("$01DI00").has_value());
  EXPECT_EQ(line.fault(0x01).count, 1);
}

TEST(SimModuleLine, FaultKindNamesRoundTrip) {
  // Every kind's name maps back to the same kind, and faultKindNames lists the names in this exact
  // order. An unknown name gives no value.
  const std::vector<Fault::Kind> kinds{
      Fault::Kind::None,    Fault::Kind::NoAnswer,  Fault::Kind::Late,
      Fault::Kind::Garbage, Fault::Kind::Truncated, Fault::Kind::WrongChecksum,
      Fault::Kind::Noise,   Fault::Kind::Reject,    Fault::Kind::Drip};
  std::vector<std::string_view> names;
  for (auto kind : kinds) {
    EXPECT_EQ(faultKindFromName(faultKindName(kind)), kind);
    names.push_back(faultKindName(kind));
  }
  EXPECT_EQ(faultKindNames(), names);
  EXPECT_FALSE(faultKindFromName("slow").has_value());
}

TEST(SimModuleLine, LogHookSeesEveryExchange) {
  ModuleLine line = makeLine();
  std::vector<std::pair<std::string, std::string>> log;
  // The hook sees every exchange, including a silent one, whose reply is an empty view.
  line.setLogHook([&log](std::string_view command, std::string_view reply) {
    log.emplace_back(command, reply);
  });
  line.handleLine("$01DI");
  line.handleLine("$02DI");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], (std::pair<std::string, std::string>{"$01DI", "!01000000A5\r"}));
  EXPECT_EQ(log[1], (std::pair<std::string, std::string>{"$02DI", ""}));
}

TEST(SimModuleLine, IsMovable) {
  // After the move, the new object still routes and frames replies.
  ModuleLine line = makeLine();
  ModuleLine moved = std::move(line);
  EXPECT_EQ(moved.handleLine("$01DI"), "!01000000A5\r");
}

// The faults live on the line, so every module on a line gets them: a remote
// module, the HART module, and both as serial slot modules on their own lines.
struct FaultHost {
  // Also the suffix gtest uses for each test name.
  const char* name;
  bool slot;         // a serial slot module at address 00
  uint8_t address;   // on a remote line
  const char* body;  // a command that reads and changes nothing, after the address
  bool hart;         // the HART module, else a digital I/O module
};

class SimFaultOnEveryLine : public ::testing::TestWithParam<FaultHost> {
 protected:
  // The fault-free reply is taken from the model directly, before it is moved into a slot or onto
  // the remote line. It is then the reference the faulted bytes are compared with.
  void SetUp() override {
    const FaultHost& host = GetParam();
    const uint8_t address = host.slot ? PointSlotModule::kAddress : host.address;
    std::unique_ptr<Module> model;
    if (host.hart) {
      model = std::make_unique<HartModule>(address);
    } else {
      auto dio = std::make_unique<DigitalIoModule>(address, 8, 8);
      dio->setInputs(0x3C);
      model = std::move(dio);
    }
    // Always '$', the address as two hex digits, then the body, for example "$01DI".
    command_ = std::string("$") + protocol::formatByte(address) + host.body;
    correct_ = *model->answer(command_);
    reject_ = "?" + protocol::formatByte(address);
    if (host.slot) {
      // The slot takes the model; line_ then points into slot_, so slot_ must outlive every use of
      // line_.
      slot_ = std::make_unique<PointSlotModule>("SIM", SlotBus::Serial, std::move(model));
      line_ = &slot_->line();
    } else {
      remote_.addModule(std::move(model));
      line_ = &remote_;
    }
    address_ = address;
  }

  // The line's reply to the command, framed as the line has it.
  std::optional<LineReply> send(bool checksum) {
    // Checksum and framing are set together, so the digits in the command always match the line's
    // current mode.
    line_->setChecksum(checksum);
    const std::string framed = varn::protocol::frameLine(command_, checksum);
    return line_->respond(std::string_view(framed).substr(0, framed.size() - 1));
  }

  // Only used for remote hosts; slot hosts leave it empty.
  ModuleLine remote_;
  std::unique_ptr<PointSlotModule> slot_;
  // Points at either remote_ or the slot's own line, and is set once in SetUp.
  ModuleLine* line_ = nullptr;
  uint8_t address_ = 0;
  std::string command_;
  std::string correct_;  // the reply text without fault
  std::string reject_;
};

// Every fault here has a count of 1, so each one covers exactly one send, and the final send must
// show none of them.
TEST_P(SimFaultOnEveryLine, EveryKindReachesTheWire) {
  for (const bool checksum : {false, true}) {
    SCOPED_TRACE(checksum ? "checksum on" : "checksum off");
    const std::string reply = varn::protocol::frameLine(correct_, checksum);

    line_->setFault(address_, {Fault::Kind::Reject, 0, 1});
    EXPECT_EQ(send(checksum)->bytes, varn::protocol::frameLine(reject_, checksum));

    line_->setFault(address_, {Fault::Kind::Drip, 7, 1});
    auto drip = send(checksum);
    EXPECT_EQ(drip->bytes, reply);
    EXPECT_EQ(drip->gapMs, 7);

    line_->setFault(address_, {Fault::Kind::Late, 40, 1});
    auto late = send(checksum);
    EXPECT_EQ(late->bytes, reply);
    EXPECT_EQ(late->delayMs, 40);

    line_->setFault(address_, {Fault::Kind::Noise, 0, 1});
    const std::string noisy = send(checksum)->bytes;
    ASSERT_GT(noisy.size(), reply.size());
    EXPECT_EQ(noisy.substr(noisy.size() - reply.size()), reply);
    EXPECT_NE(noisy.find('\0'), std::string::npos);
    // find gives the first CR, and it must lie in the noise part ahead of the reply.
    EXPECT_LT(noisy.find('\r'), noisy.size() - reply.size()) << "a CR in the noise";

    auto plain = send(checksum);
    EXPECT_EQ(plain->bytes, reply) << "every count ran out";
    EXPECT_EQ(plain->delayMs + plain->gapMs, 0);
  }
}

// In-process, as on the parallel bus: the reader drops the noise, CR and NUL
// among it; a drip is the reply; a reject is the module's "?00".
class SimFaultInASlot : public SimFaultOnEveryLine {};

TEST_P(SimFaultInASlot, ExchangeReadsTheFaultedReply) {
  // Only slot hosts are instantiated for this suite; for any other host slot_ is null.
  ASSERT_TRUE(slot_);
  for (const bool checksum : {false, true}) {
    SCOPED_TRACE(checksum ? "checksum on" : "checksum off");
    line_->setChecksum(checksum);
    const struct {
      Fault::Kind kind;
      std::string text;
    } cases[] = {{Fault::Kind::Noise, correct_},
                 {Fault::Kind::Drip, correct_},
                 {Fault::Kind::Reject, reject_}};
    // Each fault has a count of 1, so the next case starts with no leftover fault. Even with the
    // checksum on, the text must carry no checksum digits.
    for (const auto& c : cases) {
      line_->setFault(address_, {c.kind, 0, 1});
      std::string text;
      EXPECT_EQ(slot_->exchange(command_, text), QOR_OK) << faultKindName(c.kind);
      EXPECT_EQ(text, c.text) << faultKindName(c.kind);
    }
  }
}

// Gives each parameter row a readable test-name suffix.
std::string hostName(const ::testing::TestParamInfo<FaultHost>& row) {
  return row.param.name;
}

// The slot rows leave address 0; SetUp uses PointSlotModule::kAddress for them instead.
const FaultHost kSlotDigital{"SerialSlotDigital", true, 0, "DI", false};
const FaultHost kSlotHart{"SerialSlotHart", true, 0, "M", true};

// All four hosts run the wire checks, but only the two slot hosts run the exchange suite.
INSTANTIATE_TEST_SUITE_P(Hosts, SimFaultOnEveryLine,
                         ::testing::Values(FaultHost{"RemoteDigital", false, 0x01, "DI", false},
                                           FaultHost{"RemoteHart", false, 0x0A, "M", true},
                                           kSlotDigital, kSlotHart),
                         hostName);
INSTANTIATE_TEST_SUITE_P(Slots, SimFaultInASlot, ::testing::Values(kSlotDigital, kSlotHart),
                         hostName);

}  // namespace
}  // namespace varn::sim
