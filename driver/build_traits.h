// The two builds of the driver, one per controller line. Every difference
// between them lives in these two traits objects; the code asks kBuild and
// branches with `if constexpr`. The build is chosen by the compile definition
// VARN_DRIVER_LINE_X86 (0: CE line, 1: x86 line), set per library in CMake.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "driver_line.h"
#include "host_driver.h"

#ifndef VARN_DRIVER_LINE_X86
#error "VARN_DRIVER_LINE_X86 must be 0 (CE build) or 1 (x86 build)"
#endif

namespace varn::driver {

// Slot modules recognised by name in the slot scan at open.
enum class ModuleKind { K630, K620, K620F, K610, K670, K640, K650, K660, K7502M };

struct ModuleKindEntry {
  std::string_view name;  // compared exactly with the name the controller reports
  ModuleKind kind;
};

// What a failed analog read of the K610/K620F libraries reports: the
// library's result (its low 16 bits) or the SDK's last error.
enum class AnalogFailure { ResultLow16, LastError };

// How the K640 and K650 libraries report an outcome: any non-zero result
// success and 0 failure (reason in the SDK's last error), or 0 success and
// otherwise a 16-bit code.
enum class ModuleResults { NonZeroSucceeds, ZeroSucceeds };

struct CeBuild {
  static constexpr Line line = Line::Ce;
  using HostChar = char16_t;
  using Settings = UDrvSettingsCE;
  using Value = UDrvValueCE;
  using PortNumber = int16_t;
  using TimeoutValue = int32_t;

  static constexpr std::string_view versionText = "v2.16 for Morvel (CE5)";

  // Open and close.
  static constexpr int slotBusPortNumber = 0;       // COM0 reaches the serial slot modules
  static constexpr int lowestRemotePortNumber = 1;  // remote-line port for port numbers >= this
  static constexpr uint32_t slotCountMask = 0xFFFF;
  static constexpr int firstSlot = 0;
  static constexpr int lastSlot = 7;
  static constexpr PortNumber initialPortNumber = 3;
  static constexpr bool resetsDefaultsAtOpen = false;
  static constexpr bool usesPortPrefix = true;
  static constexpr bool keepsAnalogKind = true;
  static constexpr bool hasBoards = true;  // expansion boards: start-up at open, "ZB" tags
  // Scan order of the module names; the first match decides.
  static constexpr std::array<ModuleKindEntry, 8> moduleKinds{{
      {"K630", ModuleKind::K630},
      {"K620", ModuleKind::K620},
      {"K620F", ModuleKind::K620F},
      {"K610", ModuleKind::K610},
      {"K670", ModuleKind::K670},
      {"K640", ModuleKind::K640},
      {"K650", ModuleKind::K650},
      {"K7502M", ModuleKind::K7502M},
  }};

  // Headers.
  static constexpr bool validatesHeaders = false;
  static constexpr bool sharesHeaderCopy = false;  // reads and writes have their own copy
  static constexpr std::size_t headerCopyChars = 19;

  // Stores and delivery.
  static constexpr std::size_t textStoreEntries = 10;
  static constexpr std::size_t valueTextChars = UDRV_TEXT_CHARS_CE;
  static constexpr bool failsWithoutDeliveryRule = false;

  // Remote families.
  static constexpr bool readsDoPlainOnly = false;  // "DO" read: DI/DO operation when field 3 != 0
  static constexpr bool diUsesDioWhenOutputsNonZero = false;  // "DI" read: DI/DO when field 4 > 0
  static constexpr bool wrapsBitNumber = false;               // bit 32 or more reads 0
  static constexpr bool ignoresGatewayPreselectFailure = false;

  // Slot modules.
  static constexpr bool readsAnalogByKind = true;   // "AI" library chosen by the slot's analog kind
  static constexpr uint32_t analogReadPauseMs = 1;  // after every library analog read
  static constexpr AnalogFailure analogFailure = AnalogFailure::ResultLow16;
  static constexpr ModuleResults moduleResults = ModuleResults::NonZeroSucceeds;
  static constexpr bool k7502mDiCounter = false;  // "DICounter" on a K7502M slot: the _MF forms
};

struct X86Build {
  static constexpr Line line = Line::X86;
  using HostChar = char;
  using Settings = UDrvSettingsX86;
  using Value = UDrvValueX86;
  using PortNumber = uint8_t;
  using TimeoutValue = int16_t;

  static constexpr std::string_view versionText = "v2.17 for Tindar";

  static constexpr int slotBusPortNumber = 1;  // COM1 reaches the serial slot modules
  static constexpr int lowestRemotePortNumber = 2;
  static constexpr uint32_t slotCountMask = 0xFF;
  static constexpr int firstSlot = 1;
  static constexpr int lastSlot = 7;
  static constexpr PortNumber initialPortNumber = 0;
  static constexpr bool resetsDefaultsAtOpen = true;
  static constexpr bool usesPortPrefix = false;
  static constexpr bool keepsAnalogKind = false;
  static constexpr bool hasBoards = false;
  static constexpr std::array<ModuleKindEntry, 8> moduleKinds{{
      {"K630", ModuleKind::K630},
      {"K610", ModuleKind::K610},
      {"K620F", ModuleKind::K620F},
      {"K640", ModuleKind::K640},
      {"K650", ModuleKind::K650},
      {"K660", ModuleKind::K660},
      {"K670", ModuleKind::K670},
      {"K7502M", ModuleKind::K7502M},
  }};

  static constexpr bool validatesHeaders = true;
  static constexpr bool sharesHeaderCopy = true;  // reads, writes and validation share one copy
  static constexpr std::size_t headerCopyChars = 51;

  static constexpr std::size_t textStoreEntries = 100;
  static constexpr std::size_t valueTextChars = UDRV_TEXT_CHARS_X86;
  static constexpr bool failsWithoutDeliveryRule = true;

  static constexpr bool readsDoPlainOnly = true;
  static constexpr bool diUsesDioWhenOutputsNonZero = true;
  static constexpr bool wrapsBitNumber = true;  // bit 32 or more is taken modulo 32
  static constexpr bool ignoresGatewayPreselectFailure = true;

  static constexpr bool readsAnalogByKind = false;  // the K620F library reads every slot
  static constexpr uint32_t analogReadPauseMs = 0;
  static constexpr AnalogFailure analogFailure = AnalogFailure::LastError;
  static constexpr ModuleResults moduleResults = ModuleResults::ZeroSucceeds;
  static constexpr bool k7502mDiCounter = true;
};

using ActiveBuild = std::conditional_t<VARN_DRIVER_LINE_X86 != 0, X86Build, CeBuild>;
inline constexpr ActiveBuild kBuild{};
inline constexpr bool kCeLine = kBuild.line == Line::Ce;

using HostChar = ActiveBuild::HostChar;
using Settings = ActiveBuild::Settings;
using Value = ActiveBuild::Value;

}  // namespace varn::driver
