// The backend the environment names: VARN_CONTROLLER a backend library,
// VARN_PLANT the plant of the simulated controller (the default backend).
// The environment is read once, when the platform first asks, so each case
// runs in a fresh process of this program (a death-test child that re-runs
// only its own test) with the environment set before the first operation.
// The child prints each failed check on standard error and exits 1.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "morvelsdk.h"
#include "qorsdk.h"
#include "varn/controller/registry.h"

namespace {

std::string writeTemporary(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

// Checks made in the child process.
class Child {
 public:
  template <class A, class B>
  void equal(const A& actual, const B& expected, const char* what) {
    if (actual == expected) return;
    std::fprintf(stderr, "failed: %s: got %s, expected %s\n", what, text(actual).c_str(),
                 text(expected).c_str());
    failed_ = true;
  }
  [[noreturn]] void end() { std::exit(failed_ ? 1 : 0); }

 private:
  static std::string text(const std::string& s) { return '"' + s + '"'; }
  static std::string text(const char* s) { return text(std::string(s)); }
  template <class T>
  static std::string text(T value) {
    return std::to_string(value);
  }
  bool failed_ = false;
};

// Sets (or with null clears) both variables, as a process starts with them.
void setEnvironment(const char* controller, const char* plant) {
  if (controller != nullptr) {
    setenv("VARN_CONTROLLER", controller, 1);
  } else {
    unsetenv("VARN_CONTROLLER");
  }
  if (plant != nullptr) {
    setenv("VARN_PLANT", plant, 1);
  } else {
    unsetenv("VARN_PLANT");
  }
}

// Runs the lambda (which ends with Child::end) in the child.
#define IN_FRESH_PROCESS(...)                                                                  \
  do {                                                                                         \
    auto childBody = __VA_ARGS__;                                                              \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                                            \
    EXPECT_EXIT(childBody(), ::testing::ExitedWithCode(0), "") << "the child's checks failed"; \
  } while (false)

std::string moduleName(int slot) {
  std::array<char, QOR_MODULE_NAME_SIZE> name{};
  if (!qor_GetModuleName(static_cast<uint8_t>(slot), name.data())) return "(failed)";
  return name.data();
}

void checkControllerPlant(Child& check) {
  check.equal(qor_GetSlotCount(), 8, "slot count");
  check.equal(moduleName(5), "K7502M", "module in slot 5");
  int frequency = 0;
  int duty = 0;
  check.equal(qor_GetBuzzerFreqDuty(&frequency, &duty), 1, "buzzer tone read");
  check.equal(frequency, 2500, "buzzer frequency");
  // The plant's serial slot modules answer behind the backplane port.
  const int handle = uart_Open("COM0,115200,N,8,1");
  check.equal(handle >= 1, true, "backplane port opens");
  uint32_t di = 0;
  uint32_t dout = 0;
  check.equal(qor_ReadDIO_MF(handle, 5, 16, 16, &di, &dout), 1, "K7502M read");
  check.equal(di, 0x8001u, "K7502M inputs");
  std::array<float, QOR_AI_CHANNELS> values{};
  check.equal(qor_ReadAIAll(handle, 7, values.data()), 1, "analog read");
  check.equal(values[1], 1.5f, "analog input 1");
  uart_Close(handle);
}

TEST(EnvironmentBackend, VarnPlantAloneLoadsTheSimulatedController) {
  IN_FRESH_PROCESS([&] {
    setEnvironment(nullptr, VARN_CONTROLLER_PLANT);
    Child check;
    checkControllerPlant(check);
    check.equal(varn::controller::environmentBackendStatus(), QOR_OK, "status");
    check.end();
  });
}

TEST(EnvironmentBackend, NoVariableNoController) {
  IN_FRESH_PROCESS([&] {
    setEnvironment(nullptr, nullptr);
    Child check;
    check.equal(qor_GetSlotCount(), 0, "slot count");
    check.equal(_qor_outp(0x1000, 1), 0, "register write");
    check.equal(qor_GetLastError(), QOR_ERR_NO_CONTROLLER, "register write's error");
    check.equal(varn::controller::environmentBackendStatus(), QOR_OK, "status");
    check.end();
  });
}

// Changing the variables after the first operation changes nothing: no
// operation reads them again.
TEST(EnvironmentBackend, IsReadOnceAtTheFirstOperation) {
  const std::string x86 = writeTemporary("x86-plant.toml", "[controller]\nline = \"x86\"\n");
  IN_FRESH_PROCESS([&] {
    setEnvironment(nullptr, VARN_CONTROLLER_PLANT);
    Child check;
    check.equal(qor_GetSlotCount(), 8, "slot count at the first operation");
    setEnvironment(nullptr, x86.c_str());
    check.equal(qor_GetSlotCount(), 8, "slot count after VARN_PLANT names another plant");
    setEnvironment(VARN_TEST_BACKEND_OLD, x86.c_str());
    check.equal(qor_GetSlotCount(), 8, "slot count after VARN_CONTROLLER names a backend");
    setEnvironment(nullptr, nullptr);
    check.equal(qor_GetSlotCount(), 8, "slot count after both are cleared");
    checkControllerPlant(check);
    check.end();
  });
  IN_FRESH_PROCESS([&] {
    setEnvironment(nullptr, nullptr);
    Child check;
    check.equal(qor_GetSlotCount(), 0, "slot count at the first operation");
    setEnvironment(nullptr, VARN_CONTROLLER_PLANT);
    check.equal(qor_GetSlotCount(), 0, "slot count after VARN_PLANT is set");
    check.end();
  });
  unlink(x86.c_str());
}

// A plant that does not load is reported once, however often the platform asks.
TEST(EnvironmentBackend, BadPlantIsReportedOnce) {
  const std::string bad = writeTemporary("bad-plant.toml", "[controller]\nline = \"arm\"\n");
  IN_FRESH_PROCESS([&] {
    setEnvironment(nullptr, bad.c_str());
    Child check;
    ::testing::internal::CaptureStderr();
    check.equal(qor_GetSlotCount(), 0, "slot count");
    check.equal(qor_GetSlotCount(), 0, "slot count asked again");
    const std::string message = ::testing::internal::GetCapturedStderr();
    check.equal(message,
                "varn: VARN_PLANT: " + bad +
                    ":2: unknown controller line \"arm\" (expected ce or x86); the "
                    "process has no controller\n",
                "report");
    check.equal(varn::controller::environmentBackendStatus(), QOR_ERR_DEVICE, "status");
    check.end();
  });
  unlink(bad.c_str());
}

// A backend library written in C, named by VARN_CONTROLLER, opened with
// VARN_PLANT's value as its configuration.
TEST(EnvironmentBackend, VarnControllerLoadsABackendWrittenInC) {
  IN_FRESH_PROCESS([&] {
    setEnvironment(VARN_TEST_BACKEND_CURRENT, "cfg-7");
    Child check;
    check.equal(qor_GetSlotCount(), 2, "slot count");
    check.equal(moduleName(0), "C-BACKEND", "module in slot 0");
    check.equal(moduleName(1), "cfg-7", "module in slot 1 (the configuration)");
    check.equal(_qor_inp(0x1234), 0x34, "I/O read through the table");
    check.equal(_qor_get_slot_offset(1), 0x200u, "slot base");
    check.equal(qor_SetBackLight(1), 0, "panel operation the backend refuses");
    check.equal(qor_GetLastError(), QOR_ERR_DEVICE, "its error");
    check.equal(varn::controller::environmentBackendStatus(), QOR_OK, "status");
    check.end();
  });
}

struct RefusedRow {
  const char* name;
  const char* library;
  int status;
  const char* reportPart;  // what the report on standard error says of the table
};

class RefusedBackend : public ::testing::TestWithParam<RefusedRow> {};

// A refused backend leaves the process without a controller, reports why
// once, and is not replaced by the simulator although VARN_PLANT is set.
TEST_P(RefusedBackend, LeavesTheProcessWithoutAController) {
  const RefusedRow row = GetParam();
  IN_FRESH_PROCESS([&] {
    setEnvironment(row.library, VARN_CONTROLLER_PLANT);
    Child check;
    ::testing::internal::CaptureStderr();
    check.equal(qor_GetSlotCount(), 0, "slot count");
    check.equal(_qor_inp(0x1000), 0xFF, "register read");
    check.equal(qor_GetLastError(), QOR_ERR_NO_CONTROLLER, "register read's error");
    const std::string report = ::testing::internal::GetCapturedStderr();
    check.equal(varn::controller::environmentBackendStatus(), row.status, "status");
    check.equal(report.rfind("varn: VARN_CONTROLLER: ", 0) == 0, true, "report's lead");
    check.equal(report.find(row.reportPart) != std::string::npos, true, "report's reason");
    check.equal(report.find('\n') == report.size() - 1, true, "one line, reported once");
    if (report.find(row.reportPart) == std::string::npos) std::fputs(report.c_str(), stderr);
    check.end();
  });
}

INSTANTIATE_TEST_SUITE_P(
    Tables, RefusedBackend,
    ::testing::Values(RefusedRow{"OldVersion", VARN_TEST_BACKEND_OLD, QOR_ERR_BACKEND_OLD,
                                 "backend table version 0, older than 1 (QOR_ERR_BACKEND_OLD)"},
                      RefusedRow{"ForeignTable", VARN_TEST_BACKEND_FOREIGN, QOR_ERR_BACKEND_FOREIGN,
                                 "not a backend table (QOR_ERR_BACKEND_FOREIGN)"},
                      RefusedRow{"NoEntryPoint", VARN_TEST_NO_ENTRY, QOR_ERR_BACKEND_LOAD,
                                 "has no varn_GetBackendTable"},
                      RefusedRow{"NoLibrary", "/nonexistent/libvarn_backend.so",
                                 QOR_ERR_BACKEND_LOAD,
                                 "cannot load /nonexistent/libvarn_backend.so"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
