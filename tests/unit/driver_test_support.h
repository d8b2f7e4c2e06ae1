// Shared fixture of the driver unit tests. The same test sources build once
// per driver build (driver_ce_unit_test, driver_x86_unit_test); expectations
// that differ per build are written out for both lines and picked with
// perLine(ce, x86).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver_state.h"
#include "exports.h"
#include "host_text.h"
#include "platform_fake.h"
#include "tag_grammar.h"
#include "udrv_status.h"

namespace varn::driver::test {

using fake::recorder;
using fake::Response;

inline constexpr bool kCe = kCeLine;

template <typename T>
T perLine(T ce, T x86) {
  return kCe ? ce : x86;
}

// Handles the fake hands out at open.
inline constexpr int kSlotBusHandle = 7;
inline constexpr int kRemoteHandle = 9;

using HostString = std::basic_string<HostChar>;

inline HostString host(std::string_view ascii) {
  HostString text;
  for (const char c : ascii) text.push_back(toHostChar(c));
  return text;
}

inline std::string narrow(const HostChar* text) {
  std::string out;
  for (; *text != HostChar{}; ++text) out.push_back(toNarrowChar(*text));
  return out;
}

// The settings of an open; the setters chain: OpenSettings{}.port(2).baud(19200).
struct OpenSettings {
  int32_t portIndex = 2;
  int32_t baudRate = 9600;
  int16_t dataBits = 8;
  int32_t stopBitCode = 1;
  int32_t parityCode = UDRV_PARITY_NONE;
  char checksumFlag = '0';
  std::string_view prefixText;  // CE only
  int32_t timeoutMs = 250;

