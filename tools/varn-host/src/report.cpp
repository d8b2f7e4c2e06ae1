#include "varn/host/report.h"

#include <host_driver.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "varn/host/exit_status.h"

namespace varn::host {

using Json = nlohmann::ordered_json;

std::optional<OutputFormat> outputFormatFromName(std::string_view name) {
  if (name == "table") return OutputFormat::Table;
  if (name == "json") return OutputFormat::Json;
  if (name == "csv") return OutputFormat::Csv;
  return std::nullopt;
}

std::optional<TerminalSize> terminalSizeOf(int fd) {
  winsize size{};
  if (!isatty(fd) || ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return std::nullopt;
  }
  return TerminalSize{size.ws_col, size.ws_row};
}

namespace {

// The shortest text that reads back as the same double (std::to_chars; the
// JSON library's own form is not always the shortest), a whole real with
// its ".0".
void appendReal(std::string& out, double real) {
  if (std::isnan(real)) {
    out += "nan";
  } else if (std::isinf(real)) {
    out += real > 0 ? "inf" : "-inf";
  } else {
    char text[32];
    const size_t start = out.size();
    out.append(text, std::to_chars(text, text + sizeof text, real).ptr);
    if (out.find_first_of(".e", start) == std::string::npos) out += ".0";
  }
}

std::string realText(double real) {
  std::string text;
  appendReal(text, real);
  return text;
}

// The double a real is shown as. A single-precision value is shown as the
// double nearest to the float's shortest text: the shortest text of that
// double is the float's, so every format prints the float's digits and a
// JSON number that reads back as the same float ("2.0154", not its widened
// 2.015399932861328).
double shownReal(const Value& value) {
  if (!value.single || !std::isfinite(value.real)) return value.real;
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, static_cast<float>(value.real)).ptr;
  double shown = value.real;
  std::from_chars(text, end, shown);
  return shown;
}

// A key of an event's object (valid UTF-8: ours, or parsed), quoted; the
// library escapes the few that need it.
void appendJsonKey(std::string& out, const std::string& key) {
  const bool plain = std::none_of(key.begin(), key.end(), [](char c) {
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
  });
  if (plain) {
    out += '"';
    out += key;
    out += '"';
  } else {
    out += Json(key).dump();
  }
}

// JSON as the library writes it, but its reals as realText writes them, so
// that an event's reals read alike in every format, also once the parent of
// several lines has read a worker's events back. Texts from a device may
// hold bytes that are not UTF-8: they are written as U+FFFD rather than
// stopping the output.
void appendJson(std::string& out, const Json& json) {
  if (json.is_number_float()) {
    const double real = json.get<double>();
    if (std::isfinite(real)) {
      appendReal(out, real);
    } else {
      out += "null";
    }
  } else if (json.is_object()) {
    out += '{';
    for (auto item = json.begin(); item != json.end(); ++item) {
      if (item != json.begin()) out += ',';
      appendJsonKey(out, item.key());
      out += ':';
      appendJson(out, item.value());
    }
    out += '}';
  } else if (json.is_array()) {
    out += '[';
    for (auto item = json.begin(); item != json.end(); ++item) {
      if (item != json.begin()) out += ',';
      appendJson(out, *item);
    }
    out += ']';
  } else {
    out += json.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

std::string jsonText(const Json& json) {
  std::string text;
  appendJson(text, json);
  return text;
}

}  // namespace

std::string valueText(const Value& value) {
  switch (value.type) {
    case UDRV_TYPE_INTEGER:
      return std::to_string(value.integer);
    case UDRV_TYPE_REAL:
      return realText(shownReal(value));
    case UDRV_TYPE_TEXT:
      return value.text;
    default:
      return "";
  }
}

std::string typeText(const Value& value) {
  switch (value.type) {
    case 0:
      return "";
    case UDRV_TYPE_INTEGER:
      return "integer";
    case UDRV_TYPE_REAL:
      return "real";
    case UDRV_TYPE_TEXT:
      return "text";
    default:
      return "type " + std::to_string(value.type);
  }
}

std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string signalName(int signal) {
  const char* name = sigabbrev_np(signal);
  return name != nullptr ? "SIG" + std::string(name) : "signal " + std::to_string(signal);
}

namespace {

// "12.3": milliseconds to a tenth.
std::string millisecondsNumber(std::chrono::microseconds duration) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(duration.count()) / 1000.0);
  return text;
}

}  // namespace

std::string millisecondsText(std::chrono::microseconds duration) {
  return millisecondsNumber(duration) + " ms";
}

