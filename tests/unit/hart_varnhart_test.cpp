// Tests of varnhart only: the checksum flag of the flat exports (the value
// reads with their fixed lengths) and slot records, which select nothing.
#include <string>
#include <vector>

#include <cstdio>
#include <string>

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

// The line checksum digits a module appends with the checksum on.
std::string withLineChecksum(const std::string& body) {
  unsigned sum = 0;
  for (const char c : body) sum += static_cast<unsigned char>(c);
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", sum & 0xFFu);
  return body + digits;
}

TEST_F(Analog, ValueReadsVerifyAndCutTheChecksum) {
  int16_t value = 0;
  reply(withLineChecksum(">8000"));
  EXPECT_EQ(hart_ReadChhVal(kPort, 1, 2, &value, 1, kTimeout), HART_UNDER_RANGE);
  EXPECT_EQ(value, -32768);
  // Digits that do not match the text are no checksum: nothing is read.
  reply(">8000");
  EXPECT_EQ(hart_ReadChhVal(kPort, 1, 2, &value, 1, kTimeout), HART_ERR_REPLY_CHECKSUM);
  EXPECT_EQ(value, -32768);

  float reals[HART_CHANNELS] = {};
  reply(withLineChecksum(">" + kEightValues.substr(0, 49) + "+08.123"));
  EXPECT_EQ(hart_ReadAllfVal(kPort, 1, reals, 1, kTimeout), kTest.valueReadSuccess);
  EXPECT_FLOAT_EQ(reals[7], 8.123f);
  reply(withLineChecksum("!" + kEightValues));
  EXPECT_EQ(hart_ReadAllChHLfVal(kPort, 1, 1, reals, 1, kTimeout), kTest.valueReadSuccess);
  EXPECT_EQ(transportCalls().back(), sendCall("@01RH", kTimeout, 1));

  int16_t values[HART_CHANNELS] = {};
  reply(withLineChecksum(">" + kEightHexValues));
  EXPECT_EQ(hart_ReadAllhVal(kPort, 1, values, 1, kTimeout), HART_OK);
  EXPECT_EQ(values[7], 0x7FFF);
}

}  // namespace
}  // namespace varn::hart::test
