// The reply layer between a transport and the code that reads module replies
// (the SDK's point operations, the driver's "TH" and "BRG" families, the HART
// I/O library's exchanges). A transport hands a reply line back with its two
// checksum digits still on when the port's checksum is on, and some
// transports leave the carriage return on; readers take the body from here
// and parse bodies only, so checksum digits are never read as data. The
// classifier then tells an accepted reply from a module's reject and from a
// reply that answers nothing sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace varn::protocol {

constexpr char kRejectLead = '?';

// The line without one trailing carriage return, if it has one.
std::string_view withoutReturn(std::string_view line);

// The body of a reply line. With the checksum on, the line must end in the
// two upper-case hex digits of the checksum of everything before them; they
// are verified and cut. Nothing when they do not hold (a line too short to
// carry them included). Without the checksum the line is the body.
std::optional<std::string_view> bodyOf(std::string_view line, bool checksum);

// The lead character that accepts a command: ">" after a "#" command, "!"
// after the others ("$", "@", "~", "%").
constexpr char acceptLeadFor(char commandLead) {
  return commandLead == '#' ? '>' : '!';
}

enum class ReplyVerdict {
  Accepted,  // the accept lead (and the address where asked for)
  Rejected,  // "?": the module refused the command
  Bad,       // anything else: not an answer to the command
};

struct ClassifiedReply {
  ReplyVerdict verdict = ReplyVerdict::Bad;
  std::string_view rest;  // accepted: the text after the lead (and the address)
};

// True for the accepted replies that carry the module's address after their
// lead ("!"); ">" replies carry none.
constexpr bool acceptCarriesAddress(char commandLead) {
  return acceptLeadFor(commandLead) == '!';
}

// Classifies a reply body against the lead character of the command it
// answers. A "?" first is a reject whatever follows. With address given, an
// accepted reply that carries an address must carry this one, as two
// upper-case hex digits after the lead, and rest starts after it.
ClassifiedReply classifyReply(std::string_view body, char commandLead,
                              std::optional<uint8_t> address = std::nullopt);

}  // namespace varn::protocol
