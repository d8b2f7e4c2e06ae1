#include "varn/host/report.h"

#include <host_driver.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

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

// The JSON library's shortest round-trip form of a finite real, so that JSON
// and the text formats print a real alike.
std::string realText(double real) {
  if (std::isnan(real)) return "nan";
  if (std::isinf(real)) return real > 0 ? "inf" : "-inf";
  return Json(real).dump();
}

}  // namespace

std::string valueText(const Value& value) {
  switch (value.type) {
    case UDRV_TYPE_INTEGER:
      return std::to_string(value.integer);
    case UDRV_TYPE_REAL:
      return realText(value.real);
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

namespace {

// Texts from a device may hold bytes that are not UTF-8: they are written
// as U+FFFD rather than stopping the output.
std::string jsonLine(const Json& object) {
  return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

Json jsonValue(const Value& value) {
  switch (value.type) {
    case UDRV_TYPE_INTEGER:
      return value.integer;
    case UDRV_TYPE_REAL:
      return std::isfinite(value.real) ? Json(value.real) : Json(nullptr);
    case UDRV_TYPE_TEXT:
      return value.text;
    default:
      return nullptr;
  }
}

void addStatus(Json& object, int32_t status) {
  object["status"] = statusCode(status);
  if (status != 0) object["error"] = statusText(status);
}

class JsonReporter final : public Reporter {
 public:
  explicit JsonReporter(std::ostream& out) : out_(out) {}

  void opened(const RunInfo& info) override {
    Json open{{"event", "open"},
              {"build", buildName(info.build)},
              {"driver", info.driverPath},
              {"version", info.version}};
    open["port"] = info.portName.empty() ? Json(nullptr) : Json(info.portName);
    open["device"] = info.portDevice.empty() ? Json(nullptr) : Json(info.portDevice);
    out_ << jsonLine(open) << std::flush;
  }

  void cycle(const CycleReport& report) override {
    std::string text;
    for (const auto& [write, result] : report.writes) {
      Json event{{"event", "write"},          {"cycle", report.cycle},
                 {"header", write->header},   {"name", write->name},
                 {"address", write->address}, {"value", jsonValue(write->value)}};
      addStatus(event, result.status);
      text += jsonLine(event);
    }
    for (const auto& [group, result] : report.groups) {
      const int32_t status = result.status();
      for (size_t i = 0; i < group->tags.size(); ++i) {
        const auto& tag = group->tags[i];
        const Value& value = result.values[i];
        const std::string type = typeText(value);
        Json event{{"event", "read"},          {"cycle", report.cycle},
                   {"header", group->header},  {"name", tag.name},
                   {"address", tag.address},   {"type", type.empty() ? Json(nullptr) : Json(type)},
                   {"value", jsonValue(value)}};
        addStatus(event, status);
        text += jsonLine(event);
      }
    }
    out_ << text << std::flush;
  }

 private:
  std::ostream& out_;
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
    out_ << std::flush;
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

// Redraws its table in place every cycle, fitted to the terminal; appends it
// when the terminal's size is not known or too small.
class TableReporter final : public Reporter {
 public:
  TableReporter(std::ostream& out, TableOptions options)
      : out_(out), options_(std::move(options)) {}

  void opened(const RunInfo& info) override {
    title_ = "varn-host: " + std::string(buildName(info.build)) + " driver " + info.version;
    if (!info.portName.empty()) {
      title_ += ", remote line " + info.portName;
      title_ += info.portDevice.empty() ? " (no device)" : " on " + info.portDevice;
    }
  }

  void cycle(const CycleReport& report) override {
    const TableScreen screen = screenOf(report);
    std::optional<TerminalSize> size;
    if (options_.redraw && options_.terminalSize) size = options_.terminalSize();
    const auto fitted = size ? fitScreen(screen, *size) : std::nullopt;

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
      for (const auto& line : *fitted) text += line + "\x1b[K\n";
      text += "\x1b[J";
      drawnLines_ = fitted->size();
      drawnSize_ = *size;
      appended_ = false;
    }
    out_ << text << std::flush;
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
      screen.writes.push_back("write " + shown(write->header) + " " + shown(write->address) +
                              " := " + shown(valueText(write->value)) + ": " +
                              statusCell(result.status));
      if (!result.ok()) ++screen.failedWrites;
    }
    return screen;
  }

  std::ostream& out_;
  TableOptions options_;
  std::string title_;
  size_t drawnLines_ = 0;  // lines of the table on the screen, 0 before the first redraw
  TerminalSize drawnSize_;
  bool appended_ = false;  // the last table was appended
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

}  // namespace varn::host
