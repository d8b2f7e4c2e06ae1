// The module commands and the exchange every command function runs: command
// forms (remote and slot), slot preliminaries, send and receive, the reply
// layer (carriage return, checksum verified and cut) and the first-character
// check.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "hart_io.h"
#include "transport.h"

namespace varn::hart {

enum class Command : uint8_t {
  ModuleName,
  FirmwareVersion,
  GetConfig,
  SetConfig,
  ResetStatus,
  InitStatus,
  DbStatus,
  WatchdogStatus,
  WatchdogReset,
  WatchdogGetConfig,
  WatchdogSetConfig,
  HartRequest,
  HartData,
  HartReply,
  ReadChannel,
  ReadAll,
  ReadLatchHigh,
  ReadLatchLow,
  ReadLatchesHigh,
  ReadLatchesLow,
  ClearLatchHigh,
  ClearLatchLow,
  ClearLatchesHigh,
  ClearLatchesLow,
  CalibrationOn,
  ZeroCalibration,
  FullCalibration,
  CalibrationOff,
};

// Time-out column value: the exchange uses the caller's time-out.
inline constexpr uint16_t kCallerTimeout = 0;

// One module command. The remote form takes the module address first, then
// the arguments; the slot form (module in a controller slot, fixed address
// "00") takes the arguments only. uartTimeout is varnhart's time-out for the
// exchange.
struct CommandForm {
  Command command;
  const char* remote;
  const char* slot;
  uint16_t uartTimeout;
};

// clang-format off
inline constexpr std::array kCommandForms{
    //          command                      remote form               slot form               varnhart time-out
    CommandForm{Command::ModuleName,         "$%02XM",                 "$00M",                 kCallerTimeout},
    CommandForm{Command::FirmwareVersion,    "$%02XF",                 "$00F",                 100},
    CommandForm{Command::GetConfig,          "$%02X2",                 "$002",                 100},
    CommandForm{Command::SetConfig,          "%%%02X%02X00%02X%02X",   "%%00%02X00%02X%02X",   kCallerTimeout},
    CommandForm{Command::ResetStatus,        "$%02X5",                 "$005",                 100},
    CommandForm{Command::InitStatus,         "$%02XI",                 "$00I",                 100},
    CommandForm{Command::DbStatus,           "@%02XOD",                "@00OD",                100},
    CommandForm{Command::WatchdogStatus,     "~%02X0",                 "~000",                 100},
    CommandForm{Command::WatchdogReset,      "~%02X1",                 "~001",                 100},
    CommandForm{Command::WatchdogGetConfig,  "~%02X2",                 "~002",                 100},
    CommandForm{Command::WatchdogSetConfig,  "~%02X3%01d%02X",         "~003%01d%02X",         100},
    CommandForm{Command::HartRequest,        "$%02XHT%01X",            "$00HT%01X",            200},
    CommandForm{Command::HartData,           "#%02XHTS%01X",           "#00HTS%01X",           800},
    CommandForm{Command::HartReply,          "#%02XHTR%01X",           "#00HTR%01X",           kCallerTimeout},
    CommandForm{Command::ReadChannel,        "#%02X%01X",              "#00%01X",              kCallerTimeout},
    CommandForm{Command::ReadAll,            "#%02X",                  "#00",                  kCallerTimeout},
    CommandForm{Command::ReadLatchHigh,      "@%02XRH%01X",            "@00RH%01X",            kCallerTimeout},
    CommandForm{Command::ReadLatchLow,       "@%02XRL%01X",            "@00RL%01X",            kCallerTimeout},
    CommandForm{Command::ReadLatchesHigh,    "@%02XRH",                "@00RH",                kCallerTimeout},
    CommandForm{Command::ReadLatchesLow,     "@%02XRL",                "@00RL",                kCallerTimeout},
    CommandForm{Command::ClearLatchHigh,     "@%02XCH%01X",            "@00CH%01X",            kCallerTimeout},
    CommandForm{Command::ClearLatchLow,      "@%02XCL%01X",            "@00CL%01X",            kCallerTimeout},
    CommandForm{Command::ClearLatchesHigh,   "@%02XCH",                "@00CH",                kCallerTimeout},
    CommandForm{Command::ClearLatchesLow,    "@%02XCL",                "@00CL",                kCallerTimeout},
    CommandForm{Command::CalibrationOn,      "~%02XE1",                "~00E1",                100},
    CommandForm{Command::ZeroCalibration,    "$%02X1C%01X",            "$001C%01X",            500},
    CommandForm{Command::FullCalibration,    "$%02X0C%01X",            "$000C%01X",            800},
    CommandForm{Command::CalibrationOff,     "~%02XE0",                "~00E0",                100},
};
// clang-format on

constexpr bool commandFormsInOrder() {
  for (size_t i = 0; i < kCommandForms.size(); ++i) {
    if (static_cast<size_t>(kCommandForms[i].command) != i) return false;
  }
  return true;
}
static_assert(commandFormsInOrder(), "kCommandForms rows follow the Command order");

constexpr const CommandForm& formOf(Command command) {
  return kCommandForms[static_cast<size_t>(command)];
}

// The slot form goes out for a module in a slot (slot 0 or more).
constexpr bool usesSlotForm(const Initk780hCP& record) {
  return record.slot >= 0;
}

// A command line being built: room for a data command carrying all 256 data
// bytes (7 + 512 characters) and its terminator.
class CommandText {
 public:
  static constexpr size_t kSize = 568;

