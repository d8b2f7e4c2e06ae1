// What the host prints for a cycle: JSON lines, CSV, the status texts, and the
// live table fitted to its terminal.
#include <gtest/gtest.h>
#include <host_driver.h>
#include <qor_errors.h>
#include <udrv_status.h>

#include <algorithm>
#include <csignal>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "varn/host/report.h"
#include "varn/host/session.h"
#include "varn/host/table_layout.h"

namespace varn::host {
namespace {

using Json = nlohmann::json;

// Splits on '\n' with getline, so a final newline adds no empty entry and empty text gives no
// entries. A newline inside a quoted CSV field splits that row into two entries, and the line
// counts below rely on that.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A cycle with one good group, one failed group and one write.
struct SampleCycle {
  // The written text holds a comma, quotes and a newline, so one value exercises CSV quoting, JSON
  // escaping and the table's escaping of control characters. Two AI tags have empty addresses.
  GroupConfig good{"AI", "", {{"ai0", "02:-1:2:0:0", 1}, {"ai0 +1", "", 1}, {"whole", "", 1}}, 1};
  GroupConfig bad{"DI", "", {{"in0", "09:-1:8:0:0", 2}}, 2};
  WriteConfig write{"text",           "SendCmd", "$01M", "", Value::ofText("a,\"b\"\n"),
                    WriteWhen::Start, 3,         3};
  CycleReport report;

  // The report points at this object's own members (&good, &bad, &write). A copied or moved
  // SampleCycle would keep pointers into the old object, so each test uses it only where it was
  // built.
  SampleCycle() {
    report.cycle = 4;
    GroupResult goodResult;
    goodResult.start = {1, 0};
    goodResult.finish = CallResult{1, 0};
    goodResult.values = {Value::ofReal(1.25), Value::ofReal(0.1f), Value::ofReal(2.0)};
    GroupResult badResult;
    // The group fails at its start with a time-out and has no finish result. It gets one default
    // Value so its single tag still has a slot, and that slot is reported with a null type and
    // value.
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
  info.portDevice = "/dev/ttyUSB0";
  reporter->opened(info);
  reporter->cycle(sample.report);

  const auto text = lines(out.str());
  // The six lines are open, the write, the three AI reads and the DI read, with the write printed
  // before the cycle's reads.
  ASSERT_EQ(text.size(), 6u) << out.str();
  std::vector<Json> events;
  for (const auto& line : text) events.push_back(Json::parse(line));

  EXPECT_EQ(events[0]["event"], "open");
  EXPECT_EQ(events[0]["build"], "ce");
  EXPECT_EQ(events[0]["port"], "COM3");
  EXPECT_EQ(events[0]["device"], "/dev/ttyUSB0");

  EXPECT_EQ(events[1]["event"], "write");
  EXPECT_EQ(events[1]["type"], "text");
  EXPECT_EQ(events[1]["value"], "a,\"b\"\n");
  // Success is the status string "0", and an event with no failure carries no error key at all.
  EXPECT_EQ(events[1]["status"], "0");
  EXPECT_FALSE(events[1].contains("error"));

  EXPECT_EQ(events[2]["event"], "read");
  EXPECT_EQ(events[2]["cycle"], 4);
  EXPECT_EQ(events[2]["name"], "ai0");
  EXPECT_EQ(events[2]["type"], "real");
  EXPECT_EQ(events[2]["value"].get<double>(), 1.25);
  // A real from single precision reads back as the same double.
  EXPECT_EQ(events[3]["value"].get<double>(), static_cast<double>(0.1f));

  EXPECT_EQ(events[5]["header"], "DI");
  EXPECT_TRUE(events[5]["value"].is_null());
  EXPECT_TRUE(events[5]["type"].is_null());
  // The time-out code prints as the hex text 0x14001, and its error text is whatever qor_ErrorText
  // gives for QOR_ERR_TIMEOUT.
  EXPECT_EQ(events[5]["status"], "0x14001");
  EXPECT_EQ(events[5]["error"], qor_ErrorText(QOR_ERR_TIMEOUT));
}

TEST(HostReport, NoPortAndNoDeviceAreNull) {
  std::ostringstream out;
  // A default RunInfo yields JSON nulls for port and device, not empty strings.
  makeReporter(OutputFormat::Json, out)->opened(RunInfo{});
  const Json open = Json::parse(out.str());
  EXPECT_TRUE(open["port"].is_null());
  EXPECT_TRUE(open["device"].is_null());
}

TEST(HostReport, TextNotUtf8IsReplacedNotFatal) {
  GroupConfig group{"SendCmd", "", {{"raw", "$01M", 1}}, 1};
  CycleReport report;
  report.cycle = 1;
  GroupResult result;
  result.start = {1, 0};
  result.finish = CallResult{1, 0};
  // The bytes FF and FE are not valid UTF-8; each becomes U+FFFD, so the event still parses as
  // JSON.
  result.values = {Value::ofText("K\xff\xfe")};
  report.groups = {{&group, result}};
  std::ostringstream out;
  makeReporter(OutputFormat::Json, out)->cycle(report);
  EXPECT_EQ(Json::parse(out.str())["value"], "K\uFFFD\uFFFD");
}

// Every format prints a status and a real the same way.
TEST(HostReport, FormatsAgreeOnStatusesAndReals) {
  SampleCycle sample;
  std::ostringstream json, csv, table;
  makeReporter(OutputFormat::Json, json)->cycle(sample.report);
  makeReporter(OutputFormat::Csv, csv)->cycle(sample.report);
  makeReporter(OutputFormat::Table, table)->cycle(sample.report);
  const auto jsonLines = lines(json.str());
  const auto csvLines = lines(csv.str());
  // JSON escapes the newline in the written text, while CSV keeps it inside a quoted field, which
  // adds one line.
  ASSERT_EQ(csvLines.size(), jsonLines.size() + 1) << "the written text holds a line break";

  // The real 0.1f, the whole real 2.0 and the time-out, as each format shows them.
  for (const std::string text : {"0.10000000149011612", "2.0", "0x14001"}) {
    EXPECT_NE(json.str().find(text), std::string::npos) << text << " in " << json.str();
    EXPECT_NE(csv.str().find(text), std::string::npos) << text << " in " << csv.str();
    EXPECT_NE(table.str().find(text), std::string::npos) << text << " in " << table.str();
  }
}

// A driver whose every group delivers one value per tag, as given.
class DeliveringDriver final : public Driver {
 public:
  // A stub driver whose open and every call succeed. readGroup gives each address the same value,
  // with a start and finish of {1, 0}, so a Session run yields a report with known contents.
  DeliveringDriver(Build build, Value value) : build_(build), value_(std::move(value)) {}
  Build build() const override { return build_; }
  const std::string& path() const override { return path_; }
  OpenResult open(const Settings&) override { return {}; }
  int32_t close() override { return 1; }
  int32_t getType(std::string_view) override { return UDRV_TYPE_INTEGER; }
  std::string validHeader(std::string_view header) override { return std::string(header); }
  int32_t validAddress(std::string_view, std::string_view) override { return 0; }
  GroupResult readGroup(std::string_view, std::string_view,
                        const std::vector<std::string>& addresses) override {
    GroupResult result;
    result.start = {1, 0};
    result.finish = CallResult{1, 0};
    result.values.assign(addresses.size(), value_);
    return result;
  }
  CallResult writeItem(std::string_view, std::string_view, std::string_view,
                       const Value&) override {
    return {1, 0};
  }

