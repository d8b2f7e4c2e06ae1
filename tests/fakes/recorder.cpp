/*
 * Records each platform call a test makes and picks its answer, with all state in one process-wide
 * RecorderState guarded by a recursive mutex. take logs the call, then answers from the name's
 * scripted queue, else the responder, else the name's default, else an empty Response; it also
 * updates the last error and sums sleep time. Tests set answers up, run code, then read calls,
 * texts, the last error and sleep total; reset clears all of it between runs.
 */
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>

#include "platform_fake.h"

namespace varn::fake {
namespace {

struct RecorderState {
  // The responder runs while this is held, so a recursive mutex lets it call back into the
  // recorder on the same thread.
  mutable std::recursive_mutex lock;
  std::vector<Call> calls;
  // std::less<> lets find take a string_view without building a string.
  std::map<std::string, std::deque<Response>, std::less<>> scripts;
  std::map<std::string, Response, std::less<>> defaults;
  std::map<int, void (*)(int)> interrupts;
  std::function<Response(std::string_view)> responder;
  int lastError = 0;
  uint32_t sleptMs = 0;
};

RecorderState& state() {
  static RecorderState instance;
  return instance;
}

}  // namespace

std::string Call::text() const {
  std::string out = name + "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ", ";
    out += args[i];
  }
  return out + ")";
}

void Recorder::reset() {
  auto& s = state();
  std::lock_guard guard(s.lock);
  s.calls.clear();
  s.scripts.clear();
  s.defaults.clear();
  s.interrupts.clear();
  s.responder = nullptr;
  s.lastError = 0;
  s.sleptMs = 0;
}

void Recorder::script(const std::string& name, Response response) {
  auto& s = state();
  std::lock_guard guard(s.lock);
  s.scripts[name].push_back(std::move(response));
}

void Recorder::setDefault(const std::string& name, Response response) {
  auto& s = state();
  std::lock_guard guard(s.lock);
  s.defaults[name] = std::move(response);
}

void Recorder::setResponder(std::function<Response(std::string_view name)> responder) {
  auto& s = state();
  std::lock_guard guard(s.lock);
  s.responder = std::move(responder);
}

std::vector<Call> Recorder::calls() const {
  auto& s = state();
  std::lock_guard guard(s.lock);
  return s.calls;
}

std::vector<std::string> Recorder::callTexts(const std::vector<std::string>& names) const {
  std::vector<std::string> texts;
  for (const auto& call : calls()) {
    // An empty name list keeps every call; otherwise a call is kept when its name matches any
    // listed name.
    bool wanted = names.empty();
    for (const auto& name : names) wanted = wanted || call.name == name;
    if (wanted) texts.push_back(call.text());
  }
  return texts;
}

void Recorder::clearCalls() {
  auto& s = state();
  std::lock_guard guard(s.lock);
  s.calls.clear();
}

Response Recorder::take(std::string_view name, std::vector<std::string> args) {
  auto& s = state();
  std::lock_guard guard(s.lock);
  s.calls.push_back({std::string(name), std::move(args)});
  Response response;
  // Scripted answers are used in order, one per call: with two scripted for a name, its third call
  // falls through to the responder, then the default.
  if (auto queue = s.scripts.find(name); queue != s.scripts.end() && !queue->second.empty()) {
    response = std::move(queue->second.front());
    queue->second.pop_front();
  } else if (s.responder) {
    response = s.responder(name);
  } else if (auto fallback = s.defaults.find(name); fallback != s.defaults.end()) {
    response = fallback->second;
  }
  // Reading the last error must not change it; keepsLastError lets other calls leave it too.
  if (!response.keepsLastError && name != "qor_GetLastError" && name != "tindar_GetLastError") {
    s.lastError = response.lastError;
  }
  // The first argument is read as milliseconds: os_Sleep("50") then os_Sleep("20") gives sleptMs
  // 70.
  if (name == "os_Sleep" && !s.calls.back().args.empty()) {
    s.sleptMs += static_cast<uint32_t>(std::stoul(s.calls.back().args[0]));
  }
  return response;
}

int Recorder::lastError() const {
  auto& s = state();
  std::lock_guard guard(s.lock);
  return s.lastError;
}

void Recorder::setLastError(int code) {
  auto& s = state();
  std::lock_guard guard(s.lock);
  s.lastError = code;
}

void Recorder::registerInterrupt(int slot, void (*routine)(int)) {
  auto& s = state();
  std::lock_guard guard(s.lock);
  s.interrupts[slot] = routine;
}

bool Recorder::raiseInterrupt(int slot) {
  void (*routine)(int) = nullptr;
  {
    auto& s = state();
    std::lock_guard guard(s.lock);
    if (auto it = s.interrupts.find(slot); it != s.interrupts.end()) routine = it->second;
  }
  // The routine runs after the lock is released; false means no routine is registered for the
  // slot.
  if (routine == nullptr) return false;
  routine(slot);
  return true;
}

uint32_t Recorder::sleptMs() const {
  auto& s = state();
  std::lock_guard guard(s.lock);
  return s.sleptMs;
}

Recorder& recorder() {
  static Recorder instance;
  return instance;
}

std::string arg(long long value) {
  return std::to_string(value);
}

std::string arg(double value) {
  char text[32];
  // %g keeps six significant digits, so 1234567.0 is recorded as 1.23457e+06.
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string arg(const char* text) {
  // Text is quoted, so a null pointer (bare null) differs from the string "null".
  if (text == nullptr) return "null";
  return "\"" + std::string(text) + "\"";
}

std::string outArg(const void* pointer) {
  // Only whether an output pointer was given is recorded, not its address, so call texts match
  // from run to run.
  return pointer == nullptr ? "null" : "&";
}

}  // namespace varn::fake
