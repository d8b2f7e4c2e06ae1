/*
 * Formats one QorExchangeTrace as a single --trace line, and printExchangeTrace writes it to
 * standard error as the SDK's trace handler. The start time is worked back from the end time minus
 * the elapsed microseconds.
 */
#include "varn/tools/exchange_trace.h"

#include <cstdio>
#include <ctime>

#include "varn/tools/diagnosis.h"

namespace varn::tools {

std::string printableLine(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Backslash is escaped too, so a literal "\x" in the line cannot pass for an escape: "\"
    // becomes \x5C, and CR becomes \x0D.
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      text.push_back(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(byte));
      text += escape;
    }
  }
  return text;
}

std::string traceLine(const QorExchangeTrace& exchange,
                      std::chrono::system_clock::time_point ended) {
  using namespace std::chrono;
  const auto started = ended - microseconds(exchange.elapsedMicroseconds);
  const std::time_t seconds = system_clock::to_time_t(started);
  std::tm local{};
  localtime_r(&seconds, &local);
  // The hours, minutes and seconds are local time. The milliseconds come from the epoch count
  // modulo 1000, which a time-zone offset does not change.
  const auto millis = duration_cast<milliseconds>(started.time_since_epoch()).count() % 1000;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                local.tm_sec, static_cast<int>(millis));

  std::string line = std::string(stamp) + " ";
  line += exchange.device[0] != '\0' ? exchange.device : "slot-bus";
  line += " > " + printableLine(exchange.command);
  if (!exchange.replyExpected) {
    line += " (sent, no reply read)";
  } else if (exchange.reply[0] != '\0') {
    line += " < " + printableLine(exchange.reply);
  } else {
    line += " < (nothing)";
  }
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, " (%.1f ms, ",
                static_cast<double>(exchange.elapsedMicroseconds) / 1000.0);
  line += elapsed;
  // The line layer takes a '?' reply as a complete exchange; the command was
  // still refused, which the trace must not show as "ok".
  const bool rejected = exchange.replyExpected && exchange.reply[0] == '?';
  // A failing code takes precedence over the '?' check, so "rejected by the module" appears only
  // when the exchange itself returned QOR_OK.
  if (exchange.code != QOR_OK) {
    line += codeText(exchange.code) + " " + std::string(qor_ErrorText(exchange.code));
  } else {
    line += rejected ? "rejected by the module" : "ok";
  }
  return line + ")";
}

extern "C" void printExchangeTrace(const QorExchangeTrace* exchange, void* context) {
  const char* prefix = context != nullptr ? static_cast<const char*>(context) : "";
  // Builds the whole line first and writes it with one fputs, so other threads' stdio writes to
  // stderr cannot split it.
  const std::string line = prefix + traceLine(*exchange, std::chrono::system_clock::now()) + "\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace varn::tools