 private:
  Build build_;
  Value value_;
  std::string path_ = "delivering";
};

struct ShownReal {
  const char* name;
  Build build;
  const char* header;
  double delivered;  // the double in the value record
  const char* text;  // as every format shows it
  bool single;       // shown as a float: the JSON number reads back as the delivered float
};

// gtest calls this to print a parameter, so only the row's name is printed.
void PrintTo(const ShownReal& row, std::ostream* out) {
  *out << row.name;
}

class RealsAsMeasured : public ::testing::TestWithParam<ShownReal> {};

// A real of a single-precision store is shown as the float it was, in the
// table, CSV and JSON, also once the parent of several lines has read the
// worker's event back; any other real exactly as the double it is.
TEST_P(RealsAsMeasured, EveryFormatShowsTheSameText) {
  // The report comes from a real Session cycle over one single-tag group, rather than being built
  // by hand, so the reporters see whatever the session derives from the header and build.
  const ShownReal& row = GetParam();
  HostFile file;
  file.build = row.build;
  file.groups.push_back(GroupConfig{row.header, "", {{"tag", "01:-1:4:0:0", 1}}, 1});
  DeliveringDriver driver(row.build, Value::ofReal(row.delivered));
  Session session(driver, file);
  const CycleReport report = session.runCycle();

  std::ostringstream json, csv, table;
  makeReporter(OutputFormat::Json, json)->cycle(report);
  makeReporter(OutputFormat::Csv, csv)->cycle(report);
  makeReporter(OutputFormat::Table, table)->cycle(report);
  const std::string text = row.text;
  EXPECT_EQ(lines(csv.str()).at(0),
            "1,read," + std::string(row.header) + ",tag,01:-1:4:0:0,real," + text + ",0,");
  // The table cell is matched with two spaces on each side, and the JSON number with a following
  // comma, so that only a whole value matches.
  EXPECT_NE(table.str().find("  " + text + "  "), std::string::npos) << table.str();
  EXPECT_NE(json.str().find("\"value\":" + text + ","), std::string::npos) << json.str();

  // For single-precision rows the shortest float text parses to a different double; for example
  // "0.1" is not double(0.1f). Only after both sides are cast to float do they compare equal.
  const double number = Json::parse(json.str())["value"].get<double>();
  if (row.single) {
    EXPECT_EQ(static_cast<float>(number), static_cast<float>(row.delivered));
  } else {
    EXPECT_EQ(number, row.delivered);
  }

  std::ostringstream merged;
  // The parent gets the worker's JSON read followed by a cycle_end, because a line's rows appear
  // only when its cycle ends. Row 0 is the CSV header, and the row after it carries the line name
  // first.
  const auto parent = makeLinesReporter(OutputFormat::Csv, merged, {"north"});
  parent->event("north", lines(json.str()).at(0));
  parent->event("north", R"({"event":"cycle_end","cycle":1})");
  EXPECT_EQ(lines(merged.str()).at(1),
            "north,1,read," + std::string(row.header) + ",tag,01:-1:4:0:0,real," + text + ",0,");
}

// Whether a real counts as single depends on header and build, as the rows show: SMFLOAT is single
// on CE but not on X86, and DI is not single on CE. Large expects "1.1872045e+20" although the
// JSON library writes a longer form, so the reporter writes the number text itself.
INSTANTIATE_TEST_SUITE_P(
    Values, RealsAsMeasured,
    ::testing::Values(
        ShownReal{"AnalogInput", Build::Ce, "AI", static_cast<double>(2.0154f), "2.0154", true},
        ShownReal{"Temperature", Build::X86, "TH", static_cast<double>(24.7943f), "24.7943", true},
        ShownReal{"HartVariable", Build::X86, "HTCmdData", static_cast<double>(0.1f), "0.1", true},
        ShownReal{"BoardInput", Build::Ce, "ZB302AI", static_cast<double>(-9.501832f), "-9.501832",
                  true},
        ShownReal{"ReadBackStore", Build::Ce, "SMFLOAT", static_cast<double>(0.0187f), "0.0187",
                  true},
        ShownReal{"HeaderWithSuffix", Build::Ce, "AI:3", static_cast<double>(4.999f), "4.999",
                  true},
        ShownReal{"Whole", Build::X86, "AO", 10.0, "10.0", true},
        // The JSON library writes this one's double as 1.1872044999999999e+20.
        ShownReal{"Large", Build::Ce, "AI", static_cast<double>(1.1872045e+20f), "1.1872045e+20",
                  true},
        ShownReal{"Subnormal", Build::Ce, "AI",
                  static_cast<double>(std::numeric_limits<float>::denorm_min()), "1e-45", true},
        // Not a widened float: no single-precision store gave it.
        ShownReal{"NotAFloat", Build::Ce, "AI", 1.0000000000000002, "1.0000000000000002", false},
        ShownReal{"FloatOfAnotherStore", Build::Ce, "DI", static_cast<double>(0.1f),
                  "0.10000000149011612", false},
        ShownReal{"NoStoreInThisBuild", Build::X86, "SMFLOAT", static_cast<double>(0.1f),
                  "0.10000000149011612", false}),
    [](const auto& row) { return std::string(row.param.name); });

// Rows are the header, the write spread over two lines by its quoted newline, three AI reads and
// the DI read. Inside the quoted field each quote is doubled.
TEST(HostReport, CsvRowsQuoteWhatNeedsIt) {
  SampleCycle sample;
  std::ostringstream out;
  const auto reporter = makeReporter(OutputFormat::Csv, out);
  reporter->opened({});
  reporter->cycle(sample.report);
  const auto text = lines(out.str());
  ASSERT_EQ(text.size(), 7u) << out.str();  // the written text holds a line break
  EXPECT_EQ(text[0], "cycle,event,header,name,address,type,value,status,error");
  EXPECT_EQ(text[1], "4,write,SendCmd,text,$01M,text,\"a,\"\"b\"\"");
  EXPECT_EQ(text[2], "\",0,");
  EXPECT_EQ(text[3], "4,read,AI,ai0,02:-1:2:0:0,real,1.25,0,");
  // A failed read leaves type and value empty and puts the error text in the last field.
  EXPECT_EQ(text[6], "4,read,DI,in0,09:-1:8:0:0,,,0x14001,no reply within the port's time-out");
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
  // statusCode prints small codes in decimal and the HART no-reply status as "-1", while SDK and
  // driver codes print in hex, such as 0x15004.
  EXPECT_EQ(statusCode(33), "33");
  EXPECT_EQ(statusCode(UDRV_STATUS_HART_NO_REPLY), "-1") << "a HART result, not a hex code";
  EXPECT_EQ(statusCode(QOR_ERR_CHECKSUM), "0x14002");
}

TEST(HostReport, CsvField) {
  // A field is quoted only when it holds a comma or a quote, and each quote inside is doubled.
  EXPECT_EQ(csvField("plain"), "plain");
  EXPECT_EQ(csvField("x,y"), "\"x,y\"");
  EXPECT_EQ(csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
}

// A table of 40 rows, some with long names, values and statuses.
TableScreen bigScreen(int cycle, int writes) {
  // The title alone is wider than 80 columns, so the fit has to shorten or drop it.
  TableScreen screen;
  screen.title = "varn-host: ce driver v2.16 for Morvel (CE5), remote line COM3 on /dev/pts/4";
  screen.cycle = cycle;
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    // Each name starts with "#n " so the fit test can tell rows apart. Rows 0, 3, …, 39 (14 of the
    // 40) carry the long time-out status.
    screen.rows.push_back(
        TableRow{"HTCmdStr", "#" + n + " temperature transmitter", "08:-1:0:0:0:05_02_80_01_00",
                 "05_06_80_01_07_0000_2041AC" + n,
                 i % 3 == 0 ? "0x14001 no reply within the port's time-out" : "ok"});
  }
  for (int i = 0; i < writes; ++i) screen.writes.push_back("write AO 03:-1:0:4:1 := 4.5: ok");
  return screen;
}

const std::string kTimeOut = "0x14001 no reply within the port's time-out";

struct Fit {
  const char* name;
  TerminalSize size;
  int writes;
  bool statusWhole;  // every status text is shown whole
};

class TableFit : public ::testing::TestWithParam<Fit> {};

// Pages 0 to 39 are asked for in turn, and the page shown is the request modulo the page count.
// Every line must stay within columns-1 and the page within rows-1, so the terminal neither wraps
// nor scrolls. In Narrow, at 50 columns, the status is cut.
TEST_P(TableFit, NoLineWraps_NothingScrolls_EveryRowShowsOnSomePage) {
  const Fit& fit = GetParam();
  std::vector<std::string> seen;
  int pages = 0;
  for (int page = 0; page < 40; ++page) {
    const auto fitted = fitScreen(bigScreen(1, fit.writes), fit.size, page);
    ASSERT_TRUE(fitted) << "fits " << fit.size.columns << "x" << fit.size.rows;
    EXPECT_EQ(fitted->page, page % fitted->pages);
    pages = fitted->pages;
    EXPECT_LE(static_cast<int>(fitted->lines.size()), fit.size.rows - 1) << "page " << page;
    for (const auto& line : fitted->lines) {
      EXPECT_LE(static_cast<int>(displayWidth(line)), fit.size.columns - 1) << line;
      // Neither the title nor the write lines contain '#', so only table rows are collected here.
      if (line.find('#') != std::string::npos) seen.push_back(line);
      if (line.find("0x14001") != std::string::npos) {
        EXPECT_EQ(line.find(kTimeOut) != std::string::npos, fit.statusWhole) << line;
      }
    }
  }
  EXPECT_GE(pages, 1);
  // Each row, told apart by the number its name starts with, shows on some page.
  for (int i = 0; i < 40; ++i) {
    // The trailing space keeps "#1 " from matching "#10 ".
    const std::string mark = "#" + std::to_string(i) + " ";
    const bool shown = std::any_of(seen.begin(), seen.end(), [&](const std::string& line) {
      return line.find(mark) != std::string::npos;
    });
    EXPECT_TRUE(shown) << "row " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, TableFit,
                         ::testing::Values(Fit{"Wide", {200, 60}, 2, true},
                                           Fit{"Classic", {80, 24}, 2, true},
                                           Fit{"ManyWrites", {80, 24}, 30, true},
                                           Fit{"Narrow", {50, 24}, 1, false},
                                           Fit{"Low", {80, 7}, 0, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// A page's columns are as wide as its own cells: the long HART cells of one
// page take no room from the status texts of another.
TEST(TableFit, ColumnsAreAsWideAsTheirPageNeeds) {
  TableScreen screen = bigScreen(1, 0);
  screen.rows.resize(3);  // a page of long HART cells, one with a time-out
  for (int i = 0; i < 3; ++i) {
    screen.rows.push_back(TableRow{"DI", "in" + std::to_string(i), "0:6:16:16:0", "-",
                                   "0x14015 the port is not the slot-bus port"});
  }
  const TerminalSize size{80, 8};  // three rows a page
  const auto hart = fitScreen(screen, size, 0);
  const auto slot = fitScreen(screen, size, 1);
  ASSERT_TRUE(hart && slot);
  ASSERT_EQ(hart->pages, 2);
  // On the HART page the ADDRESS column is dropped so the status can be shown whole. The DI page
  // keeps every column, each two spaces apart and sized to its own cells.
  EXPECT_EQ(hart->lines[3].find("ADDRESS"), std::string::npos) << "dropped for the status";
  EXPECT_NE(hart->lines[4].find(kTimeOut), std::string::npos) << hart->lines[4];
  EXPECT_EQ(slot->lines[3], "HEADER  NAME  ADDRESS      VALUE  STATUS");
  EXPECT_EQ(slot->lines[4],
            "DI      in0   0:6:16:16:0  -      0x14015 the port is not the slot-bus port");
}

// A footer line takes the first of its forms that fits, else its last, cut.
TEST(TableFit, FooterLinesTakeTheFormThatFits) {
  TableScreen screen;
  screen.rows.push_back(TableRow{"DI", "in0", "01", "1", "ok"});
  // Each footer line is a list of forms. At 100 columns the 75-character first forms fit within
  // 99. At 41 columns "short form" is taken, and since neither 'b' nor 'c' fits in 40, the last
  // form is cut to 39 'c' plus an ellipsis.
  screen.footer = {{{std::string(70, 'a') + " full", "short form"}},
                   {{std::string(50, 'b'), std::string(45, 'c')}}};
  const auto wide = fitScreen(screen, {100, 10}, 0);
  const auto narrow = fitScreen(screen, {41, 10}, 0);
  ASSERT_TRUE(wide && narrow);
  EXPECT_EQ(wide->lines.back(), std::string(50, 'b'));
  EXPECT_EQ(wide->lines[wide->lines.size() - 2], std::string(70, 'a') + " full");
  EXPECT_EQ(narrow->lines[narrow->lines.size() - 2], "short form");
  EXPECT_EQ(narrow->lines.back(), std::string(39, 'c') + "\u2026");
  // plainScreen has no width, so it takes the first, fullest form.
  EXPECT_EQ(plainScreen(screen).back(), std::string(50, 'b')) << "appended: the fullest";
}

TEST(TableFit, CutsAtCharactersAndMarksTheCut) {
  TableScreen screen;
  screen.cycle = 1;
  screen.rows.push_back(
      TableRow{"DI", "Füllstand Behälter 1", "01:-1:8:0:0", std::string(40, '7'), "ok"});
  const auto fitted = fitScreen(screen, {40, 10}, 0);
  ASSERT_TRUE(fitted);
  const std::string& row = fitted->lines[4];
  EXPECT_LE(displayWidth(row), 39u);
  EXPECT_NE(row.find("\u2026"), std::string::npos) << "a cut cell ends in an ellipsis: " << row;
  EXPECT_NE(row.find("Füll"), std::string::npos) << "UTF-8 kept whole: " << row;
}

TEST(TableFit, TooSmallATerminalIsRefused) {
  // A table that cannot fit even at its smallest gives no screen rather than a broken one.
  EXPECT_FALSE(fitScreen(bigScreen(1, 0), {20, 24}, 0));
  EXPECT_FALSE(fitScreen(bigScreen(1, 2), {80, 6}, 0)) << "no room for one row beside the writes";
}

TEST(HostReport, TableRedrawsInPlaceAndAppendsWithoutASize) {
  SampleCycle sample;
  std::ostringstream out;
  TableOptions options;
  TerminalSize size{120, 24};
  // The callback reads `size` by reference, so reassigning it below is seen on the next cycle.
  options.terminalSize = [&size] { return std::optional<TerminalSize>(size); };
  const auto reporter = makeReporter(OutputFormat::Table, out, options);
  reporter->opened({});
  reporter->cycle(sample.report);
  const std::string first = out.str();
  EXPECT_NE(first.find("0x14001 no reply within the port's time-out"), std::string::npos) << first;
  EXPECT_NE(first.find("a,\"b\"\\x0A"), std::string::npos) << "control characters escaped";
  // The first table is drawn below whatever is already on screen, without moving the cursor home.
  EXPECT_EQ(first.find("\x1b[H"), std::string::npos) << "the first table leaves the screen above";

  // The next cycle goes back over the lines of the first.
  reporter->cycle(sample.report);
  // The next draw begins with ESC[nF, which moves up n lines, where n is the count of newlines in
  // the first output, so it overwrites those lines in place.
  const auto firstLines = static_cast<size_t>(std::count(first.begin(), first.end(), '\n'));
  EXPECT_EQ(out.str().substr(first.size()).rfind("\x1b[" + std::to_string(firstLines) + "F", 0),
            0u);

  // A resized terminal is drawn afresh.
  size = {100, 30};
  const size_t before = out.str().size();
  reporter->cycle(sample.report);
  // A changed size starts the draw with cursor home and clear screen, because the old lines no
  // longer match the new layout.
  EXPECT_EQ(out.str().substr(before).rfind("\x1b[H\x1b[2J", 0), 0u);

  // With no size known, or when asked not to redraw, tables are appended.
  for (TableOptions appended : {TableOptions{}, TableOptions{options.terminalSize, false, {}}}) {
    std::ostringstream plain;
    const auto table = makeReporter(OutputFormat::Table, plain, appended);
    table->cycle(sample.report);
    table->cycle(sample.report);
    EXPECT_EQ(plain.str().find('\x1b'), std::string::npos) << plain.str();
  }
}

// The last table drawn in place, without its terminal controls.
std::vector<std::string> lastDrawn(const std::string& out, const std::string& title) {
  // Takes everything from the last occurrence of the title and strips the erase-line and
  // erase-below controls. The title must appear in the output, or substr throws std::out_of_range.
  std::string frame = out.substr(out.rfind(title));
  for (const std::string control : {"\x1b[K", "\x1b[J"}) {
    for (size_t at; (at = frame.find(control)) != std::string::npos;)
      frame.erase(at, control.size());
  }
  return lines(frame);
}

// Rows that do not fit are paged, and a page stays up for a second however
// fast the cycles come.
TEST(HostReport, PagesTurnAtMostOnceASecond) {
  GroupConfig group{"DI", "", {}, 1};
  GroupResult result;
  result.start = {1, 0};
  result.finish = CallResult{1, 0};
  // With 12 tags and 80x10, five rows fit on a page, giving three pages.
  for (int i = 0; i < 12; ++i) {
    group.tags.push_back({"in" + std::to_string(i), "01:-1:8:0:" + std::to_string(i), 1});
    result.values.push_back(Value::ofInteger(i % 2));
  }
  CycleReport report;
  report.groups = {{&group, result}};

  std::ostringstream out;
  std::chrono::steady_clock::time_point now;
  TableOptions options;
  options.terminalSize = [] { return std::optional<TerminalSize>(TerminalSize{80, 10}); };
  // The clock is injected, so page turns depend only on the times listed below and not on how fast
  // the test runs.
  options.now = [&now] { return now; };
  const auto reporter = makeReporter(OutputFormat::Table, out, options);
  reporter->opened({});
  // Five rows a page: three pages.
  const std::vector<std::pair<int, const char*>> draws{
      {0, "rows 1-5 of 12, page 1 of 3"},     {400, "rows 1-5 of 12, page 1 of 3"},
      {999, "rows 1-5 of 12, page 1 of 3"},   {1000, "rows 6-10 of 12, page 2 of 3"},
      {1700, "rows 6-10 of 12, page 2 of 3"}, {2000, "rows 11-12 of 12, page 3 of 3"},
      {3100, "rows 1-5 of 12, page 1 of 3"},
  };
  // A page turns once at least 1000 ms have passed since the last turn: 999 stays on page 1, 1000
  // turns, 1700 stays and 2000 turns. At 3100, 1100 ms later, the pages wrap back to page 1.
  for (const auto& [ms, page] : draws) {
    now = std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms));
    report.cycle += 1;
    reporter->cycle(report);
    const auto shown = lastDrawn(out.str(), "varn-host: ");
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[1], "cycle " + std::to_string(report.cycle) + "   " + page) << "at " << ms;
  }
}

// The timing of a cycle in every format: an overrun after the cycle's rows,
// the statistics in the table's footer and at the end of the JSON lines.
TEST(HostReport, CycleTimesAndOverruns) {
  SampleCycle sample;
  CycleTiming timing;
  timing.duration = std::chrono::microseconds(12500);
  timing.late = std::chrono::microseconds(2500);
  // The statistics are cycles, median, p99, max and overruns, in the order the JSON fields show.
  // The 2500 µs late time prints as 2.5 ms.
  timing.stats = {7, std::chrono::microseconds(10200), std::chrono::microseconds(12500),
                  std::chrono::microseconds(12500), 1};
  sample.report.timing = timing;

  std::ostringstream json;
  const auto jsonReporter = makeReporter(OutputFormat::Json, json);
  jsonReporter->cycle(sample.report);
  jsonReporter->finished(timing.stats);
  const auto events = lines(json.str());
  // Five events from the cycle, since opened() was not called, then the overrun after the cycle's
  // rows, then cycle_stats from finished().
  ASSERT_EQ(events.size(), 7u) << json.str();
  EXPECT_EQ(events[5], R"({"event":"overrun","cycle":4,"late_ms":2.5})");
  EXPECT_EQ(
      events[6],
      R"({"event":"cycle_stats","cycles":7,"median_ms":10.2,"p99_ms":12.5,"max_ms":12.5,"overruns":1})");

  std::ostringstream csv;
  const auto csvReporter = makeReporter(OutputFormat::Csv, csv);
  csvReporter->cycle(sample.report);
  csvReporter->finished(timing.stats);
  const auto rows = lines(csv.str());
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[rows.size() - 2],
            "4,overrun,,,,,,,overrun: cycle 4 ended 2.5 ms after the next cycle was due");
  // The statistics text contains commas, so the CSV quotes it. The wording uses the plural: 7
  // cycles and 1 overrun, whereas 0 would give overruns.
  EXPECT_EQ(rows.back(),
            R"(7,cycle_stats,,,,,,,"timing: median 10.2 ms, p99 12.5 ms, max 12.5 ms over 7 )"
            R"(cycles, 1 overrun")");

