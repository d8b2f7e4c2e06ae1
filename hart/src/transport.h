// The transport under the command functions. Each build links exactly one
// unit that defines these: transport_qorsdk.cpp (morvelhart),
// transport_tindarsdk.cpp (tindarhart) or transport_uart.cpp (varnhart). The
// Uart unit defines only sendCommand: the slot operations are reached from
// controller-only code paths.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hart_io.h"
#include "qorsdk.h"

namespace varn::hart::transport {

// Reply buffers hold what any transport may write, terminator included.
inline constexpr size_t kReplySize = QOR_REPLY_MAX;

// Time-out of later exchanges on the port (kind 2, the HART library's).
void setTimeout(int32_t portHandle, uint16_t timeout);
// Routes the slot-bus port to the slot. Returns 0, or the transport's failure
// code (never 0): after a failed selection the port still talks to the slot
// selected before, so nothing may be sent.
int32_t selectSlot(uint8_t slot);
// One command line out, one reply line back into reply (kReplySize bytes,
// NUL-terminated on success). timeout is used by transports that take it per
// exchange. Returns 0, or the transport's failure code (never 0).
int32_t sendCommand(const Initk780hCP& record, const char* command, char* reply, uint16_t timeout);

}  // namespace varn::hart::transport
