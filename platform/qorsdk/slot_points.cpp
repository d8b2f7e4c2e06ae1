#include "slot_points.h"

#include <array>

#include "os_failure.h"
#include "qorsdk.h"
#include "sdk_state.h"
#include "varn/controller/registry.h"

namespace varn::qorsdk {
namespace {

using controller::PointCapabilities;
using Capability = int PointCapabilities::*;

// What each operation needs of the module: a capability that must be
// non-zero, and the channel count its channel must lie below (none: no
// channel argument).
struct Requirement {
  PointCommand command;
  Capability needs;
  Capability channels;
};

constexpr std::array<Requirement, 16> kRequirements{{
    {PointCommand::ReadDI, &PointCapabilities::digital, nullptr},
    {PointCommand::ReadDO, &PointCapabilities::digital, nullptr},
    {PointCommand::ReadDIO, &PointCapabilities::digital, nullptr},
    {PointCommand::WriteDOBit, &PointCapabilities::outputs, &PointCapabilities::outputs},
    {PointCommand::ReadAIAll, &PointCapabilities::analogInputs, nullptr},
    {PointCommand::ReadAO, &PointCapabilities::analogOutputs, &PointCapabilities::analogOutputs},
    {PointCommand::WriteAO, &PointCapabilities::analogOutputs, &PointCapabilities::analogOutputs},
    {PointCommand::ReadCNT, &PointCapabilities::counters, &PointCapabilities::counters},
    {PointCommand::ClearCNT, &PointCapabilities::counters, &PointCapabilities::counters},
    {PointCommand::ReadDICNT, &PointCapabilities::inputs, &PointCapabilities::inputs},
    {PointCommand::ClearDICNT, &PointCapabilities::inputs, &PointCapabilities::inputs},
    {PointCommand::ReadDIO_MF, &PointCapabilities::multiFunction, nullptr},
    {PointCommand::ReadDO_MF, &PointCapabilities::multiFunction, nullptr},
    {PointCommand::WriteDO_MF, &PointCapabilities::multiFunction, nullptr},
    {PointCommand::ReadDICNT_MF, &PointCapabilities::multiFunction, &PointCapabilities::inputs},
    {PointCommand::ClearDICNT_MF, &PointCapabilities::multiFunction, &PointCapabilities::inputs},
}};

int checkRequirement(const PointCapabilities& can, PointCommand command, int channel) {
  for (const Requirement& requirement : kRequirements) {
    if (requirement.command != command) continue;
    if (can.*requirement.needs == 0) return QOR_ERR_WRONG_MODULE;
    if (requirement.channels != nullptr && (channel < 0 || channel >= can.*requirement.channels)) {
      return QOR_ERR_CHANNEL_RANGE;
    }
    return QOR_OK;
  }
  return QOR_ERR_WRONG_MODULE;
}

// The serial path: route the slot bus to the slot, then one exchange on the
// slot-bus port, both under the routing lock so that no other thread's
// routing or exchange slips between them.
int serialExchange(int handle, controller::Backend& backend, int slot, std::string_view command,
                   std::string& reply) {
  auto port = sdk().port(handle);
  if (!port) return QOR_ERR_PORT_NOT_OPEN;
  if (!port->slotBus) {
    // Which port would have reached the module: the usual cause is a
    // program of one controller line run against a controller of the other.
    const std::string backplane = backend.backplanePort();
    serial::recordOsFailure(QOR_ERR_NOT_SLOT_BUS,
                            backplane.empty() ? "the controller has no serial slot bus; this is "
                                                "port " +
                                                    port->name
                                              : "the controller has its slot bus on " + backplane +
                                                    "; this is port " + port->name,
                            0);
    return QOR_ERR_NOT_SLOT_BUS;
  }
  // A port opened before the backend was replaced leads to the old controller.
  if (port->slotBusBackend && port->slotBusBackend.get() != &backend) {
    return QOR_ERR_NOT_SLOT_BUS;
  }
  std::lock_guard routing(sdk().slotRouting());
  std::lock_guard guard(port->exchangeLock);
  if (int rc = backend.selectSlot(slot); rc != QOR_OK) return rc;
  return exchangeTextLocked(*port, command, reply);
}

}  // namespace

int slotExchange(int handle, int slot, PointCommand command, int channel, double value,
                 std::string& body) {
  const auto backend = controller::backend();
  controller::PointModule module;
  if (int rc = backend->pointModule(slot, module); rc != QOR_OK) return rc;
  const bool parallel = handle == QOR_PARALLEL_BUS;
  if (module.bus != (parallel ? controller::SlotBus::Parallel : controller::SlotBus::Serial)) {
    return QOR_ERR_WRONG_MODULE;
  }
  if (int rc = checkRequirement(module.can, command, channel); rc != QOR_OK) return rc;

  constexpr uint8_t kSlotModuleAddress = 0x00;
  const std::string text = formatPointCommand(command, kSlotModuleAddress, channel, value);
  std::string reply;
  const int rc = parallel ? backend->parallelExchange(slot, text, reply)
                          : serialExchange(handle, *backend, slot, text, reply);
  if (rc != QOR_OK) return rc;
  std::string_view accepted;
  if (int parsed = acceptedBody(command, kSlotModuleAddress, reply, accepted); parsed != QOR_OK) {
    return parsed;
  }
  body.assign(accepted);
  return QOR_OK;
}

}  // namespace varn::qorsdk
