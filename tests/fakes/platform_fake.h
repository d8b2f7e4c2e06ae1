// Recording fake of the platform ABI for unit tests.
//
// libplatform_fake.so exports every platform function (controller SDK, PC
// serial library, TindarSDK, board SDK, outside module libraries, OS
// services). Each call is recorded with its input arguments, in order, and
// answered from a script: a queue of responses per function name, then the
// function's default response. Link a test (or load it) ahead of the real
// platform libraries so that its symbols win.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace varn::fake {

struct Call {
  std::string name;
  std::vector<std::string> args;  // inputs as text; out pointers as "&", null ones as "null"
  std::string text() const;       // name(arg, arg, ...)
};

// What one call answers. Fields a function has no use for are ignored.
struct Response {
  int result = 1;               // the function's result (byte functions take the low byte)
  int lastError = 0;            // qor_GetLastError and tindar_GetLastError after this call
  bool keepsLastError = false;  // the call leaves the last error as it was (lastError unused)
  std::string text;             // reply line, module name
  std::vector<uint32_t> words;  // integer outputs in parameter order
  std::vector<float> reals;     // real outputs (the analog-input array, one real)
  std::vector<uint8_t> bytes;   // byte buffers (EEPROM reads)
};

class Recorder {
 public:
  // Forgets calls, scripts, defaults and the last error.
  void reset();
  // Queues a response for the next call of the named function.
  void script(const std::string& name, Response response);
  // Response of the named function whenever its queue is empty (default: result 1).
  void setDefault(const std::string& name, Response response);
  // Answers every call whose queue is empty in place of the defaults, from the
  // function's name (a fuzzer takes each answer from its input). An empty
  // function gives the defaults back; reset() clears it.
  void setResponder(std::function<Response(std::string_view name)> responder);

  std::vector<Call> calls() const;
  // Calls as texts, optionally only those whose name is in names.
  std::vector<std::string> callTexts(const std::vector<std::string>& names = {}) const;
  void clearCalls();

  // The slot-interrupt routine registered for a slot runs on the caller's thread.
  bool raiseInterrupt(int slot);
  // Milliseconds of fake time passed in os_Sleep.
  uint32_t sleptMs() const;

  // Used by the fake functions.
  Response take(std::string_view name, std::vector<std::string> args);
  int lastError() const;
  void setLastError(int code);
  void registerInterrupt(int slot, void (*routine)(int));
};

Recorder& recorder();

// Argument formatting helpers shared by the fake functions and tests.
std::string arg(long long value);
std::string arg(double value);
std::string arg(const char* text);
std::string outArg(const void* pointer);

}  // namespace varn::fake
