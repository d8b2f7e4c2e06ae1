// The driver's one process-wide state: settings copies, port handles, slot
// tables, the header copies, the parsed fields of the tag being served, the
// result stores and the serial buffers. The host calls the exports one at a
// time, so nothing here is locked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "build_traits.h"
#include "qorsdk.h"

namespace varn::driver {

inline constexpr std::size_t kStoreSize = 100;             // tag positions of a read group
inline constexpr std::size_t kTextEntryChars = 100;        // text store entry, terminator included
inline constexpr std::size_t kAddressChars = 49;           // longest address, terminator excluded
inline constexpr std::size_t kCommandBytes = 64;           // longest driver command is an address
inline constexpr std::size_t kReplyBytes = QOR_REPLY_MAX;  // the SDK fills up to this many
inline constexpr std::size_t kSlotTableSize = 8;
inline constexpr int32_t kNoPort = -1;  // what uart_Open answers for no port, never a handle

// The cut copy of a header: the keyword before the first ":", 8-bit.
struct HeaderCopy {
  std::array<char, kBuild.headerCopyChars + 1> text{};
  std::string_view keyword() const { return text.data(); }
};

// Address fields of the tag being served (all numbers 16-bit after parsing).
struct Fields {
  int16_t moduleAddress = 0;                          // field 1, hexadecimal
  int16_t selector = 0;                               // field 1 read as decimal (CE only)
  int16_t slot = 0;                                   // field 2
  int16_t inputCount = 0;                             // field 3
  int16_t outputCount = 0;                            // field 4
  int16_t channel = 0;                                // field 5
  std::array<char, kAddressChars + 1> requestText{};  // field 6 (reads only)
  uint8_t startIndex = 0;                             // field 7, low 8 bits (reads only)
};

struct TextEntry {
  std::array<HostChar, kTextEntryChars> text{};
  bool cut = false;  // the text was longer than the entry
};

struct DriverState {
  // Copies of the host's settings.
  ActiveBuild::PortNumber portNumber = kBuild.initialPortNumber;
  int32_t baudRate = 9600;
  int16_t dataBits = 8;
  int16_t stopBits = 0;
  ActiveBuild::TimeoutValue timeoutMs = 200;
  int16_t checksum = 0;

  // kNoPort when the port is not open: every open handle is closed exactly
  // once, and I/O on a port that is not open fails in the SDK.
  int32_t slotBusHandle = kNoPort;
  int32_t remoteHandle = kNoPort;
  bool noSlots = false;
  std::array<uint8_t, kSlotTableSize> k7502m{};
  std::array<uint8_t, kSlotTableSize> analogKind{};  // CE: 1 K620/K620F, 2 K610
  // K640 "Counter" tags set their channel's mode instead of reading until a
  // tag so configured ends its group; set again only by loading the driver.
  bool configuringCounters = true;
  // "KPBUZZER" selectors 2 and 3: the arguments of the next beep.
  uint16_t beepFirst = 0;
  uint16_t beepSecond = 0;

  int32_t lastError = 0;
  int16_t lastResult = 0;

  HeaderCopy readHeader;
  HeaderCopy writeHeader;  // unused in the x86 build, which shares readHeader
  int suffixDigit = 0;
  Fields fields;
  bool onBoard = false;

  std::array<int32_t, kStoreSize> integers{};
  std::array<float, kStoreSize> reals{};
  std::array<TextEntry, kBuild.textStoreEntries> texts{};
  std::array<int32_t, kStoreSize> qlink{};
  std::array<float, kStoreSize> th{};
  // Positions the latest read group stored a value at. The stores keep their
  // values for the read-back headers; only these positions are delivered.
  std::array<bool, kStoreSize> served{};

  std::array<char, kCommandBytes> command{};
  std::array<char, kReplyBytes> reply{};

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
