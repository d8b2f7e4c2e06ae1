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

// The slot selection's argument is 8 bits wide: a slot outside them would
// select another slot (256 is slot 0).
constexpr int64_t kHighestSlotNumber = 0xFF;

// The port the command goes out on. On the slot-bus path the header's slot
// becomes the slot field and the slot-bus port is routed to it; a slot the
// selection cannot reach, or a selection the SDK refuses, fails the tag with
// the SDK's code before anything is sent, so the command never reaches the
// module selected before.
Outcome choosePort(HostView header, int& handle) {
  DriverState& st = state();
  if (st.portNumber != kBuild.slotBusPortNumber) {
    handle = st.remoteHandle;
    return Outcome::success();
  }
  const int64_t slot = headerSlot(header);
  st.fields.slot = low16(slot);
  if (slot < 0 || slot > kHighestSlotNumber) {
    st.lastError = QOR_ERR_SLOT_RANGE;
    return Outcome::failure(QOR_ERR_SLOT_RANGE);
  }
  if (const Outcome selected = sdkOutcome(qor_ChangeSlot(static_cast<uint8_t>(slot)));
      selected.failed) {
    return selected;
  }
  handle = st.slotBusHandle;
  return Outcome::success();
}

}  // namespace

Outcome readRawCommand(const ReadTag& tag) {
  DriverState& st = state();
  takeCommand(tag.address);
  int handle = kNoPort;
  if (const Outcome outcome = choosePort(tag.header, handle); outcome.failed) return outcome;
  if (const Outcome outcome = sdkOutcome(sendCommand(handle)); outcome.failed) return outcome;
  // The reply is delivered whole, as the module sent it.
  storeText(tag.position, st.reply.data());
  return Outcome::success();
}

Outcome writeRawCommand(const WriteTag& tag) {
  DriverState& st = state();
  takeCommand(tag.address);
  int handle = kNoPort;
  if (const Outcome outcome = choosePort(tag.header, handle); outcome.failed) return outcome;
  return sdkOutcome(uart_Send(handle, st.command.data()));
}

}  // namespace varn::driver
