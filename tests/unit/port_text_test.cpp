/*
 * Checks parsePortText, which turns a "name,baud,parity,dataBits,stopBits" text into PortSettings,
 * and deviceForPortName, which maps a port name to a device path. On failure, parsePortText
 * returns an error code and leaves the settings exactly as they were. A baud value out of range
 * gives QOR_ERR_BAUD_RATE, any other fault gives QOR_ERR_PORT_TEXT, and a text with both faults
 * reports the malformed text. COM numbers map to /dev/ttyS devices, and a VARN_PORT_<NAME>
 * environment variable overrides that mapping, so the device tests set and unset variables in the
 * process environment themselves.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "port_text.h"
#include "qor_errors.h"

namespace varn::serial {
namespace {

// One accepted text and the settings it must produce; name is the port name as parsing stores it.
struct GoodText {
  const char* text;
  const char* name;
  int baud;
  Parity parity;
  int dataBits;
  int stopBits;
};

TEST(PortText, ParsesEveryParityLetterAndTheEmptyOne) {
  // An empty parity field means None, and lower case is accepted in both the name and the parity
  // letter: "com4,9600,e,..." gives "COM4" and Even.
  const GoodText cases[] = {
      {"COM3,9600,N,8,1", "COM3", 9600, Parity::None, 8, 1},
      {"TTY3,19200,E,7,2", "TTY3", 19200, Parity::Even, 7, 2},
      {"COM1,115200,O,8,1", "COM1", 115200, Parity::Odd, 8, 1},
      {"COM2,4800,M,7,1", "COM2", 4800, Parity::Mark, 7, 1},
      {"COM2,4800,S,5,2", "COM2", 4800, Parity::Space, 5, 2},
      {"COM3,9600,,8,1", "COM3", 9600, Parity::None, 8, 1},
      {"com4,9600,e,6,1", "COM4", 9600, Parity::Even, 6, 1},
  };
  for (const auto& c : cases) {
    PortSettings settings;
    ASSERT_EQ(parsePortText(c.text, settings), QOR_OK) << c.text;
    EXPECT_EQ(settings.name, c.name) << c.text;
    EXPECT_EQ(settings.baud, c.baud) << c.text;
    EXPECT_EQ(settings.parity, c.parity) << c.text;
    EXPECT_EQ(settings.dataBits, c.dataBits) << c.text;
    EXPECT_EQ(settings.stopBits, c.stopBits) << c.text;
  }
}

TEST(PortText, RejectsMalformedTexts) {
  // Covers wrong field counts, names that start with a digit or hold path characters, empty or
  // non-decimal baud fields, unknown or doubled parity letters, data bits outside 5..8, stop bits
  // other than 1 or 2, and an overlong name.
  const char* bad[] = {
      "",
      "COM3",
      "COM3,9600,N,8",
      "COM3,9600,N,8,1,1",
      ",9600,N,8,1",
      "3COM,9600,N,8,1",
      "COM/3,9600,N,8,1",
      "../etc,9600,N,8,1",
      "COM3,,N,8,1",
      "COM3,abc,N,8,1",
      "COM3,9600x,N,8,1",
      "COM3,9600,X,8,1",
      "COM3,9600,NN,8,1",
      "COM3,9600,N,9,1",
      "COM3,9600,N,4,1",
      "COM3,9600,N,8,3",
      "COM3,9600,N,8,0",
      "COM3,+9600,N,8,1",
      "COM3,--9600,N,8,1",
      "COM3,9600.0,N,8,1",
      "COM3,0x2580,N,8,1",
      "AVERYLONGPORTNAME1,9600,N,8,1",
  };
  for (const char* text : bad) {
    PortSettings settings;
    // The sentinel shows that a failed parse writes nothing, not even the name.
    settings.name = "unchanged";
    EXPECT_EQ(parsePortText(text, settings), QOR_ERR_PORT_TEXT) << text;
    EXPECT_EQ(settings.name, "unchanged") << text;
  }
}

// The baud field: any whole number from 1 to 4,000,000 parses (the device
// decides which it runs at); a number outside that is a bad rate, not a
// malformed text, even when the rest of the text is fine.
struct BaudRow {
  const char* name;
  const char* text;
  int code;
  int baud;  // when accepted
};

class PortTextBaud : public ::testing::TestWithParam<BaudRow> {};

TEST_P(PortTextBaud, ParsesOrRefusesWithTheBaudRateCode) {
  const BaudRow& row = GetParam();
  PortSettings settings;
  // With -1 preset, the check below can tell a stored rate from an untouched one.
  settings.baud = -1;
  EXPECT_EQ(parsePortText(row.text, settings), row.code);
  // The baud rate is written only on QOR_OK; every refused row, whatever its code, leaves -1 in
  // place.
  EXPECT_EQ(settings.baud, row.code == QOR_OK ? row.baud : -1) << "untouched on failure";
}

// The last row has both a zero rate and 9 data bits and must report QOR_ERR_PORT_TEXT, so a
// malformed text outranks a bad rate. Each row's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Rates, PortTextBaud,
    ::testing::Values(BaudRow{"Lowest", "COM3,1,N,8,1", QOR_OK, 1},
                      BaudRow{"LowestStandard", "COM3,50,N,8,1", QOR_OK, 50},
                      BaudRow{"NonStandard", "COM3,250000,N,8,1", QOR_OK, 250000},
                      BaudRow{"Highest", "COM3,4000000,N,8,1", QOR_OK, 4000000},
                      BaudRow{"Zero", "COM3,0,N,8,1", QOR_ERR_BAUD_RATE, 0},
                      BaudRow{"Negative", "COM3,-9600,N,8,1", QOR_ERR_BAUD_RATE, 0},
                      BaudRow{"AboveHighest", "COM3,4000001,N,8,1", QOR_ERR_BAUD_RATE, 0},
                      BaudRow{"PastWhatAnIntHolds", "COM3,99999999999999,N,8,1", QOR_ERR_BAUD_RATE,
                              0},
                      BaudRow{"PastWhatAnyIntegerHolds", "COM3,999999999999999999999999,N,8,1",
                              QOR_ERR_BAUD_RATE, 0},
                      BaudRow{"BadRateInAMalformedText", "COM3,0,N,9,1", QOR_ERR_PORT_TEXT, 0}),
    [](const ::testing::TestParamInfo<BaudRow>& row) { return std::string(row.param.name); });

TEST(PortDevice, ComNumbersMapToSerialDevicesUnlessTheEnvironmentSaysOtherwise) {
  // Cleared first so that a variable inherited from the environment cannot redirect COM3.
  unsetenv("VARN_PORT_COM3");
  std::string device;
  ASSERT_EQ(deviceForPortName("COM3", device), QOR_OK);
  // The device number is the COM number minus one: COM3 gives ttyS2, and COM1 gives ttyS0.
  EXPECT_EQ(device, "/dev/ttyS2");
  ASSERT_EQ(deviceForPortName("COM1", device), QOR_OK);
  EXPECT_EQ(device, "/dev/ttyS0");

  setenv("VARN_PORT_COM3", "/dev/ttyUSB0", 1);
  // "com3" still finds VARN_PORT_COM3, so the variable is looked up by the upper-case name.
  ASSERT_EQ(deviceForPortName("com3", device), QOR_OK);
  EXPECT_EQ(device, "/dev/ttyUSB0");
  unsetenv("VARN_PORT_COM3");

  // TTY3 has no default device and resolves only through its variable; UnknownNamesFail shows it
  // failing once the variable is gone.
  setenv("VARN_PORT_TTY3", "/dev/pts/7", 1);
  ASSERT_EQ(deviceForPortName("TTY3", device), QOR_OK);
  EXPECT_EQ(device, "/dev/pts/7");
  unsetenv("VARN_PORT_TTY3");
}

TEST(PortDevice, UnknownNamesFail) {
  unsetenv("VARN_PORT_COM0");
  unsetenv("VARN_PORT_TTY3");
  for (const char* name : {"COM0", "TTY3", "COM", "COMX", "COM-1", "", "COM9999"}) {
    // The sentinel shows that a failed lookup leaves the output string unchanged.
    std::string device = "unchanged";
    EXPECT_EQ(deviceForPortName(name, device), QOR_ERR_UNKNOWN_PORT) << name;
    EXPECT_EQ(device, "unchanged") << name;
  }
}

}  // namespace
}  // namespace varn::serial