  std::ostringstream table;
  makeReporter(OutputFormat::Table, table)->cycle(sample.report);
  const auto shown = lines(table.str());
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[shown.size() - 2],
            "timing: median 10.2 ms, p99 12.5 ms, max 12.5 ms over 7 cycles, 1 overrun");
  // In the table the timing goes in the footer and the overrun line comes last.
  EXPECT_EQ(shown.back(), "overrun: cycle 4 ended 2.5 ms after the next cycle was due");
}

// A worker's events carry its line, and its cycle ends with a cycle_end
// event for the parent.
TEST(HostReport, WorkerEventsCarryTheLine) {
  SampleCycle sample;
  sample.report.timing = CycleTiming{};
  std::ostringstream out;
  const auto reporter = makeReporter(OutputFormat::Json, out);
  RunInfo info;
  info.line = "north";
  reporter->opened(info);
  reporter->cycle(sample.report);
  // With a line named, every event carries it and starts with its event key, so a parent can read
  // the name first.
  for (const auto& line : lines(out.str())) {
    const Json event = Json::parse(line);
    EXPECT_EQ(event["line"], "north") << line;
    EXPECT_EQ(line.rfind(R"({"event":")", 0), 0u) << "the event's name first: " << line;
  }
  EXPECT_EQ(Json::parse(lines(out.str()).back())["event"], "cycle_end");
}

// Events of two lines as their workers send them, cycles crossing.
struct TwoLines {
  // Two workers' events with their cycles crossing. One event arrives on a's pipe but names line
  // b, and the name of the pipe decides which line it belongs to.
  std::vector<std::pair<std::string, std::string>> events{
      {"a",
       R"({"event":"open","line":"a","build":"x86","driver":"d","version":"v2","port":"COM3","device":"/dev/pts/7"})"},
      {"a",
       R"({"event":"write","line":"a","cycle":1,"header":"DO","name":"w","address":"01","type":"integer","value":1,"status":"0"})"},
      {"a",
       R"({"event":"read","line":"a","cycle":1,"header":"DI","name":"in0","address":"01","type":"integer","value":1,"status":"0"})"},
      {"b",
       R"({"event":"read","line":"b","cycle":1,"header":"AI","name":"ai1","address":"02","type":"real","value":2.5,"status":"0"})"},
      {"b",
       R"({"event":"cycle_end","line":"b","cycle":1,"duration_ms":3.0,"cycles":1,"median_ms":3.0,"p99_ms":3.0,"max_ms":3.0,"overruns":0})"},
      // Says another line: the pipe it came on decides.
      {"a",
       R"({"event":"read","line":"b","cycle":1,"header":"DI","name":"absent","address":"09","type":null,"value":null,"status":"0x14001","error":"no reply"})"},
      {"a", R"({"event":"overrun","line":"a","cycle":1,"late_ms":4.0})"},
      {"a",
       R"({"event":"cycle_end","line":"a","cycle":1,"duration_ms":104.0,"cycles":1,"median_ms":104.0,"p99_ms":104.0,"max_ms":104.0,"overruns":1})"},
      {"b",
       R"({"event":"cycle_stats","line":"b","cycles":1,"median_ms":3.0,"p99_ms":3.0,"max_ms":3.0,"overruns":0})"},
  };
  void feed(LinesReporter& reporter) const {
    // Events are passed to the reporter in the order listed, each with the line of the pipe it
    // came on.
    for (const auto& [line, text] : events) reporter.event(line, text);
  }
};

TEST(HostReportLines, JsonKeepsEachCycleWhole) {
  std::ostringstream out;
  const auto reporter = makeLinesReporter(OutputFormat::Json, out, {"a", "b"});
  TwoLines{}.feed(*reporter);
  std::vector<std::pair<std::string, std::string>> shown;  // line, event
  for (const auto& line : lines(out.str())) {
    const Json event = Json::parse(line);
    shown.emplace_back(event["line"], event["event"]);
  }
  // a's open passes at once. b's read is held until b's cycle_end, and so is printed before a's
  // events. a's write, reads (including the mislabelled one) and overrun follow at a's cycle_end.
  // The cycle_end events themselves are never printed, and b's cycle_stats passes straight
  // through.
  const std::vector<std::pair<std::string, std::string>> expected{
      {"a", "open"}, {"b", "read"},    {"a", "write"},      {"a", "read"},
      {"a", "read"}, {"a", "overrun"}, {"b", "cycle_stats"}};
  EXPECT_EQ(shown, expected) << out.str();
}

TEST(HostReportLines, CsvAndTableNameTheLine) {
  std::ostringstream csv;
  TwoLines{}.feed(*makeLinesReporter(OutputFormat::Csv, csv, {"a", "b"}));
  // The open event makes no CSV row. Every row starts with the line, and the mislabelled read is
  // filed under a.
  EXPECT_EQ(csv.str(),
            "line,cycle,event,header,name,address,type,value,status,error\n"
            "b,1,read,AI,ai1,02,real,2.5,0,\n"
            "a,1,write,DO,w,01,integer,1,0,\n"
            "a,1,read,DI,in0,01,integer,1,0,\n"
            "a,1,read,DI,absent,09,,,0x14001,no reply\n"
            "a,1,overrun,,,,,,,overrun: cycle 1 ended 4.0 ms after the next cycle was due\n"
            "b,1,cycle_stats,,,,,,,\"timing: median 3.0 ms, p99 3.0 ms, max 3.0 ms over 1 cycle, "
            "0 overruns\"\n");

  std::ostringstream table;
  TwoLines{}.feed(*makeLinesReporter(OutputFormat::Table, table, {"a", "b"}));
  // Appended (no terminal): the last table shows each line's latest cycle.
  const std::string text = table.str();
  const auto last = lines(text.substr(text.rfind("varn-host: 2 lines")));
  // Rows are grouped a before b even though b's arrived first. Writes are prefixed by their line,
  // and the footer holds each line's driver, port and timing; b sent no open, so it reads
  // "starting".
  const std::vector<std::string> expected{
      "varn-host: 2 lines",
      "cycle 1",
      "",
      "LINE  HEADER  NAME    ADDRESS  VALUE  STATUS",
      "a     DI      in0     01       1      ok",
      "a     DI      absent  09       -      0x14001 no reply",
      "b     AI      ai1     02       2.5    ok",
      "",
      "a: write DO 01 := 1: ok",
      "",
      "a: x86 driver v2, remote line COM3 on /dev/pts/7; timing: median 104.0 ms, p99 104.0 "
      "ms, max 104.0 ms over 1 cycle, 1 overrun",
      "a: overrun: cycle 1 ended 4.0 ms after the next cycle was due",
      "b: starting; timing: median 3.0 ms, p99 3.0 ms, max 3.0 ms over 1 cycle, 0 overruns"};
  EXPECT_EQ(last, expected) << text;
}

// With several lines on a terminal of 80 columns, each line's timing is in
// the footer whole; its driver and port give way.
TEST(HostReportLines, EachLinesTimingShowsAtEightyColumns) {
  std::ostringstream out;
  TableOptions options;
  options.terminalSize = [] { return std::optional<TerminalSize>(TerminalSize{80, 24}); };
  TwoLines{}.feed(*makeLinesReporter(OutputFormat::Table, out, {"a", "b"}, options));
  // At 80 columns the footer form without driver and port is taken, so each line's timing still
  // shows whole.
  const auto shown = lastDrawn(out.str(), "varn-host: 2 lines");
  for (const std::string line :
       {"a: median 104.0 ms, p99 104.0 ms, max 104.0 ms over 1 cycle, 1 overrun",
        "b: median 3.0 ms, p99 3.0 ms, max 3.0 ms over 1 cycle, 0 overruns"}) {
    EXPECT_NE(std::find(shown.begin(), shown.end(), line), shown.end()) << line << " in\n"
                                                                        << out.str();
  }
}

// What the parent writes back of a worker's event is JSON that reads as the
// event did, whatever its keys hold, its reals in their shortest form.
TEST(HostReportLines, EventsAreWrittenBackAsTheyRead) {
  std::ostringstream out;
  const auto reporter = makeLinesReporter(OutputFormat::Json, out, {"a"});
  // The odd key mixes an escaped quote, a newline and a backslash. The real must come back as
  // 1.1872045e+20, not the longer double form.
  const std::string read =
      R"({"event":"read","line":"a","cycle":1,"say \"hi\"\n\\":[1.5,"x",null],"value":1.1872045e+20})";
  reporter->event("a", read);
  reporter->event("a", R"({"event":"cycle_end","line":"a","cycle":1})");
  const auto shown = lines(out.str());
  // Only the cycle_end is withheld, so the single line written is the read, byte for byte.
  ASSERT_EQ(shown.size(), 1u) << out.str();
  EXPECT_EQ(shown[0], read);
  EXPECT_EQ(Json::parse(shown[0]), Json::parse(read));
}

