// The output of a run with several lines: the JSON events of the lines'
// workers merged into one table, JSON stream or CSV, a cycle of a line shown
// whole once its "cycle_end" has come.
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "report_format.h"
#include "varn/host/exit_status.h"
#include "varn/host/report.h"

namespace varn::host {
namespace {

using namespace reporting;

// The text of a value as an event carries it: a string as it is, a number
// as valueText writes it, "" for null.
std::string eventValueText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return jsonText(value);
}

std::string eventText(const Json& event, const char* key) {
  const auto found = event.find(key);
  return found != event.end() && found->is_string() ? found->get<std::string>() : "";
}

std::string eventNumber(const Json& event, const char* key) {
  const auto found = event.find(key);
  return found != event.end() && found->is_number() ? jsonText(*found) : "";
}

// The statistics of a worker's "cycle_end" or "cycle_stats" event.
CycleSummary eventSummary(const Json& event) {
  const auto micros = [&](const char* key) { return microsecondsOf(event.value(key, 0.0)); };
  CycleSummary stats;
  stats.cycles = event.value("cycles", uint64_t{0});
  stats.median = micros("median_ms");
  stats.p99 = micros("p99_ms");
  stats.max = micros("max_ms");
  stats.overruns = event.value("overruns", uint64_t{0});
  return stats;
}

// The overrun line of a worker's "overrun" event.
std::string eventOverrunText(const Json& event) {
  return overrunText(event.value("cycle", 0), microsecondsOf(event.value("late_ms", 0.0)));
}

std::string eventStatusCell(const Json& event) {
  const std::string status = eventText(event, "status");
  return status == "0" ? "ok" : status + " " + eventText(event, "error");
}

// A cycle holds at most this many events before it is shown anyway: a
// worker that never ends its cycle cannot make the parent hold its output.
constexpr size_t kMostPendingEvents = 100000;

class MergedLines final : public LinesReporter {
 public:
  MergedLines(OutputFormat format, std::ostream& out, std::vector<std::string> lines,
              TableOptions table)
      : format_(format), out_(out), order_(std::move(lines)), canvas_(out, std::move(table)) {
    for (const auto& line : order_) states_[line];
    if (format_ == OutputFormat::Csv) {
      out_ << "line,cycle,event,header,name,address,type,value,status,error\n" << std::flush;
    }
  }

  void event(const std::string& line, std::string_view text) override {
    const auto state = states_.find(line);
    if (state == states_.end()) return;
    Json event = Json::parse(text, nullptr, false);
    if (event.is_discarded() || !event.is_object() || !event.contains("event") ||
        !event["event"].is_string()) {
      const std::string start(text.substr(0, 60));
      fail(line, state->second, "the worker wrote something that is not an event: " + start, -1);
      return;
    }
    event["line"] = line;  // the pipe it came on tells its line, whatever it says
    const std::string name = event["event"].get<std::string>();
    LineState& lineState = state->second;
    try {
      if (name == "read" || name == "write" || name == "overrun") {
        lineState.pending.push_back(std::move(event));
        if (lineState.pending.size() >= kMostPendingEvents) flush(line, lineState, nullptr);
      } else if (name == "cycle_end") {
        flush(line, lineState, &event);
      } else {
        flush(line, lineState, nullptr);
        single(line, lineState, event);
      }
    } catch (const Json::exception& error) {
      // A field of the wrong type: the line's output is not to be trusted.
      lineState.pending.clear();
      fail(line, lineState,
           "the worker sent an event that does not read: " + std::string(error.what()), -1);
    }
  }

  void ended(const std::string& line, int exitStatus, int signal) override {
    const auto state = states_.find(line);
    if (state == states_.end()) return;
    LineState& lineState = state->second;
    flush(line, lineState, nullptr);  // a cut cycle is shown, not lost
    const bool failed = signal != 0 || !workerRanItsLine(exitStatus);
    if (!failed || lineState.failed) return;
    fail(line, lineState,
         signal != 0 ? "its worker was killed by " + signalName(signal)
                     : "its worker ended with status " + std::to_string(exitStatus),
         signal != 0 ? -1 : exitStatus);
  }

 private:
  struct LineState {
    std::vector<Json> pending;  // the events of the cycle under way
    // What the table shows of the line.
    std::string title;
    int cycle = 0;
    std::vector<TableRow> rows;
    std::vector<std::string> writes;
    int failedWrites = 0;
    std::optional<CycleSummary> timing;
    std::string lastOverrun;
    std::string failure;
    bool failed = false;
  };

  void fail(const std::string& line, LineState& state, const std::string& message, int exitStatus) {
    Json event{{"event", "line_failed"}, {"line", line}};
    event["exit"] = exitStatus >= 0 ? Json(exitStatus) : Json(nullptr);
    event["error"] = message;
    single(line, state, event);
  }

