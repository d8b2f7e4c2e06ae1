// One exchange on the serial line for the families that build commands: the
// call's command and reply buffers, the send, and the driver's checks of a
// reply.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "outcome.h"
#include "qorsdk.h"

namespace varn::driver {

inline constexpr std::size_t kCommandBytes = 64;           // longest driver command is an address
inline constexpr std::size_t kReplyBytes = QOR_REPLY_MAX;  // the SDK fills up to this many

// The serial buffers of one call.
struct SerialBuffers {
  std::array<char, kCommandBytes> command{};
  std::array<char, kReplyBytes> reply{};
};

// Sends the command buffer on the port and receives the reply into the reply
// buffer, which always ends up NUL-terminated. The SDK's result, unexamined.
int sendCommand(SerialBuffers& buffers, int handle);

// The reply layer for the families that read replies: sends the command
// buffer, applies the failure rule, then hands back the reply's body (one
// trailing carriage return cut; with checksum on, the two checksum digits
// verified and cut, QOR_ERR_CHECKSUM when they do not hold).
Outcome exchangeForBody(SerialBuffers& buffers, ErrorRecord& errors, int handle, bool checksum,
                        std::string_view& body);

// A failure found by the driver's own reply checks (QOR_ERR_BAD_REPLY,
// QOR_ERR_REJECTED, QOR_ERR_CHECKSUM), kept as the last error as the SDK's are.
Outcome replyFailure(ErrorRecord& errors, int32_t code);

// A module's reject: a body that starts with "?".
bool isReject(std::string_view body);

// The failure of a reply body that is not the accepted shape: a "?" reject
// gives QOR_ERR_REJECTED, anything else QOR_ERR_BAD_REPLY.
Outcome unacceptedReply(ErrorRecord& errors, std::string_view body);

}  // namespace varn::driver
