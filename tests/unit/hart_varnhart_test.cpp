// Tests of varnhart only: the checksum flag of the flat exports (the value
// reads with their fixed lengths) and slot records, which select nothing.
#include <string>
#include <vector>

#include "hart_test_support.h"

namespace varn::hart::test {
namespace {

using Exchange = HartTest;
using Analog = HartTest;

TEST_F(Exchange, VarnhartSlotRecordSendsTheSlotFormWithoutSelectingASlot) {
  const Initk780hCP record = slotRecord(3);
  reply("!0000090000");
  char text[HART_TEXT_SIZE] = {};
  EXPECT_EQ(hart_GetModuleConfig(&record, text, kTimeout), HART_OK);
  EXPECT_EQ(transportCalls(), std::vector<std::string>{sendCall("$002", 100)});
  EXPECT_EQ(fakePlatform().calls().size(), 1u);  // nothing else of the platform
}

TEST_F(Analog, ReadChhValWithChecksum) {
  reply(">80004B");  // the fixed length plus checksum characters: cut to >8000
  int16_t value = 0;
  EXPECT_EQ(hart_ReadChhVal(kPort, 1, 2, &value, 1, kTimeout), HART_UNDER_RANGE);
  EXPECT_EQ(value, -32768);
  reply(">8000");  // the fixed length with checksum characters: cut to >80
  EXPECT_EQ(hart_ReadChhVal(kPort, 1, 2, &value, 1, kTimeout), HART_OK);
  EXPECT_EQ(value, 0x80);
}

TEST_F(Analog, EightDecimalValuesWithChecksum) {
  // The fixed length including the checksum characters: the last value loses them.
  reply(">" + kEightValues);
  float values[HART_CHANNELS] = {};
  EXPECT_EQ(hart_ReadAllfVal(kPort, 1, values, 1, kTimeout), kTest.valueReadSuccess);
  EXPECT_FLOAT_EQ(values[7], 8.0f);
  EXPECT_FLOAT_EQ(values[6], 7.0f);
  // The fixed length plus checksum characters.
  reply(">" + kEightValues.substr(0, 49) + "+08.123" + "5D");
  EXPECT_EQ(hart_ReadAllfVal(kPort, 1, values, 1, kTimeout), kTest.valueReadSuccess);
  EXPECT_FLOAT_EQ(values[7], 8.123f);
  // The latch read cuts before it checks the first character.
  reply("!" + kEightValues + "5D");
  EXPECT_EQ(hart_ReadAllChHLfVal(kPort, 1, 1, values, 1, kTimeout), kTest.valueReadSuccess);
  EXPECT_EQ(transportCalls().back(), sendCall("@01RH", kTimeout, 1));
}

TEST_F(Analog, EightHexValuesWithChecksum) {
  int16_t values[HART_CHANNELS] = {};
  reply(">" + kEightHexValues);  // cut to 31: the last group keeps "7F"
  EXPECT_EQ(hart_ReadAllhVal(kPort, 1, values, 1, kTimeout), HART_OK);
  EXPECT_EQ(values[7], 0x7F);
  reply(">" + kEightHexValues + "A9");
  EXPECT_EQ(hart_ReadAllhVal(kPort, 1, values, 1, kTimeout), HART_OK);
  EXPECT_EQ(values[7], 0x7FFF);
}

}  // namespace
}  // namespace varn::hart::test
