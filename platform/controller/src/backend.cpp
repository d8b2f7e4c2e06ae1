/*
 * Wraps a backend's function table and instance in calls that return the table's status code and
 * turn its fixed-size C buffers into strings. Each text query hands the backend a zeroed stack
 * buffer with its size, and on QOR_OK reads the text up to its first NUL; on any other code the
 * output string is emptied. A SlotBusLink keeps a shared pointer to the Backend that made it, so
 * the backend outlives the link. The link's destructor closes its descriptor unless it was taken,
 * then disconnects through the same table. The Backend's destructor closes its instance.
 */
#include "varn/controller/backend.h"

#include <unistd.h>

#include <array>
#include <cstring>
#include <utility>

#include "qor_errors.h"

namespace varn::controller {
namespace {

// A buffer the backend fills with a NUL-terminated text; one it left without
// a terminator is read up to its end.
template <size_t N>
std::string textOf(const std::array<char, N>& buffer) {
  // strnlen stops at N, so a full four-byte buffer "abcd" with no terminator gives a string of
  // length 4.
  return std::string(buffer.data(), ::strnlen(buffer.data(), N));
}

}  // namespace

SlotBusLink::SlotBusLink(std::shared_ptr<const Backend> backend, VarnSlotBusLink* link,
                         int descriptor)
    : backend_(std::move(backend)), link_(link), descriptor_(descriptor) {}

SlotBusLink::~SlotBusLink() {
  // After takeDescriptor the field is -1, so a descriptor the caller took is left for the caller
  // to close.
  if (descriptor_ >= 0) ::close(descriptor_);
  backend_->table().slots.disconnect_slot_bus(backend_->instance(), link_);
}

int SlotBusLink::takeDescriptor() {
  // A second call returns -1.
  return std::exchange(descriptor_, -1);
}

Backend::~Backend() {
  table_.close(instance_);
}

int Backend::moduleName(int slot, std::string& name) const {
  std::array<char, VARN_MODULE_NAME_SIZE> buffer{};
  const int rc = table_.slots.module_name(instance_, slot, buffer.data(), buffer.size());
  // A failed call leaves the name empty rather than holding stale text.
  name = rc == QOR_OK ? textOf(buffer) : std::string();
  return rc;
}

int Backend::pointModule(int slot, PointModule& module) const {
  VarnPointModule found{};
  const int rc = table_.slots.point_module(instance_, slot, &found);
  if (rc != QOR_OK) return rc;
  // Every bus value other than serial becomes Parallel.
  module.bus = found.bus == VARN_BUS_SERIAL ? SlotBus::Serial : SlotBus::Parallel;
  module.can = {found.digital,        found.inputs,   found.outputs,       found.analog_inputs,
                found.analog_outputs, found.counters, found.multi_function};
  return QOR_OK;
}

int Backend::parallelExchange(int slot, std::string_view command, std::string& reply) const {
  std::array<char, VARN_REPLY_SIZE> buffer{};
  const int rc = table_.slots.parallel_exchange(instance_, slot, command.data(), command.size(),
                                                buffer.data(), buffer.size());
  reply = rc == QOR_OK ? textOf(buffer) : std::string();
  return rc;
}

std::string Backend::backplanePort() const {
  std::array<char, VARN_PORT_NAME_SIZE> buffer{};
  if (table_.slots.backplane_port(instance_, buffer.data(), buffer.size()) != QOR_OK) return {};
  return textOf(buffer);
}

int Backend::connectSlotBus(std::unique_ptr<SlotBusLink>& link) const {
  VarnSlotBusLink* connection = nullptr;
  int descriptor = -1;
  const int rc = table_.slots.connect_slot_bus(instance_, &connection, &descriptor);
  if (rc != QOR_OK) return rc;
  // shared_from_this requires this Backend to be owned by a shared_ptr when the call is made.
  link = std::make_unique<SlotBusLink>(shared_from_this(), connection, descriptor);
  return QOR_OK;
}

int Backend::gpioLine(uint32_t line, bool& high) const {
  int level = 0;
  const int rc = table_.panel.gpio_line(instance_, line, &level);
  // A failed read reports low, whatever the backend wrote into level.
  high = rc == QOR_OK && level != 0;
  return rc;
}

}  // namespace varn::controller
