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

#include "report_format.h"
#include "varn/host/exit_status.h"

namespace varn::host {

using reporting::Json;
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

namespace reporting {

std::string jsonText(const Json& json) {
  std::string text;
  appendJson(text, json);
  return text;
}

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

void TableCanvas::draw(const TableScreen& screen) {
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

}  // namespace reporting

std::string lineFailedEvent(const std::string& line, int exitStatus, const std::string& message) {
  const Json event{
      {"event", "line_failed"}, {"line", line}, {"exit", exitStatus}, {"error", message}};
  return reporting::jsonLine(event);
}

}  // namespace varn::host