// A worker that fails says so once; one that dies, or writes what is not
// an event, is reported against its line; the other line is not touched.
TEST(HostReportLines, FailedLinesAreReportedOnce) {
  std::ostringstream out;
  const auto reporter = makeLinesReporter(OutputFormat::Json, out, {"a", "b", "c"});
  // a reports its own failure, and ended() with exit 1 adds nothing. b's non-JSON output becomes
  // one line_failed with a null exit. b's cut cycle is printed when b ends, and its SIGSEGV is not
  // reported again. c's clean exit prints nothing, and an unknown line is ignored.
  reporter->event("a", R"({"event":"line_failed","line":"a","exit":1,"error":"UDrvOpen failed"})");
  reporter->ended("a", 1, 0);
  reporter->event("b", "Segmentation fault");
  reporter->event(
      "b",
      R"({"event":"read","line":"b","cycle":1,"header":"DI","name":"x","address":"1","type":"integer","value":0,"status":"0"})");
  reporter->ended("b", -1, SIGSEGV);
  reporter->ended("c", 0, 0);
  reporter->event("nobody", R"({"event":"open"})");
  const std::vector<std::string> expected{
      R"({"event":"line_failed","line":"a","exit":1,"error":"UDrvOpen failed"})",
      R"({"event":"line_failed","line":"b","exit":null,"error":"the worker wrote something that is not an event: Segmentation fault"})",
      R"({"event":"read","line":"b","cycle":1,"header":"DI","name":"x","address":"1","type":"integer","value":0,"status":"0"})",
  };
  const auto shown = lines(out.str());
  ASSERT_EQ(shown.size(), 3u) << out.str();
  EXPECT_EQ(shown, expected)
      << "b's cut cycle shown; its death after its first failure not repeated";

  // A field of the wrong type fails the line, not the run.
  std::ostringstream table;
  const auto tableReporter = makeLinesReporter(OutputFormat::Table, table, {"a", "b"});
  // cycle and cycles carry strings where numbers are expected, so line a is marked failed and the
  // reporter goes on.
  tableReporter->event("a", R"({"event":"cycle_end","line":"a","cycle":"one","cycles":"many"})");
  EXPECT_NE(table.str().find("a: failed: the worker sent an event that does not read"),
            std::string::npos)
      << table.str();
}