  // An event outside the cycles: open, cycle_stats, line_failed.
  void single(const std::string& line, LineState& state, const Json& event) {
    const std::string name = event["event"].get<std::string>();
    if (name == "line_failed") {
      state.failed = true;
      state.failure = "failed: " + eventText(event, "error");
    }
    switch (format_) {
      case OutputFormat::Json:
        out_ << jsonLine(event) << std::flush;
        break;
      case OutputFormat::Csv:
        if (name == "line_failed") {
          out_ << csvField(line) << ",," << name << ",,,,,," << eventNumber(event, "exit") << ','
               << csvField(eventText(event, "error")) << "\n"
               << std::flush;
        } else if (name == "cycle_stats") {
          out_ << csvField(line) << ',' << eventNumber(event, "cycles") << ',' << name << ",,,,,,,"
               << csvField(timingText(eventSummary(event))) << "\n"
               << std::flush;
        }
        break;
      case OutputFormat::Table:
        // Drawn with the line's next cycle, or at once when the line failed.
        if (name == "open") {
          state.title = lineTitle(eventText(event, "build"), eventText(event, "version"),
                                  eventText(event, "port"), eventText(event, "device"));
        } else if (name == "line_failed") {
          draw();
        }
        break;
    }
  }

  // Shows the line's pending events: a whole cycle when end is its cycle_end.
  void flush(const std::string& line, LineState& state, const Json* end) {
    if (state.pending.empty() && end == nullptr) return;
    switch (format_) {
      case OutputFormat::Json: {
        std::string text;
        for (const auto& event : state.pending) text += jsonLine(event);
        out_ << text << std::flush;
        break;
      }
      case OutputFormat::Csv: {
        std::string text;
        for (const auto& event : state.pending) text += csvRow(line, event);
        out_ << text << std::flush;
        break;
      }
      case OutputFormat::Table:
        tableCycle(state, end);
        draw();
        break;
    }
    state.pending.clear();
  }

  std::string csvRow(const std::string& line, const Json& event) const {
    const std::string name = eventText(event, "event");
    std::string row = csvField(line) + "," + eventNumber(event, "cycle") + "," + name + ",";
    if (name == "overrun") return row + ",,,,,," + csvField(eventOverrunText(event)) + "\n";
    const std::string status = eventText(event, "status");
    return row + csvField(eventText(event, "header")) + "," + csvField(eventText(event, "name")) +
           "," + csvField(eventText(event, "address")) + "," + eventText(event, "type") + "," +
           csvField(eventValueText(event.value("value", Json()))) + "," + status + "," +
           csvField(eventText(event, "error")) + "\n";
  }

  void tableCycle(LineState& state, const Json* end) {
    state.rows.clear();
    state.writes.clear();
    state.failedWrites = 0;
    for (const auto& event : state.pending) {
      const std::string name = eventText(event, "event");
      state.cycle = std::max(state.cycle, event.value("cycle", 0));
      if (name == "read") {
        const bool present = !event.value("type", Json()).is_null();
        state.rows.push_back(
            TableRow{shown(eventText(event, "header")), shown(eventText(event, "name")),
                     shown(eventText(event, "address")),
                     present ? shown(eventValueText(event.value("value", Json()))) : "-",
                     eventStatusCell(event)});
      } else if (name == "write") {
        state.writes.push_back(writeLine(eventText(event, "header"), eventText(event, "address"),
                                         eventValueText(event.value("value", Json())),
                                         eventStatusCell(event)));
        if (eventText(event, "status") != "0") ++state.failedWrites;
      } else if (name == "overrun") {
        state.lastOverrun = eventOverrunText(event);
      }
    }
    if (end != nullptr) {
      state.cycle = std::max(state.cycle, end->value("cycle", 0));
      state.timing = eventSummary(*end);
    }
  }

  // Every line's latest cycle, in file order; each line's state below.
  void draw() {
    TableScreen screen;
    screen.title = "varn-host: " + std::to_string(order_.size()) + " lines";
    for (const auto& line : order_) {
      const LineState& state = states_.at(line);
      screen.cycle = std::max(screen.cycle, state.cycle);
      for (const auto& row : state.rows) {
        screen.rows.push_back(row);
        screen.rowLines.push_back(line);
      }
      for (const auto& write : state.writes) screen.writes.push_back(line + ": " + write);
      screen.failedWrites += state.failedWrites;
      const std::string lead = line + ": ";
      const std::string title = state.title.empty() ? "starting" : state.title;
      if (state.failed) {
        screen.footer.push_back({{lead + state.failure}});
      } else if (!state.timing) {
        screen.footer.push_back({{lead + title}});
      } else {
        // On a narrow terminal the line's timing stays, its title goes.
        const CycleSummary& stats = *state.timing;
        screen.footer.push_back({{lead + title + "; " + timingText(stats),
                                  lead + summaryText(stats), lead + shortSummaryText(stats)}});
      }
      if (!state.failed && !state.lastOverrun.empty()) {
        screen.footer.push_back({{lead + state.lastOverrun}});
      }
    }
    canvas_.draw(screen);
  }

  OutputFormat format_;
  std::ostream& out_;
  std::vector<std::string> order_;
  std::map<std::string, LineState> states_;
  TableCanvas canvas_;
};

}  // namespace

std::unique_ptr<LinesReporter> makeLinesReporter(OutputFormat format, std::ostream& out,
                                                 std::vector<std::string> lines,
                                                 TableOptions table) {
  return std::make_unique<MergedLines>(format, out, std::move(lines), std::move(table));
}

}  // namespace varn::host