namespace {

double milliseconds(std::chrono::microseconds duration) {
  return static_cast<double>(duration.count()) / 1000.0;
}

// The inverse of milliseconds(), for the times a worker's events carry.
std::chrono::microseconds microsecondsOf(double milliseconds) {
  return std::chrono::microseconds(std::llround(milliseconds * 1000.0));
}

std::string countText(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "median 12.3 ms, p99 15.0 ms, max 20.1 ms over 40 cycles, 1 overrun".
std::string summaryText(const CycleSummary& stats) {
  return "median " + millisecondsText(stats.median) + ", p99 " + millisecondsText(stats.p99) +
         ", max " + millisecondsText(stats.max) + " over " +
         countText(stats.cycles, "cycle", "cycles") + ", " +
         countText(stats.overruns, "overrun", "overruns");
}

// The run's statistics as the table's footer and a CSV row show them.
std::string timingText(const CycleSummary& stats) {
  return "timing: " + summaryText(stats);
}

// The statistics where a footer line has no room for summaryText:
// "median 12.3, p99 15.0, max 20.1 ms; 40 cycles, 1 overrun".
std::string shortSummaryText(const CycleSummary& stats) {
  return "median " + millisecondsNumber(stats.median) + ", p99 " + millisecondsNumber(stats.p99) +
         ", max " + millisecondsText(stats.max) + "; " +
         countText(stats.cycles, "cycle", "cycles") + ", " +
         countText(stats.overruns, "overrun", "overruns");
}

std::string overrunText(int cycle, std::chrono::microseconds late) {
  return "overrun: cycle " + std::to_string(cycle) + " ended " + millisecondsText(late) +
         " after the next cycle was due";
}

std::string jsonLine(const Json& object) {
  std::string line;
  line.reserve(256);
  appendJson(line, object);
  line += '\n';
  return line;
}

Json jsonValue(const Value& value) {
  switch (value.type) {
    case UDRV_TYPE_INTEGER:
      return value.integer;
    case UDRV_TYPE_REAL:
      return std::isfinite(value.real) ? Json(shownReal(value)) : Json(nullptr);
    case UDRV_TYPE_TEXT:
      return value.text;
    default:
      return nullptr;
  }
}

// "integer", "real" or "text"; null when absent.
Json jsonType(const Value& value) {
  const std::string type = typeText(value);
  return type.empty() ? Json(nullptr) : Json(type);
}

void addStatus(Json& object, int32_t status) {
  object["status"] = statusCode(status);
  if (status != 0) object["error"] = statusText(status);
}

void addSummary(Json& event, const CycleSummary& stats) {
  event["cycles"] = stats.cycles;
  event["median_ms"] = milliseconds(stats.median);
  event["p99_ms"] = milliseconds(stats.p99);
  event["max_ms"] = milliseconds(stats.max);
  event["overruns"] = stats.overruns;
}

class JsonReporter final : public Reporter {
 public:
  explicit JsonReporter(std::ostream& out) : out_(out) {}

  void opened(const RunInfo& info) override {
    line_ = info.line;
    Json open = start("open");
    open["build"] = buildName(info.build);
    open["driver"] = info.driverPath;
    open["version"] = info.version;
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
      const int32_t status = result.status();
      for (size_t i = 0; i < group->tags.size(); ++i) {
        const auto& tag = group->tags[i];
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
      if (report.timing->late) {
        Json overrun = start("overrun");
        overrun["cycle"] = report.cycle;
        overrun["late_ms"] = milliseconds(*report.timing->late);
        text += jsonLine(overrun);
      }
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

  void finished(const CycleSummary& stats) override {
    out_ << stats.cycles << ",cycle_stats,,,,,,," << csvField(timingText(stats)) << "\n"
         << std::flush;
  }

 private:
  void row(const std::string& cycle, std::string_view event, std::string_view header,
           std::string_view name, std::string_view address, const Value& value, int32_t status) {
    out_ << cycle << ',' << event << ',' << csvField(header) << ',' << csvField(name) << ','
         << csvField(address) << ',' << typeText(value) << ',' << csvField(valueText(value)) << ','
         << statusCode(status) << ',' << csvField(status != 0 ? statusText(status) : "") << "\n";
  }

  std::ostream& out_;
};

// A text for the terminal: control characters as \xNN, everything else
// (UTF-8 included) as it is.
std::string shown(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(byte));
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

std::string statusCell(int32_t status) {
  return status == 0 ? "ok" : statusCode(status) + " " + statusText(status);
}

// Draws a table in place, fitted to the terminal, over the one drawn
// before; appends it when the terminal's size is not known or too small.
// Rows that do not fit are paged, a page held for kPageHold however fast
// the cycles come, so that it can be read.
class TableCanvas {
 public:
  TableCanvas(std::ostream& out, TableOptions options) : out_(out), options_(std::move(options)) {
    if (!options_.now) options_.now = [] { return std::chrono::steady_clock::now(); };
  }

  void draw(const TableScreen& screen) {
    std::optional<TerminalSize> size;
    if (options_.redraw && options_.terminalSize) size = options_.terminalSize();
    const auto now = options_.now();
    if (!pageShownAt_) {
      pageShownAt_ = now;
    } else if (now - *pageShownAt_ >= kPageHold) {
      ++page_;
      pageShownAt_ = now;
    }
    const auto fitted = size ? fitScreen(screen, *size, page_) : std::nullopt;
    if (fitted) page_ = fitted->page;  // the rows may have become fewer pages

    std::string text;
    if (!fitted) {
      // Appended: nothing is moved over, so nothing can scroll away wrongly.
      if (drawnLines_ > 0 || appended_) text += "\n";
      for (const auto& line : plainScreen(screen)) text += line + "\n";
      drawnLines_ = 0;
      appended_ = true;
    } else {
      if (drawnLines_ > 0 && size->columns == drawnSize_.columns && size->rows == drawnSize_.rows) {
        // Back to the previous table's first line, so that what was printed
        // before the first table stays on the screen.
        text += "\x1b[" + std::to_string(drawnLines_) + "F";
      } else if (drawnLines_ > 0 || appended_) {
        // A resized terminal may have rewrapped the old lines: start afresh.
        text += "\x1b[H\x1b[2J";
      }
      // Each line over the old one, the rest of it erased; then whatever the
      // previous table had below.
      for (const auto& line : fitted->lines) text += line + "\x1b[K\n";
      text += "\x1b[J";
      drawnLines_ = fitted->lines.size();
      drawnSize_ = *size;
      appended_ = false;
    }
    out_ << text << std::flush;
  }

 private:
  std::ostream& out_;
  TableOptions options_;
  size_t drawnLines_ = 0;  // lines of the table on the screen, 0 before the first redraw
  TerminalSize drawnSize_;
  bool appended_ = false;  // the last table was appended
  int page_ = 0;           // the page of rows on the terminal
  std::optional<std::chrono::steady_clock::time_point> pageShownAt_;
};

std::string writeLine(std::string_view header, std::string_view address, std::string_view value,
                      std::string_view status) {
  return "write " + shown(header) + " " + shown(address) + " := " + shown(value) + ": " +
         std::string(status);
}

// Title of one line: build, driver version, remote-line port and its device.
std::string lineTitle(std::string_view build, std::string_view version, std::string_view port,
                      std::string_view device) {
  std::string title = std::string(build) + " driver " + std::string(version);
  if (!port.empty()) {
    title += ", remote line " + std::string(port);
    title += device.empty() ? " (no device)" : " on " + std::string(device);
  }
  return title;
}

class TableReporter final : public Reporter {
 public:
  TableReporter(std::ostream& out, TableOptions options) : canvas_(out, std::move(options)) {}

  void opened(const RunInfo& info) override {
    title_ = "varn-host: " +
             lineTitle(buildName(info.build), info.version, info.portName, info.portDevice);
  }

  void cycle(const CycleReport& report) override {
    if (report.timing && report.timing->late) {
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
      const std::string status = statusCell(result.status());
      for (size_t i = 0; i < group->tags.size(); ++i) {
        const Value& value = result.values[i];
        const std::string valueCell = value.present() ? shown(valueText(value)) : "-";
        screen.rows.push_back(TableRow{shown(group->header), shown(group->tags[i].name),
                                       shown(group->tags[i].address), valueCell, status});
      }
    }
    for (const auto& [write, result] : report.writes) {
      screen.writes.push_back(writeLine(write->header, write->address, valueText(write->value),
                                        statusCell(result.status)));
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

std::unique_ptr<LinesReporter> makeLinesReporter(OutputFormat format, std::ostream& out,
                                                 std::vector<std::string> lines,
                                                 TableOptions table) {
  return std::make_unique<MergedLines>(format, out, std::move(lines), std::move(table));
}

std::string lineFailedEvent(const std::string& line, int exitStatus, const std::string& message) {
  const Json event{
      {"event", "line_failed"}, {"line", line}, {"exit", exitStatus}, {"error", message}};
  return jsonLine(event);
}

}  // namespace varn::host
