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

void takeCommand(SerialBuffers& buffers, HostView address) {
  // Addresses are at most kAddressChars long, so the command always fits.
  static_assert(kCommandBytes > kAddressChars);
  copyBounded(address, buffers.command.data(), buffers.command.size(), toNarrowChar);
}

// The slot selection's argument is 8 bits wide: a slot outside them would
// select another slot (256 is slot 0).
constexpr int64_t kHighestSlotNumber = 0xFF;

// The port the command goes out on. On the slot-bus path the slot-bus port
// is routed to the slot the header names; a slot the
// selection cannot reach, or a selection the SDK refuses, fails the tag with
// the SDK's code before anything is sent, so the command never reaches the
// module selected before.
Outcome choosePort(TagContext& call, HostView header, int& handle) {
  if (call.line.portNumber != kBuild.slotBusPortNumber) {
    handle = call.ports.remote;
    return Outcome::success();
  }
  const int64_t slot = headerSlot(header);
  if (slot < 0 || slot > kHighestSlotNumber) {
    call.errors.lastError = QOR_ERR_SLOT_RANGE;
    return Outcome::failure(QOR_ERR_SLOT_RANGE);
  }
  if (const Outcome selected = sdkOutcome(call.errors, qor_ChangeSlot(static_cast<uint8_t>(slot)));
      selected.failed) {
    return selected;
  }
  handle = call.ports.slotBus;
  return Outcome::success();
}

}  // namespace

Outcome readRawCommand(TagContext& call, const ReadTag& tag) {
  takeCommand(call.buffers, tag.address);
  int handle = kNoPort;
  if (const Outcome outcome = choosePort(call, tag.header, handle); outcome.failed) return outcome;
  if (const Outcome outcome = sdkOutcome(call.errors, sendCommand(call.buffers, handle));
      outcome.failed) {
    return outcome;
  }
  // The reply is delivered whole, as the module sent it.
  call.stores.storeText(tag.position, call.buffers.reply.data());
  return Outcome::success();
}

Outcome writeRawCommand(TagContext& call, const WriteTag& tag) {
  takeCommand(call.buffers, tag.address);
  int handle = kNoPort;
  if (const Outcome outcome = choosePort(call, tag.header, handle); outcome.failed) return outcome;
  return sdkOutcome(call.errors, uart_Send(handle, call.buffers.command.data()));
}

}  // namespace varn::driver