  OpenSettings& port(int32_t index) {
    portIndex = index;
    return *this;
  }
  OpenSettings& baud(int32_t rate) {
    baudRate = rate;
    return *this;
  }
  OpenSettings& data(int16_t bits) {
    dataBits = bits;
    return *this;
  }
  OpenSettings& stop(int32_t code) {
    stopBitCode = code;
    return *this;
  }
  OpenSettings& parity(int32_t code) {
    parityCode = code;
    return *this;
  }
  OpenSettings& checksum(char flag) {
    checksumFlag = flag;
    return *this;
  }
  OpenSettings& prefix(std::string_view text) {
    prefixText = text;
    return *this;
  }
  OpenSettings& timeout(int32_t ms) {
    timeoutMs = ms;
    return *this;
  }
};

// Only the CE record has a port-name prefix.
template <typename BuildSettings>
void setPrefix(BuildSettings& settings, std::string_view prefix) {
  if constexpr (requires { settings.portPrefix; }) {
    for (std::size_t i = 0; i < prefix.size(); ++i) settings.portPrefix[i] = toHostChar(prefix[i]);
  }
}

inline Settings makeSettings(const OpenSettings& wanted) {
  Settings settings;
  std::memset(&settings, 0, sizeof settings);
  settings.portIndex = wanted.portIndex;
  settings.baudRate = wanted.baudRate;
  settings.dataBits = wanted.dataBits;
  settings.stopBitCode = wanted.stopBitCode;
  settings.parityCode = wanted.parityCode;
  settings.checksumFlag = static_cast<decltype(settings.checksumFlag)>(wanted.checksumFlag);
  settings.timeoutMs = static_cast<decltype(settings.timeoutMs)>(wanted.timeoutMs);
  setPrefix(settings, wanted.prefixText);
  return settings;
}

// Value records prefilled with a byte pattern, so that untouched bytes show.
inline constexpr unsigned char kUntouched = 0xAB;

inline std::vector<Value> records(std::size_t count) {
  std::vector<Value> values(count);
  std::memset(values.data(), kUntouched, count * sizeof(Value));
  return values;
}

inline int32_t untouchedType() {
  int32_t type;
  std::memset(&type, kUntouched, sizeof type);
  return type;
}

inline Value integerValue(int32_t integer) {
  Value value{};
  value.type = UDRV_TYPE_INTEGER;
  value.value.integer = integer;
  return value;
}

inline Value realValue(double real) {
  Value value{};
  value.type = UDRV_TYPE_REAL;
  value.value.real = real;
  return value;
}

// Answers of the recording fake.
inline Response answer(int result) {
  Response response;
  response.result = result;
  return response;
}
inline Response failure(int lastError) {
  Response response;
  response.result = 0;
  response.lastError = lastError;
  return response;
}
// uart_Open's failure: -1 and the reason.
inline Response openFailure(int lastError) {
  Response response;
  response.result = -1;
  response.lastError = lastError;
  return response;
}
inline Response text(std::string reply) {
  Response response;
  response.text = std::move(reply);
  return response;
}
inline Response words(std::vector<uint32_t> outputs) {
  Response response;
  response.words = std::move(outputs);
  return response;
}
inline Response reals(std::vector<float> outputs) {
  Response response;
  response.reals = std::move(outputs);
  return response;
}

// Numbers the finishing call delivered, by position; nothing where it
// delivered none.
using Numbers = std::vector<std::optional<double>>;

struct CallResult {
  int32_t result;
  int32_t status;
};

// A record the finishing call filled with a number: its integer or its real.
inline void expectDeliveredNumber(const Value& record, double expected) {
  if (record.type == UDRV_TYPE_INTEGER) {
    EXPECT_EQ(record.value.integer, expected);
  } else {
    ASSERT_EQ(record.type, UDRV_TYPE_REAL) << "no number delivered";
    EXPECT_EQ(record.value.real, expected);
  }
}

// Table cases print by their name (or header) in failure messages. (The
// unnamed namespace is the one the test files' cases live in.)
namespace {
template <typename Case>
requires requires(const Case& c) {
  std::string_view(c.name);
}
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}
template <typename Case>
requires(
    requires(const Case& c) { std::string_view(c.header); } &&
    !requires(const Case& c) { c.name; }) void PrintTo(const Case& c, std::ostream* os) {
  *os << c.header;
}
}  // namespace

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder().reset();
    // Each test starts on a freshly loaded driver. Only loading resets what
    // the driver keeps from call to call (the CE build's settings, the
    // counter configuring, the stores), so this stands in for it.
    state() = DriverState{};
  }

  // Opens the driver on a controller with (or without) slots; the slot-bus
  // port gets kSlotBusHandle and the remote-line port kRemoteHandle. The
  // recorded calls are cleared afterwards.
  void open(OpenSettings wanted = {}, bool slots = true) {
    recorder().script("qor_GetSlotCount", answer(slots ? 8 : 0));
    if (slots) recorder().script("uart_Open", answer(kSlotBusHandle));
    recorder().setDefault("uart_Open", answer(kRemoteHandle));
    const Settings settings = makeSettings(wanted);
    HostChar version[UDRV_VERSION_CAPACITY] = {};
    int32_t status = -1;
    ASSERT_EQ(UDrvOpen(nullptr, &settings, version, &status), 1);
    ASSERT_EQ(status, 0);
    recorder().clearCalls();
  }

  // Opens on a controller with slots whose scan reports the named modules
  // (slot -> name; the other slots are empty). The start-up calls are cleared.
  void openWithModules(const std::vector<std::pair<int, std::string>>& modules) {
    for (int slot = kBuild.firstSlot; slot <= kBuild.lastSlot; ++slot) {
      std::string name;
      for (const auto& [moduleSlot, moduleName] : modules) {
        if (moduleSlot == slot) name = moduleName;
      }
      recorder().script("qor_GetModuleName", text(name));
    }
    open();
  }

  CallResult read(std::string_view header, const std::vector<std::string_view>& addresses,
                  std::string_view station = "") {
    std::vector<HostString> texts;
    for (const auto address : addresses) texts.push_back(host(address));
    std::vector<const HostChar*> pointers;
    for (const auto& text : texts) pointers.push_back(text.c_str());
    const HostString headerText = host(header);
    const HostString stationText = host(station);
    CallResult call{};
    call.status = -1;
    call.result = UDrvReadGroupStart(stationText.c_str(), headerText.c_str(), pointers.data(),
                                     static_cast<int32_t>(pointers.size()), &call.status);
    return call;
  }

  CallResult finish(std::vector<Value>& values) {
    CallResult call{};
    call.status = -1;
    call.result =
        UDrvReadGroupFinish(values.data(), static_cast<int32_t>(values.size()), &call.status);
    return call;
  }

  // What the finishing call delivers for the group just read, by position:
  // the number of the record, or nothing where the group served no value
  // (the record left untouched).
  Numbers deliveredNumbers(std::size_t count) {
    auto values = records(count);
    finish(values);
    Numbers numbers;
    for (const Value& record : values) {
      if (record.type == UDRV_TYPE_INTEGER) {
        numbers.emplace_back(record.value.integer);
      } else if (record.type == UDRV_TYPE_REAL) {
        numbers.emplace_back(record.value.real);
      } else {
        numbers.emplace_back();
      }
    }
    return numbers;
  }

  // Leaves mark at the integer store's first count positions: a group of
  // remote counter reads that each answer it. Needs the remote line open.
  void markIntegers(int32_t mark, std::size_t count) {
    for (std::size_t p = 0; p < count; ++p) {
      recorder().script("qor_ReadCNT", words({static_cast<uint32_t>(mark)}));
    }
    const std::vector<std::string_view> addresses(count, "5:-1:0:0:1");
    ASSERT_EQ(read("Counter", addresses).result, 1);
    recorder().clearCalls();
  }

  // The same for the real store, with remote analog-output reads.
  void markReals(float mark, std::size_t count) {
    for (std::size_t p = 0; p < count; ++p) recorder().script("qor_ReadAO", reals({mark}));
    const std::vector<std::string_view> addresses(count, "2:-1:0:4:0");
    ASSERT_EQ(read("AO", addresses).result, 1);
    recorder().clearCalls();
  }

  // The integer ("SMINT") or real ("SMFLOAT") store's first count positions
  // as the groups left them. Only the CE build reads the stores back; the
  // x86 build delivers nothing for these headers.
  Numbers storedIntegers(std::size_t count) { return readBack("SMINT", count); }
  Numbers storedReals(std::size_t count) { return readBack("SMFLOAT", count); }

  // The texts the finishing call delivers for the group just read, by
  // position; nullopt where it delivered none.
  std::vector<std::optional<std::string>> deliveredTexts(std::size_t count) {
    auto values = records(count);
    finish(values);
    std::vector<std::optional<std::string>> texts;
    for (const Value& record : values) {
      if (record.type == UDRV_TYPE_TEXT) {
        texts.emplace_back(narrow(record.value.text));
      } else {
        texts.emplace_back();
      }
    }
    return texts;
  }

  CallResult write(std::string_view header, std::string_view address, const Value& value) {
    const HostString headerText = host(header);
    const HostString addressText = host(address);
    const HostString station = host("");
    CallResult call{};
    call.status = -1;
    call.result = UDrvWriteItemStart(station.c_str(), headerText.c_str(), addressText.c_str(),
                                     &value, &call.status);
    return call;
  }

  Numbers readBack(std::string_view header, std::size_t count) {
    EXPECT_EQ(read(header, {}).result, 1);
    return deliveredNumbers(count);
  }

  static std::vector<std::string> calls(const std::vector<std::string>& names = {}) {
    return recorder().callTexts(names);
  }
};

}  // namespace varn::driver::test
