// The reporters of a single line's run: JSON lines, CSV rows, and the table
// redrawn in place.
#include <host_driver.h>

#include <memory>
#include <ostream>
#include <string>

#include "report_format.h"
#include "varn/host/report.h"

namespace varn::host {
namespace {

using namespace reporting;

// Writes one JSON object per line for each event. Every line of a cycle is built into one string
// and written with a single flush, so the cycle's lines reach the stream together.
class JsonReporter final : public Reporter {
 public:
  explicit JsonReporter(std::ostream& out) : out_(out) {}

  void opened(const RunInfo& info) override {
    // Kept for start(), which adds it to every event. When it is non-empty, cycle() also emits
    // cycle_end.
    line_ = info.line;
    Json open = start("open");
    open["build"] = buildName(info.build);
    open["driver"] = info.driverPath;
    open["version"] = info.version;
    // A missing port or device is written as JSON null, not as an empty string.
    open["port"] = info.portName.empty() ? Json(nullptr) : Json(info.portName);
    open["device"] = info.portDevice.empty() ? Json(nullptr) : Json(info.portDevice);
    out_ << jsonLine(open) << std::flush;
  }

  void cycle(const CycleReport& report) override {
    std::string text;
    for (const auto& [write, result] : report.writes) {
      Json event = start("write");
      event["cycle"] = report.cycle;
      event["header"] = write->header;
      event["name"] = write->name;
      event["address"] = write->address;
      event["type"] = jsonType(write->value);
      event["value"] = jsonValue(write->value);
      addStatus(event, result.status);
      text += jsonLine(event);
    }
    for (const auto& [group, result] : report.groups) {
      // One status for the whole group, from the failed start or the failed finish. Every tag's
      // read event carries it.
      const int32_t status = result.status();
      for (size_t i = 0; i < group->tags.size(); ++i) {
        const auto& tag = group->tags[i];
        // Values are taken by tag position, so result.values needs an entry for each of
        // group->tags.
        const Value& value = result.values[i];
        Json event = start("read");
        event["cycle"] = report.cycle;
        event["header"] = group->header;
        event["name"] = tag.name;
        event["address"] = tag.address;
        event["type"] = jsonType(value);
        event["value"] = jsonValue(value);
        addStatus(event, status);
        text += jsonLine(event);
      }
    }
    if (report.timing) {
      // Late is set only for a cycle that has a successor, so the last cycle never gives an
      // overrun event.
      if (report.timing->late) {
        Json overrun = start("overrun");
        overrun["cycle"] = report.cycle;
        overrun["late_ms"] = milliseconds(*report.timing->late);
        text += jsonLine(overrun);
      }
      // Only a worker emits cycle_end, with the cycle's duration and the statistics so far.
      if (!line_.empty()) {
        Json end = start("cycle_end");
        end["cycle"] = report.cycle;
        end["duration_ms"] = milliseconds(report.timing->duration);
        addSummary(end, report.timing->stats);
        text += jsonLine(end);
      }
    }
    out_ << text << std::flush;
  }

  void finished(const CycleSummary& stats) override {
    Json event = start("cycle_stats");
    addSummary(event, stats);
    out_ << jsonLine(event) << std::flush;
  }

 private:
  // An event with its name first and then, in a worker, its line.
  Json start(std::string_view name) const {
    Json event{{"event", name}};
    if (!line_.empty()) event["line"] = line_;
    return event;
  }

  std::ostream& out_;
  std::string line_;
};

// Writes the nine columns named by the header row that opened() writes. Overrun and statistics
// rows leave header through status empty and put their text in the error column.
class CsvReporter final : public Reporter {
 public:
  explicit CsvReporter(std::ostream& out) : out_(out) {}

  void opened(const RunInfo&) override {
    out_ << "cycle,event,header,name,address,type,value,status,error\n" << std::flush;
  }

