/*
 * Runs one command-and-reply exchange through the SDK and turns the reply into a body or a
 * recorded failure. Every failure helper stores its code as the last error before returning it.
 */
#include "exchange.h"

#include <optional>

#include "reply_line.h"

namespace varn::driver {

int sendCommand(SerialBuffers& buffers, int handle) {
  // Cleared first, so a send that writes nothing leaves an empty reply rather than the previous
  // one.
  buffers.reply.front() = '\0';
  const int result = uart_SendCmd(handle, buffers.command.data(), buffers.reply.data());
  // Forced to NUL, so even a reply that fills the whole buffer stays terminated.
  buffers.reply.back() = '\0';
  return result;
}

Outcome exchangeForBody(SerialBuffers& buffers, ErrorRecord& errors, int handle, bool checksum,
                        std::string_view& body) {
  if (const Outcome outcome = sdkOutcome(errors, sendCommand(buffers, handle)); outcome.failed) {
    return outcome;
  }
  const std::string_view line = protocol::withoutReturn(buffers.reply.data());
  const std::optional<std::string_view> accepted = protocol::bodyOf(line, checksum);
  if (!accepted) return replyFailure(errors, QOR_ERR_CHECKSUM);
  body = *accepted;
  return Outcome::success();
}

Outcome replyFailure(ErrorRecord& errors, int32_t code) {
  errors.lastError = code;
  return Outcome::failure(code);
}

bool isReject(std::string_view body) {
  // The reject lead is the same whatever the command's lead.
  return protocol::classifyReply(body, '$').verdict == protocol::ReplyVerdict::Rejected;
}

Outcome unacceptedReply(ErrorRecord& errors, std::string_view body) {
  return replyFailure(errors, isReject(body) ? QOR_ERR_REJECTED : QOR_ERR_BAD_REPLY);
}

}  // namespace varn::driver
