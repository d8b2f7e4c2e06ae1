/*
 * Provides the base for controller slot modules and its two variants. PointSlotModule wraps a
 * single line-protocol model at address 00 and exchanges text commands with it, with optional
 * checksums. RegisterSlotModule holds a shared register model. The base keeps a length-checked
 * name and an interrupt line guarded by lineMutex_, and connectInterrupt also hands the line to
 * the register model whenever registers() returns one. Bus kinds convert to and from names through
 * one table.
 */
#include "varn/sim/controller/slot_module.h"

#include <array>
#include <stdexcept>

#include "qor_errors.h"
#include "qorsdk.h"
#include "varn/sim/line/analog_input_module.h"
#include "varn/sim/line/analog_output_module.h"
#include "varn/sim/line/counter_module.h"
#include "varn/sim/line/digital_io_module.h"
#include "varn/sim/line/multi_function_module.h"
#include "varn/sim/line/plant_framing.h"

namespace varn::sim {

SlotModule::SlotModule(std::string name) : name_(std::move(name)) {
  // A name longer than kMaxNameLength throws std::invalid_argument.
  if (name_.size() > kMaxNameLength) {
    throw std::invalid_argument("slot module name \"" + name_ + "\" is longer than " +
                                std::to_string(kMaxNameLength) + " characters");
  }
}

SlotModule::~SlotModule() = default;

void SlotModule::raiseInterrupt() {
  std::lock_guard lock(lineMutex_);
  line_.raise();
}

void SlotModule::setInterruptLine(bool active) {
  std::lock_guard lock(lineMutex_);
  line_.set(active);
}

void SlotModule::connectInterrupt(InterruptLine line) {
  // The register model is connected before the base stores the line, outside lineMutex_.
  if (auto model = registers()) model->connectInterrupt(line);
  std::lock_guard lock(lineMutex_);
  line_ = std::move(line);
}

namespace {
struct BusName {
  SlotBus bus;
  std::string_view name;
};
constexpr std::array<BusName, 2> kBusNames{{
    {SlotBus::Parallel, "parallel"},
    {SlotBus::Serial, "serial"},
}};
}  // namespace

std::string_view slotBusName(SlotBus bus) {
  for (const auto& entry : kBusNames) {
    if (entry.bus == bus) return entry.name;
  }
  // A bus value not in the table falls back to "parallel".
  return "parallel";
}

std::optional<SlotBus> slotBusFromName(std::string_view name) {
  for (const auto& entry : kBusNames) {
    if (entry.name == name) return entry.bus;
  }
  // An unknown name gives nullopt.
  return std::nullopt;
}

PointSlotModule::PointSlotModule(std::string name, SlotBus bus, std::unique_ptr<Module> model)
    : SlotModule(std::move(name)), bus_(bus) {
  if (!model) throw std::invalid_argument("PointSlotModule: null model");
  // The model must answer at kAddress, because the line holds only this one module.
  if (model->address() != kAddress) {
    throw std::invalid_argument("PointSlotModule: a slot module's model answers at address 00");
  }
  line_.addModule(std::move(model));
}

PointCapabilities PointSlotModule::capabilities() const {
  PointCapabilities can;
  const Module& module = model();
  // The first matching type wins. multiFunction is tested only for a DigitalIoModule, and a model
  // matching none of these types reports default capabilities.
  if (const auto* digital = dynamic_cast<const DigitalIoModule*>(&module)) {
    can.digital = 1;
    can.inputs = digital->inputCount();
    can.outputs = digital->outputCount();
    can.multiFunction = dynamic_cast<const MultiFunctionModule*>(&module) != nullptr ? 1 : 0;
  } else if (const auto* ai = dynamic_cast<const AnalogInputModule*>(&module)) {
    can.analogInputs = ai->channelCount();
  } else if (const auto* ao = dynamic_cast<const AnalogOutputModule*>(&module)) {
    can.analogOutputs = ao->channelCount();
  } else if (const auto* counter = dynamic_cast<const CounterModule*>(&module)) {
    can.counters = counter->channelCount();
  }
  return can;
}

int PointSlotModule::exchange(std::string_view command, std::string& reply) {
  const bool checksum = line_.checksum();
  std::string sent(command);
  // Checksum digits are computed over the bare command and appended when the line uses checksums.
  if (checksum) sent += framing::checksumDigits(command);
  const auto bytes = line_.handleLine(sent);
  // No reply at all counts as a timeout.
  if (!bytes) return QOR_ERR_TIMEOUT;
  // As the line reader: noise before the first printable character is dropped,
  // carriage returns among it too; the line ends at its carriage return.
  std::string_view line(*bytes);
  while (!line.empty() && (static_cast<unsigned char>(line.front()) < 0x20 ||
                           static_cast<unsigned char>(line.front()) >= 0x7F)) {
    line.remove_prefix(1);
  }
  const size_t end = line.find(framing::kCarriageReturn);
  // A reply without a carriage return is also treated as a timeout.
  if (end == std::string_view::npos) return QOR_ERR_TIMEOUT;
  line = line.substr(0, end);
  // Length is measured after trimming, and a reply of QOR_REPLY_MAX characters or more is
  // rejected.
  if (line.size() >= static_cast<size_t>(QOR_REPLY_MAX)) return QOR_ERR_REPLY_TOO_LONG;
  if (checksum) {
    // On success, line holds the text that verifiedText returns; on failure the call gives
    // QOR_ERR_CHECKSUM.
    const std::optional<std::string_view> text = framing::verifiedText(line, true);
    if (!text) return QOR_ERR_CHECKSUM;
    line = *text;
  }
  reply.assign(line);
  return QOR_OK;
}

RegisterSlotModule::RegisterSlotModule(std::string name, std::shared_ptr<RegisterModel> model)
    : SlotModule(std::move(name)), model_(std::move(model)) {
  // A null model throws std::invalid_argument.
  if (!model_) throw std::invalid_argument("RegisterSlotModule: null model");
}

}  // namespace varn::sim
