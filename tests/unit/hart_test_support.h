// Shared by the HART library's unit tests, which are built once per library
// build (morvelhart, tindarhart, varnhart) against the recording platform fake:
// what the build's transport calls look like, and scripting of its replies.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hart_io.h"
#include "platform_fake.h"
#include "qorsdk.h"

#if defined(VARN_HART_MORVELHART)
#include "morvelhart.h"
#elif defined(VARN_HART_TINDARHART)
#include "tindarhart.h"
#elif defined(VARN_HART_VARNHART)
#include "varnhart.h"
#endif

namespace varn::hart::test {

// The transport of the build under test, as the fake records it.
struct TestBuild {
  const char* library;
  bool controller;           // morvelhart and tindarhart
  const char* sendCommand;   // the send-and-receive function
  const char* setTimeout;    // controller builds
  const char* changeSlot;    // controller builds
  const char* lastError;     // controller builds
  int32_t valueReadSuccess;  // the "1" of the four value reads (0 on varnhart)
};

#if defined(VARN_HART_MORVELHART)
inline constexpr TestBuild kTest{
    "morvelhart", true, "uart_SendCmd", "uart_SetTimeOut", "qor_ChangeSlot", "qor_GetLastError", 1};
using Port = int32_t;
#elif defined(VARN_HART_TINDARHART)
inline constexpr TestBuild kTest{
    "tindarhart",          true, "tindar_SendCmd", "tindar_SetTimeOut", "tindar_ChangeSlot",
    "tindar_GetLastError", 1};
using Port = int32_t;
#elif defined(VARN_HART_VARNHART)
inline constexpr TestBuild kTest{"varnhart", false, "Uart_SendCmd", "", "", "", 0};
using Port = uint8_t;
#endif

inline constexpr Port kPort = 7;
inline constexpr uint16_t kTimeout = 300;
inline constexpr int16_t kSlotCode = HART_SLOT_CODE_BASE;  // + slot

inline fake::Recorder& fakePlatform() {
  return fake::recorder();
}

// Scripts the next reply of the send function: its text on success.
inline void reply(const std::string& text) {
  fake::Response response;
  response.result = kTest.controller ? 1 : 0;
  response.text = text;
  fakePlatform().script(kTest.sendCommand, response);
}

// Scripts a transport failure with the given code (controller builds: the
// last error behind a failed send; varnhart: the send's own result).
inline void failure(int code) {
  fake::Response response;
  if (kTest.controller) {
    response.result = 0;
    response.lastError = code;
  } else {
    response.result = code;
  }
  fakePlatform().script(kTest.sendCommand, response);
}

// The recorded call of sending command. varnhart's carries the time-out of
// the exchange and the checksum flag.
inline std::string sendCall(const std::string& command, uint16_t uartTimeout = kTimeout,
                            uint16_t checksum = 0) {
  if (kTest.controller) {
    return std::string(kTest.sendCommand) + "(" + std::to_string(kPort) + ", \"" + command +
           "\", &)";
  }
  return std::string(kTest.sendCommand) + "(" + std::to_string(kPort) + ", \"" + command +
         "\", &, " + std::to_string(uartTimeout) + ", " + std::to_string(checksum) + ", &)";
}

inline std::string timeoutCall(uint16_t timeout = kTimeout) {
  return std::string(kTest.setTimeout) + "(" + std::to_string(kPort) + ", " +
         std::to_string(timeout) + ", 2)";
}

inline std::string slotCall(int slot) {
  return std::string(kTest.changeSlot) + "(" + std::to_string(slot) + ")";
}

inline std::string lastErrorCall() {
  return std::string(kTest.lastError) + "()";
}

// Every recorded call of the transport, in order.
inline std::vector<std::string> transportCalls() {
  if (!kTest.controller) return fakePlatform().callTexts({kTest.sendCommand});
  return fakePlatform().callTexts(
      {kTest.sendCommand, kTest.setTimeout, kTest.changeSlot, kTest.lastError});
}

// The calls a slot command brings about on the controller builds: time-out,
// slot, command. (varnhart: the command alone.)
inline std::vector<std::string> slotExchange(int slot, const std::string& command,
                                             uint16_t uartTimeout = kTimeout) {
  if (!kTest.controller) return {sendCall(command, uartTimeout)};
  return {timeoutCall(), slotCall(slot), sendCall(command)};
}

// A record for the record-based exports.
inline Initk780hCP remoteRecord(int16_t address, uint16_t checksum = 0) {
  Initk780hCP record{};
  record.port = static_cast<uint8_t>(kPort);
  record.portHandle = kPort;
  record.address = address;
  record.slot = -1;
  record.checksum = checksum;
  return record;
}

inline Initk780hCP slotRecord(int16_t slot) {
  Initk780hCP record = remoteRecord(0);
  record.slot = slot;
  return record;
}

// Reply texts used by several tests: eight decimal values, eight hex values.
inline const std::string kEightValues = "+01.000+02.000-03.000+04.000+05.000+06.000+07.000+08.000";
inline const std::string kEightHexValues = "0001000200030004FFFF800000007FFF";

// The build's shared library, loaded on its own (VARN_HART_LIBRARY).
class Library {
 public:
  Library() : handle_(dlopen(VARN_HART_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  bool loaded() const { return handle_ != nullptr; }
  // A symbol by name, or "name@version" for a versioned one.
  void* find(const std::string& symbol) const {
    const size_t at = symbol.find('@');
    if (at == std::string::npos) return dlsym(handle_, symbol.c_str());
    return dlvsym(handle_, symbol.substr(0, at).c_str(), symbol.substr(at + 1).c_str());
  }

 private:
  void* handle_;
};

// Resets the fake before every test.
class HartTest : public ::testing::Test {
 protected:
  void SetUp() override { fakePlatform().reset(); }
};

// An output followed by guard bytes that a call must never touch.
template <typename T>
struct Guarded {
  static constexpr unsigned char kGuard = 0xA5;
  T value;
  unsigned char guard[64];
  Guarded() {
    std::memset(static_cast<void*>(&value), kGuard, sizeof value);
    std::memset(guard, kGuard, sizeof guard);
  }
  bool guardIntact() const {
    for (unsigned char byte : guard) {
      if (byte != kGuard) return false;
    }
    return true;
  }
  bool untouched() const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    for (size_t i = 0; i < sizeof value; ++i) {
      if (bytes[i] != kGuard) return false;
    }
    return guardIntact();
  }
};

}  // namespace varn::hart::test