TEST(TableFit, FooterAndLineColumnFit) {
  TableScreen screen = bigScreen(1, 2);
  // rowLines adds a LINE column, which must fit beside the others at 60 columns.
  screen.rowLines.assign(screen.rows.size(), "north-east");
  screen.footer = {{{"north-east: timing: median 10.0 ms, p99 12.0 ms, max 12.5 ms over 9 cycles"}},
                   {{"south: failed: UDrvOpen failed"}}};
  const TerminalSize size{60, 14};
  const auto fitted = fitScreen(screen, size, 0);
  ASSERT_TRUE(fitted);
  EXPECT_LE(static_cast<int>(fitted->lines.size()), size.rows - 1);
  for (const auto& line : fitted->lines) {
    EXPECT_LE(static_cast<int>(displayWidth(line)), 59) << line;
  }
  EXPECT_EQ(fitted->lines[3].rfind("LINE", 0), 0u) << fitted->lines[3];
  EXPECT_EQ(fitted->lines.back(), "south: failed: UDrvOpen failed") << "the footer is shown whole";
  // Nine rows leave no room for a single table row beside the writes and the two footer lines.
  EXPECT_FALSE(fitScreen(screen, {60, 9}, 0)) << "no room for a row beside the writes and footer";
}

}  // namespace
}  // namespace varn::host
