// The board libraries against the recording platform fake: the exact register
// accesses and board SDK calls of Init, of one ADC read and one DAC frame per
// board, the calibration field conversion, digital I/O, the refusals that
// touch no register, the settling-delay ranges and the EEPROM tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board_library.h"
#include "platform_fake.h"

namespace varn::test {
namespace {

using fake::recorder;
using fake::Response;

// Table rows print by their name in failure messages.
template <typename Case>
requires requires(const Case& c) {
  std::string_view(c.name);
}
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Register offsets and serial lines as the boards define them.
constexpr uint32_t kDio = 0x1000;
constexpr uint32_t kAiType = 0x1004;
constexpr uint32_t kDac1 = 0x1020;
constexpr uint32_t kDac0 = 0x1022;
constexpr uint32_t kAdc = 0x1024;
constexpr uint32_t kAdcChannel = 0x1026;
constexpr uint32_t kBoardId = 0x1102;
constexpr uint8_t kDin = 0x01;
constexpr uint8_t kCs = 0x02;
constexpr uint8_t kSclk = 0x04;

const std::vector<std::string> kRegisterCalls{"_qor_inp", "_qor_outp"};

std::string inp(uint32_t offset) {
  return "_qor_inp(" + std::to_string(offset) + ")";
}
std::string outp(uint32_t offset, int value) {
  return "_qor_outp(" + std::to_string(offset) + ", " + std::to_string(value) + ")";
}
std::string eepromRead(int address) {
  return "ZEE_MultiRead(7, " + std::to_string(address) + ", 8, &)";
}

Response byte(int value) {
  Response response;
  response.result = value;
  return response;
}
Response field(const std::string& text) {
  Response response;
  response.bytes.assign(text.begin(), text.end());
  return response;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// The writes of one DAC frame, step by step as the boards document it,
// starting from the channel's shadow byte: data, clock and chip select low;
// ZB302K and ZB302 then bits 13 down to 0 (13 and 12 zero) and two more zero
// bits, ZB301 bits 11 down to 0, each set on the data line and clocked; chip
// select high.
std::vector<std::string> dacFrame(Board board, uint32_t reg, uint8_t shadow, int code) {
  std::vector<std::string> writes;
  const auto put = [&](uint8_t set, uint8_t clear) {
    shadow = static_cast<uint8_t>((shadow | set) & ~clear);
    writes.push_back(outp(reg, shadow));
  };
  const auto clockBit = [&](bool one) {
    put(one ? kDin : 0, one ? 0 : kDin);
    put(kSclk, 0);
    put(0, kSclk);
  };
  put(0, kDin);
  put(0, kSclk);
  put(0, kCs);
  if (board == Board::ZB301) {
    for (int n = 11; n >= 0; --n) clockBit(((code >> n) & 1) != 0);
  } else {
    for (int n = 13; n >= 0; --n) clockBit(n < 12 && ((code >> n) & 1) != 0);
    clockBit(false);
    clockBit(false);
  }
  put(kCs, 0);
  return writes;
}

class BoardFrame : public ::testing::TestWithParam<Board> {
 protected:
  void SetUp() override { recorder().reset(); }
  const BoardLibrary& lib() const { return BoardLibrary::of(GetParam()); }

  // Init on a board that answers with its ID (and input type 0) and an
  // EEPROM whose reads bring no field: every calibration value the default.
  void initOnDefaults() {
    recorder().script("_qor_inp", byte(9));
    if (GetParam() == Board::ZB302K) recorder().script("_qor_inp", byte(0));
    lib().init();
    recorder().clearCalls();
  }
};

std::string boardRow(const ::testing::TestParamInfo<Board>& info) {
  return boardName(info.param);
}

TEST_P(BoardFrame, InitRunsItsStepsInOrder) {
  initOnDefaults();  // the frame below starts from the shadows a first Init leaves
  recorder().script("_qor_inp", byte(9));
  recorder().script("_qor_inp", byte(0));
  // Every field missing: every calibration bit, and not the ID bit.
  const int allCalibrationBits = GetParam() == Board::ZB302K  ? 0x03
                                 : GetParam() == Board::ZB302 ? 0x3F
                                                              : 0x0F;
  EXPECT_EQ(lib().init(), allCalibrationBits);

  std::vector<std::string> expected{inp(kBoardId)};
  switch (GetParam()) {
    case Board::ZB302K:
      expected.push_back("ZEE_Init(11, 87, 17, 1)");
      expected.push_back(inp(kAiType));
      for (int address = 0; address < 224; address += 8) expected.push_back(eepromRead(address));
      append(expected, {outp(kAdc, kCs), outp(kDac0, kCs | kSclk), outp(kDac1, kCs | kSclk)});
      // 0 V: the 3 mV lift makes code 1 on the default calibration.
      append(expected, dacFrame(Board::ZB302K, kDac0, kCs | kSclk, 1));
      append(expected, dacFrame(Board::ZB302K, kDac1, kCs | kSclk, 1));
      break;
    case Board::ZB302:
      expected.push_back("ZEE_Init(11, 87, 17, 1)");
      for (int address : {0, 8, 32, 40, 48, 56}) expected.push_back(eepromRead(address));
      append(expected, {outp(kAdc, kCs), outp(kDac0, kCs | kSclk), outp(kDac1, kCs | kSclk)});
      expected.push_back(outp(kDio, 0));
      append(expected, dacFrame(Board::ZB302, kDac0, kCs | kSclk, 0));
      append(expected, dacFrame(Board::ZB302, kDac1, kCs | kSclk, 0));
      break;
    case Board::ZB301:
      expected.push_back("ZEE_Init(11, 87, 17, 0)");
      expected.push_back(outp(kAdc, kCs | kSclk));  // the ADC clock idles high
      for (int address : {0, 8, 16, 24, 32, 40}) expected.push_back(eepromRead(address));
      expected.push_back(outp(kDio, 0));
      // 0 V is code 2047 (offset -5 V); the previous frame left its last bit on.
      append(expected, dacFrame(Board::ZB301, kDac0, kCs | kDin, 2047));
      expected.push_back("os_SetGpioLine(86)");
      break;
  }
  EXPECT_EQ(recorder().callTexts(), expected);
}

// One conversion: the bits the ADC puts on bit 0 of its register, with the
// other bits set to show that only bit 0 counts.
TEST_P(BoardFrame, AdcReadClocksOutTwelveBitsAfterTheLeadIn) {
  initOnDefaults();
  constexpr int kCount = 0xA5C;
  for (int bit = 11; bit >= 0; --bit)
    recorder().script("_qor_inp", byte(0xFE | ((kCount >> bit) & 1)));
  const int count = lib().analogInHex();
  EXPECT_EQ(count, kCount);

  // Init left the ADC lines idle: chip select high, the clock at its idle level.
  uint8_t shadow = GetParam() == Board::ZB301 ? kCs | kSclk : kCs;
  std::vector<std::string> expected;
  const auto put = [&](uint8_t set, uint8_t clear) {
    shadow = static_cast<uint8_t>((shadow | set) & ~clear);
    expected.push_back(outp(kAdc, shadow));
  };
  const auto pulse = [&] {
    put(kSclk, 0);
    put(0, kSclk);
  };
  put(0, kCs);
  pulse();
  pulse();
  if (GetParam() != Board::ZB302K) pulse();  // one more lead-in pulse after the gap
  for (int bit = 0; bit < 12; ++bit) {
    expected.push_back(inp(kAdc));
    pulse();
  }
  put(kCs, 0);
  EXPECT_EQ(recorder().callTexts(), expected);

  // The shadow is cleared after the frame: the next one starts by writing 0,
  // chip select and clock low together.
  recorder().clearCalls();
  lib().analogInHex();
  ASSERT_FALSE(recorder().callTexts(kRegisterCalls).empty());
  EXPECT_EQ(recorder().callTexts(kRegisterCalls)[0], outp(kAdc, 0));
}

TEST_P(BoardFrame, AnalogInSelectsTheChannelThenConverts) {
  initOnDefaults();
  recorder().setDefault("_qor_inp", byte(0));
  const float volts = lib().analogIn(5, 1);
  const auto texts = recorder().callTexts(kRegisterCalls);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0], outp(kAdcChannel, 5));
  // Count 0 on the default calibration.
  EXPECT_EQ(volts, GetParam() == Board::ZB301 ? -5.0f : 0.0f);
}

TEST_P(BoardFrame, SelectingAChannelMasksItToThreeBits) {
  lib().selectChannel(9);
  lib().selectChannel(-1);
  EXPECT_EQ(recorder().callTexts(),
            (std::vector<std::string>{outp(kAdcChannel, 1), outp(kAdcChannel, 7)}));
}

TEST_P(BoardFrame, DacFrameSendsTheCodeMsbFirst) {
  initOnDefaults();
  // 5 V on the default calibration: ZB302 1024, ZB302K 1024 (1023.75 + 0.61),
  // ZB301 4095 (the top of -5 to +5 V).
  const int code = GetParam() == Board::ZB301 ? 4095 : 1024;
  lib().analogOut(0, 5.0f);
  const uint8_t shadow = GetParam() == Board::ZB301 ? kCs | kDin : kCs;
  std::vector<std::string> expected = dacFrame(GetParam(), kDac0, shadow, code);
  if (GetParam() == Board::ZB301) expected.push_back("os_SetGpioLine(86)");
  EXPECT_EQ(recorder().callTexts(), expected);
}

// Requests the boards refuse reach no register: a channel or input mode the
// board does not have, a NaN voltage, an output before any gain is known.
TEST_P(BoardFrame, RefusedRequestsTouchNoRegister) {
  initOnDefaults();
  EXPECT_TRUE(std::isnan(lib().analogIn(8)));
  EXPECT_TRUE(std::isnan(lib().analogIn(-1)));
  lib().analogOut(0, std::nanf(""));
  if (lib().analogOutputs() == 2) {
    lib().analogOut(2, 1.0f);
    lib().analogOut(-1, 1.0f);
    lib().analogOut(5, 1.0f);
  } else {
    EXPECT_TRUE(std::isnan(lib().analogIn(0, 2)));
    EXPECT_TRUE(std::isnan(lib().analogIn(0, -1)));
    EXPECT_TRUE(std::isnan(lib().plain<float(int, int)>("ZB301_AnalogInHexToFloat")(100, 2)));
  }
  EXPECT_TRUE(recorder().callTexts().empty()) << recorder().callTexts()[0];
}

TEST_P(BoardFrame, DigitalInputsReadInvertedFromTheLowNibble) {
  const std::vector<std::pair<int, int>> registerToWord{{0x0F, 0}, {0x00, 15}, {0xF5, 10}};
  for (const auto& [reg, word] : registerToWord) {
    recorder().script("_qor_inp", byte(reg));
    EXPECT_EQ(lib().readAllDi(), word) << "register " << reg;
  }
  recorder().setDefault("_qor_inp", byte(0xF5));  // inputs 1 and 3 on
  EXPECT_EQ(lib().readOneDi(1), 1);
  EXPECT_EQ(lib().readOneDi(0), 0);
  for (int channel : {4, 31, 32, -1, 1000}) EXPECT_EQ(lib().readOneDi(channel), 0) << channel;
  EXPECT_EQ(recorder().callTexts({"_qor_outp"}).size(), 0u);
}

TEST_P(BoardFrame, DigitalOutputsAreWrittenWholeFromTheImage) {
  lib().writeAllDo(0x1F);
  EXPECT_EQ(lib().readAllDo(), 15);
  lib().writeAllDo(0);
  lib().writeOneDo(2, 1);
  lib().writeOneDo(0, 7);
  lib().writeOneDo(5, 1);   // no such output: the image is written unchanged
  lib().writeOneDo(-3, 1);  // nor a negative one
  lib().writeOneDo(2, 0);
  EXPECT_EQ(
      recorder().callTexts(),
      (std::vector<std::string>{outp(kDio, 0x0F), outp(kDio, 0), outp(kDio, 0x04), outp(kDio, 0x05),
                                outp(kDio, 0x05), outp(kDio, 0x05), outp(kDio, 0x01)}));
  EXPECT_EQ(lib().readAllDo(), 1);
  EXPECT_EQ(lib().readOneDo(0), 1);
  EXPECT_EQ(lib().readOneDo(2), 0);
  for (int channel : {4, 31, 32, -1}) EXPECT_EQ(lib().readOneDo(channel), 0) << channel;
  EXPECT_EQ(recorder().callTexts().size(), 7u) << "output reads touch no register";
}

TEST_P(BoardFrame, SetDelayKeepsItsRange) {
  const int most = GetParam() == Board::ZB301 ? 20 : 2000;
  lib().setDelay(most);
  EXPECT_EQ(lib().delay(), most);
  lib().setDelay(0);
  EXPECT_EQ(lib().delay(), 0);
  for (int refused : {most + 1, -1, 125 + most}) {
    lib().setDelay(refused);
    EXPECT_EQ(lib().delay(), 0) << refused;
  }
  initOnDefaults();
  EXPECT_EQ(lib().delay(), 125) << "Init sets 125 even where SetDelay would refuse it";
  EXPECT_EQ(lib().libVersion(), 0x0101);
}

INSTANTIATE_TEST_SUITE_P(Boards, BoardFrame,
                         ::testing::Values(Board::ZB302K, Board::ZB302, Board::ZB301), boardRow);

// ---- calibration fields ----

enum class Kind { InputGain, InputOffset, OutputGain, OutputOffset };

// A gain field's text converted to a float, then divided by 100 in double.
float gain(float text) {
  return static_cast<float>(static_cast<double>(text) / 100.0);
}

struct FieldCase {
  const char* name;
  Board board;
  Kind kind;
  std::string text;  // the bytes the EEPROM read brings (8, or fewer: zeros follow)
  float value;
};

class CalibrationField : public ::testing::TestWithParam<FieldCase> {
 protected:
  void SetUp() override { recorder().reset(); }
};

TEST_P(CalibrationField, ReadsAsTheBoardDefines) {
  const FieldCase& c = GetParam();
  const BoardLibrary& lib = BoardLibrary::of(c.board);
  recorder().script("ZEE_MultiRead", field(c.text));
  float value = 0.0f;
  switch (c.kind) {
    case Kind::InputGain:
      value = lib.inputGain(1);
      break;
    case Kind::InputOffset:
      value = lib.inputOffset(1);
      break;
    case Kind::OutputGain:
      value = lib.outputGain(0);
      break;
    case Kind::OutputOffset:
      value = lib.outputOffset(0);
      break;
  }
  EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  EXPECT_EQ(recorder().callTexts({"ZEE_MultiRead"}).size(), 1u) << "read afresh every call";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Fields, CalibrationField, ::testing::Values(
    // A gain field holds the gain times 100 and starts with "0".
    FieldCase{"GainTimes100", Board::ZB302K, Kind::InputGain, "0.488400", gain(0.4884f)},
    FieldCase{"GainNotStartingWith0", Board::ZB302, Kind::InputGain, "1.000000", 10.0f},
    FieldCase{"GainOf10IsReturnedAsRead", Board::ZB301, Kind::InputGain, "01000.00", 10.0f},
    FieldCase{"GainJustBelow10", Board::ZB302K, Kind::OutputGain, "0999.999", gain(999.999f)},
    FieldCase{"GainWithTextAfterTheNumber", Board::ZB302, Kind::OutputGain, "0.5abcde", gain(0.5f)},
    FieldCase{"ZeroOutputGainOnZb302", Board::ZB302, Kind::OutputGain, "0.000000", 0.0f},
    FieldCase{"ZeroOutputGainOnZb301ReadsMissing", Board::ZB301, Kind::OutputGain, "0.000000", 10.0f},
    FieldCase{"ZeroInputGainOnZb301", Board::ZB301, Kind::InputGain, "0.000000", 0.0f},
    FieldCase{"ErasedGain", Board::ZB302K, Kind::InputGain, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10.0f},
    FieldCase{"NothingRead", Board::ZB301, Kind::OutputGain, "", 10.0f},
    // An offset field starts with "+" or "-" and is in volts.
    FieldCase{"NegativeOffset", Board::ZB302, Kind::InputOffset, "-10.0000", -10.0f},
    FieldCase{"PositiveOffset", Board::ZB301, Kind::OutputOffset, "+0.01250", 0.0125f},
    FieldCase{"OffsetOf10IsReturnedAsRead", Board::ZB302K, Kind::OutputOffset, "+10.0000", 10.0f},
    FieldCase{"OffsetWithoutSign", Board::ZB302K, Kind::InputOffset, "0.000000", 10.0f},
    FieldCase{"OffsetSignWithoutNumber", Board::ZB302, Kind::InputOffset, "+abcdefg", 10.0f},
    FieldCase{"OffsetTwoSigns", Board::ZB302, Kind::InputOffset, "+-1.0000", 10.0f},
    FieldCase{"OffsetNotANumber", Board::ZB301, Kind::InputOffset, "+nan    ", 10.0f},
    FieldCase{"OffsetMinusInfinity", Board::ZB301, Kind::InputOffset, "-inf    ", 10.0f},
    FieldCase{"ShortFieldEndsAtItsNul", Board::ZB302K, Kind::InputOffset, std::string("-1.5\0" "999", 8), -1.5f}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

TEST(CalibrationRecords, ReadersAskForTheRecordsAddresses) {
  recorder().reset();
  const BoardLibrary& zb302k = BoardLibrary::of(Board::ZB302K);
  zb302k.inputGain(11);
  zb302k.inputOffset(8);
  zb302k.outputGain(1);
  zb302k.outputOffset(0);
  const BoardLibrary& zb302 = BoardLibrary::of(Board::ZB302);
  zb302.inputOffset(0);
  zb302.outputGain(1);
  const BoardLibrary& zb301 = BoardLibrary::of(Board::ZB301);
  zb301.inputGain(1);
  zb301.outputOffset(0);
  EXPECT_EQ(
      recorder().callTexts(),
      (std::vector<std::string>{eepromRead(176), eepromRead(136), eepromRead(208), eepromRead(200),
                                eepromRead(8), eepromRead(48), eepromRead(16), eepromRead(40)}));
  // Records the board does not have read as a missing field, without a read.
  recorder().clearCalls();
  EXPECT_EQ(zb302k.inputGain(12), 10.0f);
  EXPECT_EQ(zb302k.outputOffset(2), 10.0f);
  EXPECT_EQ(zb302.outputGain(-1), 10.0f);
  EXPECT_EQ(zb301.inputOffset(2), 10.0f);
  EXPECT_TRUE(recorder().callTexts().empty());
}

// ReadAi stores what AnalogIn gives; ZB301's answers 1 even without a board
// (every register reading 0xFF: count 4095, clamped to 5 V), 0 for no pointer.
TEST(ReadAi, StoresTheReadingThroughThePointer) {
  recorder().reset();
  recorder().setDefault("_qor_inp", byte(0xFF));
  const BoardLibrary& zb301 = BoardLibrary::of(Board::ZB301);
  zb301.init();
  const auto readAi301 = zb301.plain<int(int, int, float*)>("ZB301_ReadAi");
  float volts = 0.0f;
  EXPECT_EQ(readAi301(3, 0, &volts), 1);
  EXPECT_EQ(volts, 5.0f);
  EXPECT_EQ(readAi301(3, 0, nullptr), 0);
  EXPECT_EQ(readAi301(9, 0, &volts), 1);
  EXPECT_TRUE(std::isnan(volts)) << "channel 9 has no reading";

  const BoardLibrary& zb302 = BoardLibrary::of(Board::ZB302);
  zb302.init();
  const auto readAi302 = zb302.plain<void(int, float*)>("ZB302_ReadAi");
  readAi302(1, &volts);
  EXPECT_EQ(volts, 10.0f) << "count 4095 on the default calibration, clamped";
  readAi302(1, nullptr);
}

// ---- EEPROM tests ----

TEST(EepromTest, Zb302ReadsEveryByteOnce) {
  recorder().reset();
  BoardLibrary::of(Board::ZB302).testEeprom();
  const auto calls = recorder().callTexts();
  ASSERT_EQ(calls.size(), 1u + 8 * 256);
  EXPECT_EQ(calls[0], "os_Sleep(10)");
  EXPECT_EQ(calls[1], "ZEE_RandomRead(0, 0)");
  EXPECT_EQ(calls[2], "ZEE_RandomRead(0, 1)");
  EXPECT_EQ(calls.back(), "ZEE_RandomRead(7, 255)");
}

TEST(EepromTest, Zb301WritesThePatternThenReadsItBackTwice) {
  recorder().reset();
  recorder().setDefault("ZEE_RandomRead", byte(0x42));
  BoardLibrary::of(Board::ZB301).testEeprom();
  const auto calls = recorder().callTexts();
  const std::string pattern = "[66 66 66 66 66 66 66 66 66 66 66 66 66 66 66 66]";
  std::vector<std::string> expected{"ZEE_WriteEnable()"};
  for (int block = 0; block < 8; ++block) {
    for (int address = 0; address <= 255; address += 15) {
      expected.push_back("ZEE_MultiWrite(" + std::to_string(block) + ", " +
                         std::to_string(address) + ", 16, " + pattern + ")");
    }
  }
  expected.push_back("ZEE_WriteProtect()");
  expected.push_back("os_Sleep(10)");
  ASSERT_EQ(calls.size(), expected.size() + 2 * 8 * 256) << "every byte read twice";
  EXPECT_EQ(
      std::vector<std::string>(calls.begin(), calls.begin() + static_cast<long>(expected.size())),
      expected);

  // One byte that does not hold the pattern: no second pass.
  recorder().reset();
  recorder().script("ZEE_RandomRead", byte(0x00));
  recorder().setDefault("ZEE_RandomRead", byte(0x42));
  BoardLibrary::of(Board::ZB301).testEeprom();
  EXPECT_EQ(recorder().callTexts({"ZEE_RandomRead"}).size(), 8u * 256);
}

}  // namespace
}  // namespace varn::test
