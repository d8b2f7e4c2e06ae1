/*
 * Turns a received line into its body (carriage return and, when on, checksum cut) and sorts the
 * body as accepted, rejected or unrecognised for the command that was sent.
 */
#include "reply_line.h"

#include "line_framing.h"

namespace varn::protocol {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

std::string_view withoutReturn(std::string_view line) {
  if (!line.empty() && line.back() == kLineEnd) line.remove_suffix(1);
  return line;
}

std::optional<std::string_view> bodyOf(std::string_view line, bool checksum) {
  if (!checksum) return line;
  std::string_view body;
  if (!stripChecksum(line, body)) return std::nullopt;
  return body;
}

ClassifiedReply classifyReply(std::string_view body, char commandLead,
                              std::optional<uint8_t> address) {
  if (body.empty()) return {};
  // A reject lead is recognised before the accept lead for the command is checked, and its text is
  // returned without the lead.
  if (body.front() == kRejectLead) return {ReplyVerdict::Rejected, body.substr(1)};
  if (body.front() != acceptLeadFor(commandLead)) return {};
  std::string_view rest = body.substr(1);
  // Example: address 0x0A must be followed by "0A" in upper case. A short or mismatched address
  // makes the reply unrecognised, not rejected.
  if (address && acceptCarriesAddress(commandLead)) {
    if (rest.size() < 2 || rest[0] != kHexDigits[*address >> 4] ||
        rest[1] != kHexDigits[*address & 0x0F]) {
      return {};
    }
    rest.remove_prefix(2);
  }
  return {ReplyVerdict::Accepted, rest};
}

}  // namespace varn::protocol
