// A loaded Varn driver build: dlopen, the nine exports resolved by name, and
// calls in UTF-8 with the build's records filled and read byte-exactly.
#pragma once

#include <qorsdk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace varn::host {

enum class Build { Ce, X86 };

// "ce" or "x86".
std::string_view buildName(Build build);
std::optional<Build> buildFromName(std::string_view name);

// Sizes of the driver's fixed stores for one build; the host file is checked
// against them so that nothing is cut inside the driver.
struct BuildLimits {
  size_t headerChars;   // longest header the driver copies whole
  size_t addressChars;  // longest address
  size_t textChars;     // longest text of a value record, terminator excluded
  size_t groupTags;     // tags of one read group
  size_t textTags;      // text-valued tags of one read group
};
const BuildLimits& buildLimits(Build build);

// The communication settings, build-neutral; filled into the build's record.
struct Settings {
  int32_t portIndex = 2;  // the remote line is COM<portIndex + 1>
  int32_t baudRate = 9600;
  int16_t dataBits = 8;
  int32_t stopBitCode = 1;  // 1 or 2
  int32_t parityCode = 2;   // 0 even, 1 odd, 2 none, 3 space, 4 mark
  bool checksum = false;
  std::string portPrefix;  // CE build only: device-name prefix of the remote line
  int32_t timeoutMs = 200;
};

// Port name the driver opens for the remote line with these settings
// ("COM3", or "<PREFIX>3" for the CE build with a prefix); empty when the
// settings open no remote-line port.
std::string remotePortName(Build build, const Settings& settings);

// Port name the build opens for the controller's serial slot bus ("COM0" for
// the CE build, "COM1" for the x86 build).
std::string slotBusPortName(Build build);

// One value as it crosses the interface. type 0 means that the driver wrote
// no record (the finishing call leaves such records alone).
struct Value {
  int32_t type = 0;  // 0 or UDRV_TYPE_INTEGER / _REAL / _TEXT (other codes kept as written)
  int32_t integer = 0;
  double real = 0.0;
  // The real is a single-precision value widened to double, and is shown as
  // that value; the session says so from what the header's store holds.
  bool single = false;
  std::string text;  // UTF-8

  static Value ofInteger(int32_t value);
  static Value ofReal(double value);
  static Value ofText(std::string value);
  bool present() const { return type != 0; }
  bool operator==(const Value&) const = default;
};

struct CallResult {
  int32_t result = 0;
  int32_t status = 0;
  bool ok() const { return result != 0; }
};

struct OpenResult : CallResult {
  std::string version;
};

struct GroupResult {
  CallResult start;
  std::optional<CallResult> finish;  // not called after a failed start
  std::vector<Value> values;         // one per tag; absent where no record was written
  bool ok() const { return start.ok() && finish && finish->ok(); }
  // Status of the failing call, 0 when the group succeeded.
  int32_t status() const;
};

// A driver library that cannot be loaded or lacks an export.
class DriverLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A library that behaves as the other build than the one it is loaded as:
// its records would be read with the wrong layout.
class DriverBuildMismatch : public DriverLoadError {
 public:
  using DriverLoadError::DriverLoadError;
};

// What the platform beneath a loaded driver offers a host, found among the
// libraries the driver loaded (libqorsdk); null where it has none.
struct PlatformAccess {
  int (*lastErrorDetail)(char* text, int capacity, int* osError) = nullptr;
  void (*setTraceHandler)(QorTraceHandler handler, void* context) = nullptr;
  int (*slotCount)() = nullptr;  // the controller's slots, as the driver's open asks
};

class Driver {
 public:
  virtual ~Driver() = default;
  virtual Build build() const = 0;
  virtual const std::string& path() const = 0;

  virtual OpenResult open(const Settings& settings) = 0;
  virtual int32_t close() = 0;
  virtual int32_t getType(std::string_view header) = 0;
  // Calls UDrvValidHeader on a copy and returns the header as the driver left it.
  virtual std::string validHeader(std::string_view header) = 0;
  virtual int32_t validAddress(std::string_view header, std::string_view address) = 0;
  // UDrvReadGroupStart, then (when it succeeded) UDrvReadGroupFinish with the
  // same count. std::length_error past the build's group limit.
  virtual GroupResult readGroup(std::string_view station, std::string_view header,
                                const std::vector<std::string>& addresses) = 0;
  // UDrvWriteItemStart, then UDrvWriteItemFinish when the start succeeded. A
  // text longer than the record's room is std::length_error.
  virtual CallResult writeItem(std::string_view station, std::string_view header,
                               std::string_view address, const Value& value) = 0;
  // The platform the library runs on; none for a driver that is not a loaded library.
  virtual PlatformAccess platform() const { return {}; }
};

// Loads the library at path as the given build. DriverLoadError when dlopen
// fails or any of the nine exports is missing; DriverBuildMismatch when the
// library behaves as the other build (its UDrvValidHeader rewrites an unknown
// header as only the x86 build does).
std::unique_ptr<Driver> loadDriver(const std::string& path, Build build);

// libvarn_<build>.so in the library directory beside the running program:
// the installed one (the install's libdir relative to its bindir), else the
// build tree's ../lib.
std::string defaultDriverPath(Build build);

}  // namespace varn::host
