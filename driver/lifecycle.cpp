#include "lifecycle.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string_view>

#include "board_libraries.h"
#include "driver_state.h"
#include "host_text.h"
#include "outcome.h"
#include "qor_k610.h"
#include "qor_k620f.h"
#include "qor_k630.h"
#include "qor_k640.h"
#include "qor_k650.h"
#include "qor_k670.h"
#include "qorsdk.h"
#include "udrv_status.h"
#include "zbboardsdk.h"

namespace varn::driver {
namespace {

constexpr int kSlotBusBaud = 115200;
constexpr std::size_t kPortTextBytes = 64;
constexpr std::size_t kPrefixChars = UDRV_PREFIX_USED_CE;

// Parity code of the settings to the letter of the port-open text. An unknown
// code gives the empty letter, with which the port opens without parity.
constexpr std::array<const char*, 5> kParityLetters = {"E", "O", "N", "S", "M"};

const char* parityLetter(int32_t code) {
  return code >= 0 && code < static_cast<int32_t>(kParityLetters.size())
             ? kParityLetters[static_cast<std::size_t>(code)]
             : "";
}

// A failure is not reported: the slot-bus port stays closed, and the on-board
// tags that need it fail with the SDK's code for a port that is not open.
void openSlotBusPort(Ports& ports) {
  std::array<char, kPortTextBytes> text{};
  std::snprintf(text.data(), text.size(), "COM%d,%d,N,8,1", kBuild.slotBusPortNumber, kSlotBusBaud);
  const int handle = uart_Open(text.data());
  if (handle != kNoPort) ports.slotBus = handle;
}

// Closes a port the driver holds and forgets it, so that it is closed exactly
// once. The close's result, or nothing for a port not held.
std::optional<int32_t> closePort(int32_t& handle) {
  if (handle == kNoPort) return std::nullopt;
  const int32_t result = uart_Close(handle);
  handle = kNoPort;
  return result;
}

// The result of the last close performed; 1 when no port was held.
int32_t closePorts(Ports& ports) {
  int32_t result = 1;
  if (const auto closed = closePort(ports.slotBus)) result = *closed;
  if (const auto closed = closePort(ports.remote)) result = *closed;
  return result;
}

// An open that fails closes the ports it had opened.
Outcome failOpen(Ports& ports, Outcome failure) {
  closePorts(ports);
  return failure;
}

// Called only by the builds whose open resets the defaults.
[[maybe_unused]] void resetDefaults(LineSettings& line, ErrorRecord& errors) {
  line.timeoutMs = 200;
  errors.lastError = 0;
  line.portNumber = 2;
  line.baudRate = 9600;
  line.dataBits = 8;
  line.stopBits = 0;
  line.checksum = 0;
}

void copySettings(const Settings& settings, LineSettings& line) {
  const uint32_t portIndex = static_cast<uint32_t>(settings.portIndex);
  // The x86 line reads only the index's low 8 bits; its port number is 8 bits
  // wide, so the conversion keeps exactly those.
  line.portNumber = static_cast<ActiveBuild::PortNumber>(portIndex + 1);
  line.baudRate = settings.baudRate;
  line.dataBits = settings.dataBits;
  line.timeoutMs = settings.timeoutMs;
  line.checksum = (settings.checksumFlag & 0xFF) == UDRV_CHECKSUM_ON ? 1 : 0;
  if (settings.stopBitCode == 1 || settings.stopBitCode == 2) {
    line.stopBits = static_cast<int16_t>(settings.stopBitCode);
  }
}

// The CE port-name prefix: its first characters, 8-bit. (A template, so that
// the x86 record, which has no prefix, never meets the field.)
template <typename BuildSettings>
std::array<char, kPrefixChars + 1> portPrefix(const BuildSettings& settings) {
  std::array<char, kPrefixChars + 1> prefix{};
  if constexpr (kBuild.usesPortPrefix) {
    for (std::size_t i = 0; i < kPrefixChars && settings.portPrefix[i] != 0; ++i) {
      prefix[i] = toNarrowChar(settings.portPrefix[i]);
    }
  }
  return prefix;
}

Outcome openRemoteLine(const Settings& settings, const LineSettings& line, Ports& ports,
                       ErrorRecord& errors) {
  const char* parity = parityLetter(settings.parityCode);
  const auto prefix = portPrefix(settings);
  const bool byPrefix = prefix[0] != '\0';
  if (!byPrefix && line.portNumber < kBuild.lowestRemotePortNumber) return Outcome::success();

  std::array<char, kPortTextBytes> text{};
  std::snprintf(text.data(), text.size(), "%s%d,%d,%s,%d,%d", byPrefix ? prefix.data() : "COM",
                static_cast<int>(line.portNumber), static_cast<int>(line.baudRate), parity,
                static_cast<int>(line.dataBits), static_cast<int>(line.stopBits));
  const int handle = uart_Open(text.data());
  if (handle == kNoPort) {
    errors.lastError = qor_GetLastError();
    return Outcome::failure(errors.lastError);
  }
  ports.remote = handle;
  // A time-out the port refuses would leave it on an earlier one: every
  // exchange would wait for a time the host never set.
  if ((uart_SetTimeOut(handle, line.timeoutMs, QOR_TIMEOUT_KIND_DRIVER) & 0xFF) == 0) {
    errors.lastError = qor_GetLastError();
    return Outcome::failure(UDRV_STATUS_BAD_TIMEOUT);
  }
  // Without the port's checksum every reply would fail its verification.
  if (line.checksum == 1) return sdkOutcome(errors, uart_EnableCheckSum(handle, 1));
  return Outcome::success();
}

const ModuleKind* classifyModule(std::string_view name) {
  for (const ModuleKindEntry& entry : kBuild.moduleKinds) {
    if (entry.name == name) return &entry.kind;
  }
  return nullptr;
}

// Start-up action of a recognised module; the libraries' results are not examined.
void startModule(int slot, ModuleKind kind, SlotTables& slots) {
  const std::size_t index = static_cast<std::size_t>(slot);
  switch (kind) {
    case ModuleKind::K630:
      qor_k630_Initial(slot);
      for (int channel = 0; channel < QOR_K630_CHANNELS; ++channel) {
        qor_k630_VoltageOut(slot, channel, 0.0f);
      }
      break;
    case ModuleKind::K620:
    case ModuleKind::K620F:
      qor_k620f_Init(slot);
      if constexpr (kBuild.keepsAnalogKind) slots.analogKind[index] = 1;
      break;
    case ModuleKind::K610:
      qor_k610_Init(slot);
      if constexpr (kBuild.keepsAnalogKind) slots.analogKind[index] = 2;
      break;
    case ModuleKind::K670:
      qor_k670_Init(slot);
      break;
    case ModuleKind::K640:
      qor_k640_InitDriver(slot);
      break;
    case ModuleKind::K650:
      qor_k650_Init(slot);
      break;
    case ModuleKind::K660:
      break;
    case ModuleKind::K7502M:
      slots.k7502m[index] = 1;
      break;
  }
}

void scanSlots(SlotTables& slots) {
  static_assert(kBuild.lastSlot < static_cast<int>(kSlotTableSize));
  for (int slot = kBuild.firstSlot; slot <= kBuild.lastSlot; ++slot) {
    std::array<char, QOR_MODULE_NAME_SIZE> name{};
    qor_GetModuleName(slot, name.data());
    name.back() = '\0';
    if (const ModuleKind* kind = classifyModule(name.data())) startModule(slot, *kind, slots);
  }
}

// Results are not examined: a missing board shows up when its tags are used.
// The body is discarded in a build without boards, so that build never
// references the board SDK, whatever the optimisation level.
void startBoards() {
  if constexpr (kBuild.hasBoards) {
    ZBB_Init(0);
    ZB301_Init();
    ZB302_Init();
    ZB302K_Init();
  }
}

}  // namespace

Outcome openDriver(const Settings* settings, HostChar* version) {
  DriverState& st = state();
  if (version != nullptr) {
    copyBounded(kBuild.versionText, version, UDRV_VERSION_CAPACITY, toHostChar);
  }
  if (settings == nullptr) return Outcome::failure(UDRV_STATUS_BAD_ARGUMENT);

  // Opening again starts over: the ports of the earlier open are closed
  // first, so a host that re-opens to recover never runs out of handles.
  closePorts(st.ports);
  const uint32_t slotCount = static_cast<uint32_t>(qor_GetSlotCount());
  st.slots.noSlots = (slotCount & kBuild.slotCountMask) == 0;
  if (!st.slots.noSlots) openSlotBusPort(st.ports);
  if constexpr (kBuild.resetsDefaultsAtOpen) resetDefaults(st.line, st.errors);
  copySettings(*settings, st.line);
  if (const Outcome opened = openRemoteLine(*settings, st.line, st.ports, st.errors);
      opened.failed) {
    return failOpen(st.ports, opened);
  }
  if (!st.slots.noSlots) scanSlots(st.slots);
  startBoards();
  return Outcome::success();
}

int32_t closeDriver() {
  return closePorts(state().ports);
}

}  // namespace varn::driver