  const char* c_str() const { return text_.data(); }
  std::string_view view() const { return {text_.data(), length_}; }
  // Appends a byte as two upper-case hex digits; never past the buffer.
  void appendHexByte(uint8_t byte);

  template <typename... Args>
  static CommandText format(Command command, const Initk780hCP& record, Args... args) {
    const CommandForm& form = formOf(command);
    CommandText text;
    int written = 0;
    // Every conversion in the forms is %X or %d of a small value: pass unsigned.
    if (usesSlotForm(record)) {
      if constexpr (sizeof...(Args) == 0) {
        written = std::snprintf(text.text_.data(), kSize, "%s", form.slot);
      } else {
        written =
            std::snprintf(text.text_.data(), kSize, form.slot, static_cast<unsigned>(args)...);
      }
    } else {
      // A negative address goes out as the digits of its 32-bit pattern, as %X prints it.
      const auto address = static_cast<unsigned>(static_cast<int>(record.address));
      written = std::snprintf(text.text_.data(), kSize, form.remote, address,
                              static_cast<unsigned>(args)...);
    }
    text.length_ = written < 0 ? 0 : std::min(static_cast<size_t>(written), kSize - 1);
    text.text_[text.length_] = '\0';
    return text;
  }

 private:
  std::array<char, kSize> text_{};
  size_t length_ = 0;
};

// A reply line in a buffer that holds anything a transport may write.
class Reply {
 public:
  char* buffer() { return text_.data(); }
  // Measures what the transport wrote (a reply that filled the buffer without
  // a terminator is cut at its end) and keeps its body: one trailing carriage
  // return off where the transport may leave it, and with the checksum on the
  // two checksum digits verified and cut. HART_OK or HART_ERR_REPLY_CHECKSUM.
  int32_t accept(bool checksum);
  size_t length() const { return length_; }
  std::string_view view() const { return {text_.data(), length_}; }
  // The character at index, '\0' past the end.
  char at(size_t index) const { return index < length_ ? text_[index] : '\0'; }
  // The text from index on, NUL-terminated; empty past the end.
  const char* from(size_t index) const { return text_.data() + std::min(index, length_); }
  // Cuts the reply to its first length characters (by writing the terminator there).
  void cutTo(size_t length);

 private:
  std::array<char, transport::kReplySize> text_{};
  size_t length_ = 0;
};

// What happens on the port before a command reaches a slot module (controller
// builds; varnhart never selects a slot).
enum class SlotSteps {
  BeforeCommand,  // slot form: set the time-out, then select the slot
  None,           // the slot selected for the previous command still holds
  ConfigTimeout,  // as BeforeCommand, then set the time-out again in both forms
};

// Steps 1 to 4 of an exchange: slot preliminaries, one command out and one
// reply back, then the reply layer (Reply::accept with the record's checksum
// setting). Returns 0, the transport's code (of the slot selection or the
// exchange), HART_ERR_MODULE_CODE for a slot past the selection's 8 bits, or
// HART_ERR_REPLY_CHECKSUM. Nothing is sent when the selection fails.
int32_t transact(const Initk780hCP& record, Command command, const CommandText& text, Reply& reply,
                 uint16_t timeout, SlotSteps steps = SlotSteps::BeforeCommand);

// Step 5: ">" answers a "#" command, "!" every other.
bool leadMatches(const Reply& reply, const CommandText& text);

// Steps 1 to 5. Returns 0, the transport's code, HART_ERR_REPLY_CHECKSUM or
// HART_ERR_FIRST_CHARACTER.
int32_t exchange(const Initk780hCP& record, Command command, const CommandText& text, Reply& reply,
                 uint16_t timeout, SlotSteps steps = SlotSteps::BeforeCommand);

// Reply text conversions.
// Up to count hex digits (either case) from position, stopping at the first
// other character or at the end of text; 0 when there is none.
unsigned hexDigitsAt(std::string_view text, size_t position, size_t count);
// The standard decimal conversion (blanks, sign, digits) of the text from
// index, held to the 32-bit range as on the controllers, whose long is 32
// bits, so that every build reads a long number alike; 0 when there are no
// digits.
int32_t decimalAt(const Reply& reply, size_t index);

}  // namespace varn::hart
