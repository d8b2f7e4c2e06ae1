#include "varn/host/report.h"

#include <host_driver.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace varn::host {

std::optional<OutputFormat> outputFormatFromName(std::string_view name) {
  if (name == "table") return OutputFormat::Table;
  if (name == "json") return OutputFormat::Json;
  if (name == "csv") return OutputFormat::Csv;
  return std::nullopt;
}

std::string valueText(const Value& value) {
  switch (value.type) {
    case UDRV_TYPE_INTEGER:
      return std::to_string(value.integer);
    case UDRV_TYPE_REAL: {
      char text[32];
      const auto [end, ec] = std::to_chars(text, text + sizeof text, value.real);
      return ec == std::errc() ? std::string(text, end) : std::string("?");
    }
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

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(byte));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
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

// Printable form of a text for the terminal: control characters as \xNN.
std::string printable(std::string_view text) {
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

std::string jsonValue(const Value& value) {
  switch (value.type) {
    case UDRV_TYPE_INTEGER:
      return std::to_string(value.integer);
    case UDRV_TYPE_REAL:
      return std::isfinite(value.real) ? valueText(value) : "null";
    case UDRV_TYPE_TEXT:
      return jsonString(value.text);
    default:
      return "null";
  }
}

std::string jsonStatus(int32_t status) {
  std::string out = "\"status\":" + std::to_string(status);
  if (status != 0) out += ",\"error\":" + jsonString(statusText(status));
  return out;
}

class JsonReporter final : public Reporter {
 public:
  explicit JsonReporter(std::ostream& out) : out_(out) {}

  void opened(const RunInfo& info) override {
    out_ << "{\"event\":\"open\",\"build\":" << jsonString(buildName(info.build))
         << ",\"driver\":" << jsonString(info.driverPath)
         << ",\"version\":" << jsonString(info.version)
         << ",\"port\":" << jsonString(info.portName);
    if (!info.portDevice.empty()) out_ << ",\"device\":" << jsonString(info.portDevice);
    out_ << "}\n" << std::flush;
  }

  void cycle(const CycleReport& report) override {
    const std::string cycle = std::to_string(report.cycle);
    for (const auto& [write, result] : report.writes) {
      out_ << "{\"event\":\"write\",\"cycle\":" << cycle
           << ",\"header\":" << jsonString(write->header) << ",\"name\":" << jsonString(write->name)
           << ",\"address\":" << jsonString(write->address)
           << ",\"value\":" << jsonValue(write->value) << "," << jsonStatus(result.status) << "}\n";
    }
    for (const auto& [group, result] : report.groups) {
      const int32_t status = result.status();
      for (size_t i = 0; i < group->tags.size(); ++i) {
        const auto& tag = group->tags[i];
        const Value& value = result.values[i];
        const std::string type = typeText(value);
        out_ << "{\"event\":\"read\",\"cycle\":" << cycle
             << ",\"header\":" << jsonString(group->header) << ",\"name\":" << jsonString(tag.name)
             << ",\"address\":" << jsonString(tag.address)
             << ",\"type\":" << (type.empty() ? "null" : jsonString(type))
             << ",\"value\":" << jsonValue(value) << "," << jsonStatus(status) << "}\n";
      }
    }
    out_ << std::flush;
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
         << status << ',' << csvField(status != 0 ? statusText(status) : "") << "\n";
  }

  std::ostream& out_;
};

// Redraws its table in place every cycle.
class TableReporter final : public Reporter {
 public:
  explicit TableReporter(std::ostream& out) : out_(out) {}

  void opened(const RunInfo& info) override {
    title_ = "varn-host: " + std::string(buildName(info.build)) + " driver " + info.version;
    if (!info.portName.empty()) {
      title_ += ", remote line " + info.portName;
      if (!info.portDevice.empty()) title_ += " on " + info.portDevice;
    }
  }

  void cycle(const CycleReport& report) override {
    using Row = std::array<std::string, 5>;
    std::vector<Row> rows{Row{"HEADER", "NAME", "ADDRESS", "VALUE", "STATUS"}};
    for (const auto& [group, result] : report.groups) {
      const int32_t status = result.status();
      const std::string statusCell =
          status == 0 ? "ok" : statusCode(status) + " " + statusText(status);
      for (size_t i = 0; i < group->tags.size(); ++i) {
        const Value& value = result.values[i];
        std::string shown = value.present() ? printable(valueText(value)) : "-";
        if (value.type == UDRV_TYPE_REAL) {
          char text[32];
          std::snprintf(text, sizeof text, "%.7g", value.real);
          shown = text;
        }
        rows.push_back(
            Row{group->header, group->tags[i].name, group->tags[i].address, shown, statusCell});
      }
    }
    std::array<size_t, 5> widths{};
    for (const auto& row : rows) {
      for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }

    // Back over the previous table and clear below, so that the lines printed
    // before the first table stay on the screen.
    std::string screen;
    if (lines_ > 0) screen = "\x1b[" + std::to_string(lines_) + "F\x1b[J";
    screen += title_ + "\ncycle " + std::to_string(report.cycle) + "\n\n";
    for (const auto& row : rows) {
      for (size_t c = 0; c < row.size(); ++c) {
        screen += row[c];
        if (c + 1 < row.size()) screen += std::string(widths[c] - row[c].size() + 2, ' ');
      }
      screen += "\n";
    }
    for (const auto& [write, result] : report.writes) {
      screen += "\nwrite " + write->header + " " + write->address +
                " := " + printable(valueText(write->value)) + ": " +
                (result.ok() ? std::string("ok")
                             : statusCode(result.status) + " " + statusText(result.status));
    }
    if (!report.writes.empty()) screen += "\n";
    lines_ = static_cast<size_t>(std::count(screen.begin(), screen.end(), '\n'));
    out_ << screen << std::flush;
  }

 private:
  std::ostream& out_;
  std::string title_;
  size_t lines_ = 0;  // lines of the table on the screen
};

}  // namespace

std::unique_ptr<Reporter> makeReporter(OutputFormat format, std::ostream& out) {
  switch (format) {
    case OutputFormat::Json:
      return std::make_unique<JsonReporter>(out);
    case OutputFormat::Csv:
      return std::make_unique<CsvReporter>(out);
    case OutputFormat::Table:
      break;
  }
  return std::make_unique<TableReporter>(out);
}

}  // namespace varn::host
