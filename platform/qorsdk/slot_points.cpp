#include "slot_points.h"

#include <array>

#include "qorsdk.h"
#include "sdk_state.h"
#include "varn/sim/controller/controller_registry.h"

namespace varn::qorsdk {
namespace {

using Capability = int sim::PointCapabilities::*;

// What each operation needs of the module: a capability that must be
// non-zero, and the channel count its channel must lie below (none: no
// channel argument).
struct Requirement {
  PointCommand command;
  Capability needs;
  Capability channels;
};

using sim::PointCapabilities;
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

// The serial path: route the slot-bus port to the slot, then one exchange,
// both under the port's lock so that no other exchange slips between them.
int serialExchange(int handle, sim::Controller& controller, int slot, std::string_view command,
                   std::string& reply) {
  auto port = sdk().port(handle);
  if (!port) return QOR_ERR_PORT_NOT_OPEN;
  if (!port->slotBus) return QOR_ERR_NOT_SLOT_BUS;
  // A port opened before the controller was replaced leads to the old one.
  if (port->backplane && port->backplane->controller().get() != &controller) {
    return QOR_ERR_NOT_SLOT_BUS;
  }
  std::lock_guard guard(port->exchangeLock);
  controller.selectSlot(slot);
  return exchangeTextLocked(*port, command, reply);
}

}  // namespace

int slotExchange(int handle, int slot, PointCommand command, int channel, double value,
                 std::string& body) {
  const auto controller = sim::installedController();
  if (!controller || !controller->hasSlot(slot)) return QOR_ERR_SLOT_RANGE;
  const auto module = controller->module(slot);
  if (!module) return QOR_ERR_NO_MODULE;
  auto* point = dynamic_cast<sim::PointSlotModule*>(module.get());
  if (point == nullptr) return QOR_ERR_WRONG_MODULE;
  const bool parallel = handle == QOR_PARALLEL_BUS;
  if (point->bus() != (parallel ? sim::SlotBus::Parallel : sim::SlotBus::Serial)) {
    return QOR_ERR_WRONG_MODULE;
  }
  if (int rc = checkRequirement(point->capabilities(), command, channel); rc != QOR_OK) return rc;

  const std::string text =
      formatPointCommand(command, sim::PointSlotModule::kAddress, channel, value);
  std::string reply;
  const int rc = parallel ? point->exchange(text, reply)
                          : serialExchange(handle, *controller, slot, text, reply);
  if (rc != QOR_OK) return rc;
  std::string_view accepted;
  if (int parsed = acceptedBody(command, sim::PointSlotModule::kAddress, reply, accepted);
      parsed != QOR_OK) {
    return parsed;
  }
  body.assign(accepted);
  return QOR_OK;
}

}  // namespace varn::qorsdk
