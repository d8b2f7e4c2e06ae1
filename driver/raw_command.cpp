// "SendCmd": the tag's address is itself a module command. A read sends it and
// stores the reply as text; a write sends it and reads no reply. Served on the
// on-board branch, on the remote-line port or, when the host configured the
// slot-bus port's own number, on the slot-bus port to the slot the header
// names.
#include <cstdint>

#include "families.h"
#include "qorsdk.h"
#include "tag_grammar.h"

namespace varn::driver {
namespace {

void takeCommand(HostView address) {
  DriverState& st = state();
  // Addresses are at most kAddressChars long, so the command always fits.
  static_assert(kCommandBytes > kAddressChars);
  copyBounded(address, st.command.data(), st.command.size(), toNarrowChar);
}

// The port the command goes out on. On the slot-bus path the header's slot
// becomes the slot field and the slot-bus port is routed to it.
int choosePort(HostView header) {
  DriverState& st = state();
  if (st.portNumber != kBuild.slotBusPortNumber) return st.remoteHandle;
  const int slot = headerSlot(header);
  st.fields.slot = static_cast<int16_t>(slot);
  qor_ChangeSlot(static_cast<uint8_t>(slot));  // result not examined
  return st.slotBusHandle;
}

}  // namespace

Outcome readRawCommand(const ReadTag& tag) {
  DriverState& st = state();
  takeCommand(tag.address);
  if (const Outcome outcome = sdkOutcome(sendCommand(choosePort(tag.header))); outcome.failed) {
    return outcome;
  }
  storeText(tag.position, st.reply.data());
  return Outcome::success();
}

Outcome writeRawCommand(const WriteTag& tag) {
  DriverState& st = state();
  takeCommand(tag.address);
  const int handle = choosePort(tag.header);
  return sdkOutcome(uart_Send(handle, st.command.data()));
}

}  // namespace varn::driver