  void cycle(const CycleReport& report) override {
    const std::string cycle = std::to_string(report.cycle);
    for (const auto& [write, result] : report.writes) {
      row(cycle, "write", write->header, write->name, write->address, write->value, result.status);
    }
    for (const auto& [group, result] : report.groups) {
      for (size_t i = 0; i < group->tags.size(); ++i) {
        const auto& tag = group->tags[i];
        row(cycle, "read", group->header, tag.name, tag.address, result.values[i], result.status());
      }
    }
    if (report.timing && report.timing->late) {
      out_ << cycle << ",overrun,,,,,,,"
           << csvField(overrunText(report.cycle, *report.timing->late)) << "\n";
    }
    out_ << std::flush;
  }

  // Here the first column is the number of cycles run, not a cycle number.
  void finished(const CycleSummary& stats) override {
    out_ << stats.cycles << ",cycle_stats,,,,,,," << csvField(timingText(stats)) << "\n"
         << std::flush;
  }

 private:
  void row(const std::string& cycle, std::string_view event, std::string_view header,
           std::string_view name, std::string_view address, const Value& value, int32_t status) {
    // The status code is always written. The error text is written only for a nonzero status, so a
    // status of 0 gives an empty last field.
    out_ << cycle << ',' << event << ',' << csvField(header) << ',' << csvField(name) << ','
         << csvField(address) << ',' << typeText(value) << ',' << csvField(valueText(value)) << ','
         << statusCode(status) << ',' << csvField(status != 0 ? statusText(status) : "") << "\n";
  }

  std::ostream& out_;
};

// A text for the terminal: control characters as \xNN, everything else
// (UTF-8 included) as it is.

class TableReporter final : public Reporter {
 public:
  // Builds a complete screen from each cycle and hands it to the canvas, which draws it.
  TableReporter(std::ostream& out, TableOptions options) : canvas_(out, std::move(options)) {}

  void opened(const RunInfo& info) override {
    // The title is fixed once at opened() and reused on every screen.
    title_ = "varn-host: " +
             lineTitle(buildName(info.build), info.version, info.portName, info.portDevice);
  }

  void cycle(const CycleReport& report) override {
    if (report.timing && report.timing->late) {
      // Kept across cycles, so the footer keeps showing the most recent overrun after later
      // on-time cycles.
      lastOverrun_ = overrunText(report.cycle, *report.timing->late);
    }
    canvas_.draw(screenOf(report));
  }

 private:
  TableScreen screenOf(const CycleReport& report) const {
    TableScreen screen;
    screen.title = title_;
    screen.cycle = report.cycle;
    for (const auto& [group, result] : report.groups) {
      // Computed once per group and shared by all of the group's rows.
      const std::string status = statusCell(result.status());
      for (size_t i = 0; i < group->tags.size(); ++i) {
        const Value& value = result.values[i];
        // A value that is not present shows as "-" rather than as empty text.
        const std::string valueCell = value.present() ? shown(valueText(value)) : "-";
        // Header, name, address and value pass through shown(), so control characters cannot reach
        // the terminal as they are.
        screen.rows.push_back(TableRow{shown(group->header), shown(group->tags[i].name),
                                       shown(group->tags[i].address), valueCell, status});
      }
    }
    for (const auto& [write, result] : report.writes) {
      screen.writes.push_back(writeLine(write->header, write->address, valueText(write->value),
                                        statusCell(result.status)));
      // Counts the writes whose result is not ok.
      if (!result.ok()) ++screen.failedWrites;
    }
    if (report.timing) {
      const CycleSummary& stats = report.timing->stats;
      screen.footer.push_back({{timingText(stats), "timing: " + shortSummaryText(stats)}});
      if (!lastOverrun_.empty()) screen.footer.push_back({{lastOverrun_}});
    }
    return screen;
  }

  TableCanvas canvas_;
  std::string title_;
  std::string lastOverrun_;
};

}  // namespace

// Json and Csv return their reporters. Table, and any other value, falls through the switch to the
// table.
std::unique_ptr<Reporter> makeReporter(OutputFormat format, std::ostream& out, TableOptions table) {
  switch (format) {
    case OutputFormat::Json:
      return std::make_unique<JsonReporter>(out);
    case OutputFormat::Csv:
      return std::make_unique<CsvReporter>(out);
    case OutputFormat::Table:
      break;
  }
  return std::make_unique<TableReporter>(out, std::move(table));
}

}  // namespace varn::host
