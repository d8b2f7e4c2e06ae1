// The records the host shares with the driver, byte by byte, for both builds;
// the host text conversions; the port name the driver will open.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "varn/host/records.h"
#include "varn/host/text.h"

namespace varn::host {
namespace {

// Reads a T from any byte offset by copying it out, so odd offsets such as 125 or 374 need no
// alignment and no pointer of another type is dereferenced; offset plus sizeof(T) must stay inside
// the record.
template <class T>
T at(const void* record, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
  return value;
}

// Bytes of the record outside the given [offset, offset + size) fields.
size_t nonZeroBytesOutside(const void* record, size_t size,
                           const std::vector<std::pair<size_t, size_t>>& fields) {
  size_t count = 0;
  // Every byte is checked against every listed span, and a nonzero byte is counted only when no
  // span covers it. A result of 0 therefore shows that padding and unused room were left zero.
  for (size_t i = 0; i < size; ++i) {
    bool inField = false;
    for (const auto& [offset, width] : fields)
      inField = inField || (i >= offset && i < offset + width);
    if (!inField && static_cast<const unsigned char*>(record)[i] != 0) ++count;
  }
  return count;
}

// Each field gets a distinct nonzero value, so a field written at the wrong offset shows up. A
// checksum of true is expected as the character '1' in both builds.
Settings sampleSettings() {
  Settings settings;
  settings.portIndex = 2;
  settings.baudRate = 19200;
  settings.dataBits = 7;
  settings.stopBitCode = 2;
  settings.parityCode = 1;
  settings.checksum = true;
  settings.portPrefix = "TTY";
  settings.timeoutMs = 1234;
  return settings;
}

TEST(HostRecords, CeSettingsAtTheirOffsets) {
  // The CE record holds dataBits in 16 bits at offset 8, so bytes 10 and 11 must stay zero. The
  // prefix is stored as 16-bit units from offset 372, one unit per letter, with a zero unit after
  // "TTY".
  const auto record = makeSettingsRecord<Build::Ce>(sampleSettings());
  ASSERT_EQ(sizeof record, 544u);
  EXPECT_EQ(at<int32_t>(&record, 0), 2);
  EXPECT_EQ(at<int32_t>(&record, 4), 19200);
  EXPECT_EQ(at<int16_t>(&record, 8), 7);
  EXPECT_EQ(at<int32_t>(&record, 12), 2);
  EXPECT_EQ(at<int32_t>(&record, 16), 1);
  EXPECT_EQ(at<char16_t>(&record, 208), u'1');
  EXPECT_EQ(at<char16_t>(&record, 372), u'T');
  EXPECT_EQ(at<char16_t>(&record, 374), u'T');
  EXPECT_EQ(at<char16_t>(&record, 376), u'Y');
  EXPECT_EQ(at<char16_t>(&record, 378), u'\0');
  EXPECT_EQ(at<int32_t>(&record, 536), 1234);
  // The prefix span of 164 bytes covers 82 units, from 372 up to 536, where the time-out starts.
  // The record's last four bytes, 540 to 543, lie outside every span and must be zero.
  EXPECT_EQ(nonZeroBytesOutside(
                &record, sizeof record,
                {{0, 4}, {4, 4}, {8, 2}, {12, 4}, {16, 4}, {208, 2}, {372, 164}, {536, 4}}),
            0u);
}

TEST(HostRecords, X86SettingsAtTheirOffsets) {
  Settings settings = sampleSettings();
  // With the prefix empty, the span list below exempts no prefix bytes, so any nonzero byte
  // outside the seven fields fails the count.
  settings.portPrefix.clear();
  const auto record = makeSettingsRecord<Build::X86>(settings);
  ASSERT_EQ(sizeof record, 296u);
  EXPECT_EQ(at<int32_t>(&record, 0), 2);
  EXPECT_EQ(at<int32_t>(&record, 4), 19200);
  EXPECT_EQ(at<int16_t>(&record, 8), 7);
  EXPECT_EQ(at<int32_t>(&record, 12), 2);
  EXPECT_EQ(at<int32_t>(&record, 16), 1);
  EXPECT_EQ(at<char>(&record, 125), '1');
  // The X86 record keeps the time-out in 16 bits at offset 288, and 1234 fits in that width.
  EXPECT_EQ(at<int16_t>(&record, 288), 1234);
  EXPECT_EQ(nonZeroBytesOutside(&record, sizeof record,
                                {{0, 4}, {4, 4}, {8, 2}, {12, 4}, {16, 4}, {125, 1}, {288, 2}}),
            0u);
}

// A checksum of false is the character '0', not a zero byte. It is a 16-bit unit in the CE record
// and a single char in the X86 record.
TEST(HostRecords, ChecksumOffIsTheCharacterZero) {
  Settings settings;
  settings.checksum = false;
  EXPECT_EQ(makeSettingsRecord<Build::Ce>(settings).checksumFlag, u'0');
  EXPECT_EQ(makeSettingsRecord<Build::X86>(settings).checksumFlag, '0');
}

TEST(HostRecords, ValuesAtOffsetEight) {
  UDrvValueCE ce{};
  fillValueRecord<Build::Ce>(Value::ofReal(12.5), ce);
  // In both builds the type code sits at offset 0 and the payload at offset 8. A real is stored as
  // a double and an integer as an int32_t.
  EXPECT_EQ(at<int32_t>(&ce, 0), UDRV_TYPE_REAL);
  EXPECT_EQ(at<double>(&ce, 8), 12.5);

  UDrvValueX86 x86{};
  fillValueRecord<Build::X86>(Value::ofInteger(-7), x86);
  EXPECT_EQ(at<int32_t>(&x86, 0), UDRV_TYPE_INTEGER);
  EXPECT_EQ(at<int32_t>(&x86, 8), -7);

  // The two bytes C3 A9 make a single 16-bit unit, so the six UTF-8 bytes fill five units from
  // offset 8, and a zero unit follows at offset 18.
  fillValueRecord<Build::Ce>(Value::ofText("$01M\xC3\xA9"), ce);  // "$01Mé"
  EXPECT_EQ(at<int32_t>(&ce, 0), UDRV_TYPE_TEXT);
  const std::u16string expected = u"$01M\u00E9";
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(at<char16_t>(&ce, 8 + 2 * i), expected[i]);
  EXPECT_EQ(at<char16_t>(&ce, 8 + 2 * expected.size()), u'\0');
  // Reading converts the units back to UTF-8, which gives a Value equal to the one written.
  EXPECT_EQ(readValueRecord<Build::Ce>(ce), Value::ofText("$01M\xC3\xA9"));
}

TEST(HostRecords, TextsFillTheRoomAndNoMore) {
  UDrvValueCE ce{};
  // One unit of room is kept for the terminator. CE text takes at most 83 of its 84 units and X86
  // text 87 of its 88 bytes; one more character throws std::length_error.
  EXPECT_NO_THROW(fillValueRecord<Build::Ce>(Value::ofText(std::string(83, 'a')), ce));
  EXPECT_THROW(fillValueRecord<Build::Ce>(Value::ofText(std::string(84, 'a')), ce),
               std::length_error);
  UDrvValueX86 x86{};
  EXPECT_NO_THROW(fillValueRecord<Build::X86>(Value::ofText(std::string(87, 'a')), x86));
  EXPECT_THROW(fillValueRecord<Build::X86>(Value::ofText(std::string(88, 'a')), x86),
               std::length_error);
}

TEST(HostRecords, UnterminatedTextIsReadUpToTheRecordsEnd) {
  // A driver that filled the whole text room without a terminator.
  std::vector<UDrvValueX86> records(2);
  // The two records lie next to each other, so a read that ran past the first would pick up the
  // 'y' bytes of the second. The 'x' fill also covers the type field, which is why the type is set
  // afterwards.
  std::memset(&records[0], 'x', sizeof records[0]);
  records[0].type = UDRV_TYPE_TEXT;
  std::memset(&records[1], 'y', sizeof records[1]);
  // Getting exactly 88 'x' shows that the read stops at the end of the X86 text room when it finds
  // no terminator.
  EXPECT_EQ(readValueRecord<Build::X86>(records[0]).text, std::string(88, 'x'));

  std::vector<UDrvValueCE> ceRecords(2);
  // Only the CE text room is filled, with 84 units of 'z', and each of those units converts to one
  // UTF-8 byte.
  for (auto& c : ceRecords[0].value.text) c = u'z';
  ceRecords[0].type = UDRV_TYPE_TEXT;
  EXPECT_EQ(readValueRecord<Build::Ce>(ceRecords[0]).text, std::string(84, 'z'));
}

TEST(HostRecords, RecordLeftAloneHasNoValue) {
  // A zero-initialized record reads back as a Value whose present() is false.
  const UDrvValueX86 untouched{};
  EXPECT_FALSE(readValueRecord<Build::X86>(untouched).present());
}

struct Utf8Case {
  const char* what;
  std::string utf8;
  std::u16string utf16;
};

TEST(HostText, Utf8ToUtf16) {
  // Malformed input becomes U+FFFD replacements, one per bad byte as these cases show. The cut
  // three-byte sequence gives two, the overlong pair gives two and the encoded surrogate gives
  // three.
  const std::vector<Utf8Case> cases{
      {"ASCII", "$01DI", u"$01DI"},
      {"two bytes", "\xC3\xA9", u"\u00E9"},
      {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
      {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"stray continuation", "a\x80z", u"a\uFFFDz"},
      {"cut sequence", "a\xE2\x82", u"a\uFFFD\uFFFD"},
      {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
  };
  // The case's name is streamed after the check so that a failure says which case broke.
  for (const auto& c : cases) EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16) << c.what;
}

TEST(HostText, Utf16ToUtf8) {
  // A surrogate without its partner becomes the three UTF-8 bytes of U+FFFD, while a proper pair
  // becomes one four-byte sequence.
  const std::vector<Utf8Case> cases{
      {"ASCII", "!01000000A5", u"!01000000A5"},
      {"two bytes", "\xC3\xA9", u"\u00E9"},
      {"surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"lone high surrogate", "a\xEF\xBF\xBD", std::u16string{u'a', char16_t(0xD800)}},
      {"lone low surrogate", "\xEF\xBF\xBDz", std::u16string{char16_t(0xDC00), u'z'}},
  };
  for (const auto& c : cases) EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8) << c.what;
}

struct PortCase {
  Build build;
  int32_t portIndex;
  const char* prefix;
  const char* name;
};

TEST(HostPorts, RemotePortNameFollowsTheDriversRule) {
  // The name is the upper-cased prefix, or COM when the prefix is empty, followed by portIndex
  // plus one. For example, X86 index 1 gives COM2 and CE index 2 with "tty" gives TTY3. X86 index
  // 0 and CE index -1 give an empty name, but a prefix skips that check, so -1 gives USB0.
  const std::vector<PortCase> cases{
      {Build::X86, 2, "", "COM3"},    {Build::X86, 1, "", "COM2"},
      {Build::X86, 0, "", ""},  // COM1 is the x86 slot-bus port
      {Build::Ce, 2, "", "COM3"},     {Build::Ce, 0, "", "COM1"},
      {Build::Ce, -1, "", ""},        {Build::Ce, 2, "tty", "TTY3"},
      {Build::Ce, -1, "USB", "USB0"},  // the prefix path does not test the number
  };
  for (const auto& c : cases) {
    Settings settings;
    settings.portIndex = c.portIndex;
    settings.portPrefix = c.prefix;
    EXPECT_EQ(remotePortName(c.build, settings), c.name)
        << buildName(c.build) << " " << c.portIndex << " " << c.prefix;
  }
}

}  // namespace
}  // namespace varn::host
