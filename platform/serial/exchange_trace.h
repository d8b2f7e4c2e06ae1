// A process-wide listener to every exchange on every line of this library:
// what a trace option of a tool prints. Off unless a sink is set; an exchange
// then costs one relaxed atomic load more.
#pragma once

#include <chrono>
#include <string_view>

namespace varn::serial {

struct ExchangeTrace {
  std::string_view device;    // the device path; empty for an adopted descriptor (the slot bus)
  std::string_view command;   // as framed on the wire, checksum digits included, without the CR
  std::string_view reply;     // the reply line without its CR; empty when none was read
  bool replyExpected = true;  // false for a command sent without reading a reply
  int code = 0;               // QOR_OK or the failure's code
  std::chrono::steady_clock::duration elapsed{};  // from the call to its end
};

using TraceSink = void (*)(const ExchangeTrace& exchange, void* context);

// Sets the sink (null: off). The sink runs on the thread of the exchange,
// one call at a time; it must not set the sink itself. After the call that
// turns it off or replaces it returns, the old sink is no longer running.
void setTraceSink(TraceSink sink, void* context);
bool tracing();
// Hands an exchange to the sink, if one is set.
void traceExchange(const ExchangeTrace& exchange);

}  // namespace varn::serial
