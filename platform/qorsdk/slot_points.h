// Point operations on a module in a controller slot: the same Varn commands
// as for remote modules, at address 00, to the module on the parallel slot
// bus (handle 0, answered in-process) or on the serial slot bus (the
// slot-bus port, after routing it to the slot).
#pragma once

#include <string>

#include "remote_protocol.h"

namespace varn::qorsdk {

// Checks the slot and its module against the operation, exchanges the
// command and hands back the accepted reply body. QOR_OK or a code:
// QOR_ERR_NO_CONTROLLER, QOR_ERR_SLOT_RANGE (no such slot), QOR_ERR_NO_MODULE,
// QOR_ERR_WRONG_MODULE (not a point module, on the other bus, or without
// what the operation needs), QOR_ERR_CHANNEL_RANGE (a channel the module
// lacks), QOR_ERR_PORT_NOT_OPEN, QOR_ERR_NOT_SLOT_BUS, or the exchange's.
int slotExchange(int handle, int slot, PointCommand command, int channel, double value,
                 std::string& body);

}  // namespace varn::qorsdk
