// One line per exchange for --trace: when it started, the device, the
// command, the reply, how long it took and how it ended.
#pragma once

#include <qorsdk.h>

#include <chrono>
#include <string>
#include <string_view>

namespace varn::tools {

// Line bytes as text: printable ASCII as it is, anything else as \xNN.
std::string printableLine(std::string_view bytes);

// "12:00:01.234 /dev/pts/3 > $01DI < !01000000A5 (1.9 ms, ok)". ended is
// when the exchange ended; the line shows when it started.
std::string traceLine(const QorExchangeTrace& exchange,
                      std::chrono::system_clock::time_point ended);

// A trace handler that writes traceLine to standard error, for
// qor_SetTraceHandler. context: null, or a C string written before the line.
extern "C" void printExchangeTrace(const QorExchangeTrace* exchange, void* context);

}  // namespace varn::tools
