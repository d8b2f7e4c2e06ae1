// What the host prints for a cycle: JSON lines, CSV and the status texts.
#include <gtest/gtest.h>
#include <host_driver.h>
#include <qor_errors.h>
#include <udrv_status.h>

#include <algorithm>
#include <sstream>

#include "host_json.h"
#include "varn/host/report.h"

namespace varn::host {
namespace {

using test::Json;
using test::JsonReader;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A cycle with one good group, one failed group and one write.
struct SampleCycle {
  GroupConfig good{"AI", "", {{"ai0", "02:-1:2:0:0", 1}, {"ai0 +1", "", 1}}, 1};
  GroupConfig bad{"DI", "", {{"in0", "09:-1:8:0:0", 2}}, 2};
  WriteConfig write{"text",           "SendCmd", "$01M", "", Value::ofText("a,\"b\"\n"),
                    WriteWhen::Start, 3,         3};
  CycleReport report;

  SampleCycle() {
    report.cycle = 4;
    GroupResult goodResult;
    goodResult.start = {1, 0};
    goodResult.finish = CallResult{1, 0};
    goodResult.values = {Value::ofReal(1.25), Value::ofReal(0.1f)};
    GroupResult badResult;
    badResult.start = {0, QOR_ERR_TIMEOUT};
    badResult.values.resize(1);
    report.groups = {{&good, goodResult}, {&bad, badResult}};
    report.writes = {{&write, {1, 0}}};
  }
};

TEST(HostReport, JsonLinesCarryValuesAndFailures) {
  SampleCycle sample;
  std::ostringstream out;
  const auto reporter = makeReporter(OutputFormat::Json, out);
  RunInfo info;
  info.build = Build::Ce;
  info.version = "v2.16";
  info.portName = "COM3";
  reporter->opened(info);
  reporter->cycle(sample.report);

  const auto text = lines(out.str());
  ASSERT_EQ(text.size(), 5u) << out.str();
  std::vector<Json> events;
  for (const auto& line : text) events.push_back(JsonReader::parse(line));

  EXPECT_EQ(events[0]["event"].text(), "open");
  EXPECT_EQ(events[0]["build"].text(), "ce");
  EXPECT_EQ(events[0]["port"].text(), "COM3");

  EXPECT_EQ(events[1]["event"].text(), "write");
  EXPECT_EQ(events[1]["value"].text(), "a,\"b\"\n");
  EXPECT_EQ(events[1]["status"].number(), 0);
  EXPECT_FALSE(events[1].has("error"));

  EXPECT_EQ(events[2]["event"].text(), "read");
  EXPECT_EQ(events[2]["cycle"].number(), 4);
  EXPECT_EQ(events[2]["name"].text(), "ai0");
  EXPECT_EQ(events[2]["type"].text(), "real");
  EXPECT_EQ(events[2]["value"].number(), 1.25);
  // A real from single precision reads back as the same double.
  EXPECT_EQ(events[3]["value"].number(), static_cast<double>(0.1f));

  EXPECT_EQ(events[4]["header"].text(), "DI");
  EXPECT_TRUE(events[4]["value"].isNull());
  EXPECT_TRUE(events[4]["type"].isNull());
  EXPECT_EQ(events[4]["status"].number(), QOR_ERR_TIMEOUT);
  EXPECT_EQ(events[4]["error"].text(), qor_ErrorText(QOR_ERR_TIMEOUT));
}

TEST(HostReport, CsvRowsQuoteWhatNeedsIt) {
  SampleCycle sample;
  std::ostringstream out;
  const auto reporter = makeReporter(OutputFormat::Csv, out);
  reporter->opened({});
  reporter->cycle(sample.report);
  const auto text = lines(out.str());
  ASSERT_EQ(text.size(), 6u) << out.str();  // the written text holds a line break
  EXPECT_EQ(text[0], "cycle,event,header,name,address,type,value,status,error");
  EXPECT_EQ(text[1], "4,write,SendCmd,text,$01M,text,\"a,\"\"b\"\"");
  EXPECT_EQ(text[2], "\",0,");
  EXPECT_EQ(text[3], "4,read,AI,ai0,02:-1:2:0:0,real,1.25,0,");
  EXPECT_EQ(text[5], "4,read,DI,in0,09:-1:8:0:0,,,81921,no reply within the port's time-out");
}

TEST(HostReport, TableShowsStatusCodeAndMessage) {
  SampleCycle sample;
  std::ostringstream out;
  const auto reporter = makeReporter(OutputFormat::Table, out);
  reporter->opened({});
  reporter->cycle(sample.report);
  const std::string first = out.str();
  EXPECT_NE(first.find("0x14001 no reply within the port's time-out"), std::string::npos) << first;
  EXPECT_NE(first.find("1.25"), std::string::npos);
  EXPECT_NE(first.find("a,\"b\"\\x0A"), std::string::npos) << "control characters escaped";
  // The next cycle moves back over the lines of the first.
  reporter->cycle(sample.report);
  const size_t firstLines = static_cast<size_t>(std::count(first.begin(), first.end(), '\n'));
  EXPECT_EQ(out.str().substr(first.size()).rfind("\x1b[" + std::to_string(firstLines) + "F", 0),
            0u);
}

TEST(HostReport, StatusTexts) {
  // The driver's own codes read as the driver documents them, the rest as the SDK's.
  EXPECT_EQ(statusText(UDRV_STATUS_NO_DELIVERY_RULE), UDrvStatusText(UDRV_STATUS_NO_DELIVERY_RULE));
  EXPECT_EQ(statusText(UDRV_STATUS_ADDRESS_TOO_LONG), UDrvStatusText(UDRV_STATUS_ADDRESS_TOO_LONG));
  EXPECT_EQ(statusCode(UDRV_STATUS_ADDRESS_TOO_LONG), "0x15004");
  EXPECT_EQ(statusText(QOR_ERR_CHECKSUM), qor_ErrorText(QOR_ERR_CHECKSUM));
  // A module library's code in 16 bits reads as the SDK code it comes from.
  EXPECT_EQ(statusText(QOR_ERR_WRONG_MODULE & 0xFFFF),
            std::string(qor_ErrorText(QOR_ERR_WRONG_MODULE)) + " (module library)");
  EXPECT_EQ(statusText(12), qor_ErrorText(12)) << "small codes are the HART library's";
  EXPECT_EQ(statusCode(33), "33");
  EXPECT_EQ(statusCode(QOR_ERR_CHECKSUM), "0x14002");
}

TEST(HostReport, Escapes) {
  EXPECT_EQ(jsonString("a\"b\\c\r\x01"), "\"a\\\"b\\\\c\\u000D\\u0001\"");
  EXPECT_EQ(csvField("plain"), "plain");
  EXPECT_EQ(csvField("x,y"), "\"x,y\"");
}

}  // namespace
}  // namespace varn::host
