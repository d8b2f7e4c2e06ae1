/*
 * Keeps one process-wide trace sink and its context behind a mutex, plus an atomic flag that
 * tracing() reads without locking, so that an exchange can skip building its trace. setTraceSink
 * writes all three under the lock, and traceExchange calls the sink under the same lock, so calls
 * never overlap.
 */
#include "exchange_trace.h"

#include <atomic>
#include <mutex>

namespace varn::serial {
namespace {

struct TraceState {
  std::mutex lock;  // held while the sink runs, so that replacing it waits for the call
  TraceSink sink = nullptr;
  void* context = nullptr;
  std::atomic<bool> on{false};
};

// A function-local static is built on first use, whichever thread or static initializer calls
// first.
TraceState& traceState() {
  static TraceState state;
  return state;
}

}  // namespace

void setTraceSink(TraceSink sink, void* context) {
  TraceState& state = traceState();
  std::lock_guard guard(state.lock);
  state.sink = sink;
  state.context = context;
  state.on.store(sink != nullptr, std::memory_order_relaxed);
}

bool tracing() {
  return traceState().on.load(std::memory_order_relaxed);
}

void traceExchange(const ExchangeTrace& exchange) {
  TraceState& state = traceState();
  std::lock_guard guard(state.lock);
  if (state.sink != nullptr) state.sink(exchange, state.context);
}

}  // namespace varn::serial
