// The driver's one process-wide state: what lasts from one export call to the
// next (settings copies, port handles, slot tables, what modules keep between
// tags, the last error, the header copies and the result stores). What a
// single call works with (the parsed fields, the serial buffers, the branch)
// lives in that call and reaches the families as arguments (families.h). The
// host calls the exports one at a time, so nothing here is locked. Only the
// exports and the lifecycle reach the instance; they pass its parts down.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "build_traits.h"
#include "host_text.h"
#include "outcome.h"
#include "qorsdk.h"
#include "stores.h"
#include "tag_grammar.h"

namespace varn::driver {

inline constexpr std::size_t kSlotTableSize = 8;
inline constexpr int32_t kNoPort = -1;  // what uart_Open answers for no port, never a handle

// The cut copy of a header: the keyword before the first ":", 8-bit.
struct HeaderCopy {
  std::array<char, kBuild.headerCopyChars + 1> text{};
  std::string_view keyword() const { return text.data(); }

  // Copies the header's keyword, cut to the copy's room. False when the
  // keyword is longer than the room.
  bool take(HostView header) {
    return !copyBounded(headerKeyword(header), text.data(), text.size(), toNarrowChar);
  }
};

// Copies of the host's settings.
struct LineSettings {
  ActiveBuild::PortNumber portNumber = kBuild.initialPortNumber;
  int32_t baudRate = 9600;
  int16_t dataBits = 8;
  int16_t stopBits = 0;
  ActiveBuild::TimeoutValue timeoutMs = 200;
  int16_t checksum = 0;
};

// kNoPort when the port is not open: every open handle is closed exactly
// once, and I/O on a port that is not open fails in the SDK.
struct Ports {
  int32_t slotBus = kNoPort;
  int32_t remote = kNoPort;
};

// What the slot scan at open found.
struct SlotTables {
  bool noSlots = false;
  std::array<uint8_t, kSlotTableSize> k7502m{};
  std::array<uint8_t, kSlotTableSize> analogKind{};  // CE: 1 K620/K620F, 2 K610
};

// What module families keep from one tag to the next.
struct ModuleMemory {
  // K640 "Counter" tags set their channel's mode instead of reading until a
  // tag so configured ends its group; set again only by loading the driver.
  bool configuringCounters = true;
  // "KPBUZZER" selectors 2 and 3: the arguments of the next beep.
  uint16_t beepFirst = 0;
  uint16_t beepSecond = 0;
};

struct DriverState {
  LineSettings line;
  Ports ports;
  SlotTables slots;
  ModuleMemory modules;
  ErrorRecord errors;

  HeaderCopy readHeader;
  HeaderCopy writeHeader;  // unused in the x86 build, which shares readHeader
  Stores stores;

  HeaderCopy& readHeaderCopy() { return readHeader; }
  HeaderCopy& writeHeaderCopy() {
    if constexpr (kBuild.sharesHeaderCopy) {
      return readHeader;
    } else {
      return writeHeader;
    }
  }
};

DriverState& state();

}  // namespace varn::driver
