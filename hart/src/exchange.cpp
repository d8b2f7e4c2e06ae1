/*
 * Carries out the exchange that exchange.h declares and converts the digits of a reply. transact
 * runs any slot preliminaries, sends one command through the transport and passes what comes back
 * to Reply::accept. exchange adds the lead-character check on top of transact. hexDigitsAt and
 * decimalAt then read the accepted body, which Reply keeps NUL-terminated at length_, so from()
 * and strtoll stop at its end.
 */
#include "exchange.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "reply_line.h"
#include "this_build.h"

namespace varn::hart {
namespace {

// Highest slot the 8-bit selection can reach; int16_t so it compares directly with record.slot.
constexpr int16_t kHighestSlot = 0xFF;

}  // namespace

void CommandText::appendHexByte(uint8_t byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Two digits and a terminator need three free places, so a byte that would not fit is dropped
  // whole, never half-written: with kSize 568, a text of 565 characters grows to 567 with the
  // terminator at index 567, and one of 566 is left as it is.
  if (length_ + 2 >= kSize) return;
  text_[length_++] = kDigits[byte >> 4];
  text_[length_++] = kDigits[byte & 0x0F];
  text_[length_] = '\0';
}

int32_t Reply::accept(bool checksum) {
  // The last place is forced to a terminator, so a reply that filled the buffer without one is
  // measured to the buffer's end and not past it.
  text_.back() = '\0';
  std::string_view line(text_.data());
  // varnhart's transport has already taken the carriage return off.
  if constexpr (kBuild.controller) line = protocol::withoutReturn(line);
  const std::optional<std::string_view> body = protocol::bodyOf(line, checksum);
  // A failed checksum leaves the reply empty, so at() then gives '\0' and from() gives an empty
  // string.
  length_ = body ? body->size() : 0;
  text_[length_] = '\0';
  return body ? HART_OK : HART_ERR_REPLY_CHECKSUM;
}

void Reply::cutTo(size_t length) {
  // Only ever shortens; a length at or past the current one changes nothing.
  if (length >= length_) return;
  length_ = length;
  text_[length_] = '\0';
}

int32_t transact(const Initk780hCP& record, Command command, const CommandText& text, Reply& reply,
                 uint16_t timeout, SlotSteps steps) {
  if constexpr (kBuild.controller) {
    // Remote-form records (slot -1) and SlotSteps::None skip the selection; BeforeCommand and
    // ConfigTimeout both select.
    if (steps != SlotSteps::None && usesSlotForm(record)) {
      // The selection takes 8 bits: a wider slot would reach another slot
      // (256 is slot 0). A refused selection leaves the port on the slot
      // selected before, so nothing goes out.
      if (record.slot > kHighestSlot) return HART_ERR_MODULE_CODE;
      transport::setTimeout(record.portHandle, timeout);
      if (const int32_t selected = transport::selectSlot(static_cast<uint8_t>(record.slot));
          selected != HART_OK) {
        return selected;
      }
    }
    // This also reaches remote-form records, which skipped the block above.
    if (steps == SlotSteps::ConfigTimeout) transport::setTimeout(record.portHandle, timeout);
  }
  uint16_t exchangeTimeout = timeout;
  // On varnhart a fixed time-out in the table overrides the caller's: FullCalibration always runs
  // with 800, while ModuleName keeps the caller's value.
  if constexpr (kBuild.fixedTimeouts) {
    if (formOf(command).uartTimeout != kCallerTimeout)
      exchangeTimeout = formOf(command).uartTimeout;
  }
  const int32_t result =
      transport::sendCommand(record, text.c_str(), reply.buffer(), exchangeTimeout);
  if (result != HART_OK) return result;
  return reply.accept(record.checksum != 0);
}

bool leadMatches(const Reply& reply, const CommandText& text) {
  // The lead alone: the library reads the module's address nowhere, and a
  // reject fails as any other wrong first character does.
  return protocol::classifyReply(reply.view(), text.view().front()).verdict ==
         protocol::ReplyVerdict::Accepted;
}

int32_t exchange(const Initk780hCP& record, Command command, const CommandText& text, Reply& reply,
                 uint16_t timeout, SlotSteps steps) {
  if (const int32_t result = transact(record, command, text, reply, timeout, steps);
      result != HART_OK) {
    return result;
  }
  // Transport and checksum failures return first, so HART_ERR_FIRST_CHARACTER means a reply
  // arrived and passed its checksum.
  return leadMatches(reply, text) ? HART_OK : HART_ERR_FIRST_CHARACTER;
}

unsigned hexDigitsAt(std::string_view text, size_t position, size_t count) {
  unsigned value = 0;
  // Example: "1A3G" from 0 with count 4 gives 1, then 26, then 419, and stops at G.
  for (size_t i = position; i < text.size() && i < position + count; ++i) {
    const char c = text[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      break;
    }
    value = value * 16 + digit;
  }
  return value;
}

int32_t decimalAt(const Reply& reply, size_t index) {
  const long long value = std::strtoll(reply.from(index), nullptr, 10);
  // A text such as "-3000000000" yields INT32_MIN, not a wrapped value.
  return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

}  // namespace varn::hart
