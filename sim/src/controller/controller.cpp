/*
 * Builds a simulated controller from its line's traits and wires installed modules into it: each
 * module gets the slot's register window in the I/O map and an interrupt line, and removing a
 * module undoes both. A mutex guards the slots, the backplane port name and the board, while the
 * selected slot is an atomic of its own. A SlotBusConnection serves the serial slot bus over a
 * socket pair: its ModuleServer answers each line through the module that selectSlot last chose,
 * and the other end of the pair goes to the client.
 */
#include "varn/sim/controller/controller.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace varn::sim {
namespace {
constexpr int kSlotBusBaud = 115200;  // what the driver opens the backplane port with
}

// A line not listed in kControllerLines falls back to its first entry.
const ControllerLineTraits& controllerLineTraits(ControllerLine line) {
  for (const auto& entry : kControllerLines) {
    if (entry.line == line) return entry;
  }
  return kControllerLines[0];
}

std::optional<ControllerLine> controllerLineFromName(std::string_view name) {
  for (const auto& entry : kControllerLines) {
    if (entry.name == name) return entry.line;
  }
  return std::nullopt;
}

Controller::Controller(ControllerLine line)
    : Controller(line, controllerLineTraits(line).maxSlots) {}

Controller::Controller(ControllerLine line, int slotCount)
    : traits_(controllerLineTraits(line)),
      slotCount_(slotCount),
      backplanePort_(traits_.backplanePort),
      interrupts_(std::make_shared<InterruptService>()),
      panel_(traits_.panelFitted) {
  // The slot count may run from 0 up to the line's maxSlots; the backplane port starts as the
  // line's default name.
  if (slotCount < 0 || slotCount > traits_.maxSlots) {
    throw std::invalid_argument("a " + std::string(traits_.name) + "-line controller has 0 to " +
                                std::to_string(traits_.maxSlots) + " slots, not " +
                                std::to_string(slotCount));
  }
}

Controller::~Controller() {
  // The interrupt service is shared with the InterruptLines handed to modules, so releasing the
  // controller's pointer alone would not end it; it is shut down here.
  interrupts_->shutdown();
}

std::string Controller::backplanePort() const {
  std::lock_guard lock(mutex_);
  return backplanePort_;
}

void Controller::setBackplanePort(std::string name) {
  if (name.empty()) throw std::invalid_argument("Controller::setBackplanePort: empty name");
  std::lock_guard lock(mutex_);
  backplanePort_ = std::move(name);
}

SlotModule& Controller::install(int slot, std::shared_ptr<SlotModule> module) {
  // Slot and module are checked before the lock is taken. Any earlier window at the slot's base is
  // detached first, so a module without registers leaves that window unmapped.
  if (!hasSlot(slot)) {
    throw std::out_of_range("the controller has no slot " + std::to_string(slot) + " (slots " +
                            std::to_string(firstSlot()) + " to " + std::to_string(lastSlot()) +
                            ")");
  }
  if (!module) throw std::invalid_argument("Controller::install: null module");
  std::lock_guard lock(mutex_);
  const uint32_t base = slotBase(slot);
  io_.detach(base);
  if (auto registers = module->registers()) io_.attach(base, kSlotWindow, registers);
  module->connectInterrupt(InterruptLine(interrupts_, slot));
  slots_[static_cast<size_t>(slot)] = module;
  return *module;
}

void Controller::remove(int slot) {
  // A slot out of range is ignored. The module's interrupt line is cut before the slot is emptied.
  if (!hasSlot(slot)) return;
  std::lock_guard lock(mutex_);
  io_.detach(slotBase(slot));
  if (auto& module = slots_[static_cast<size_t>(slot)]) module->connectInterrupt({});
  slots_[static_cast<size_t>(slot)].reset();
}

std::shared_ptr<SlotModule> Controller::module(int slot) const {
  if (!hasSlot(slot)) return nullptr;
  std::lock_guard lock(mutex_);
  return slots_[static_cast<size_t>(slot)];
}

bool Controller::selectSlot(int slot) {
  if (!hasSlot(slot)) return false;
  // Stored atomically, outside the mutex; it only chooses which module respondOnSlotBus asks.
  selected_.store(slot);
  return true;
}

std::optional<LineReply> Controller::respondOnSlotBus(std::string_view line) {
  auto point = std::dynamic_pointer_cast<PointSlotModule>(module(selected_.load()));
  // Silence when the selected slot is empty, holds something other than a point module, or holds
  // one on the parallel bus.
  if (!point || point->bus() != SlotBus::Serial) return std::nullopt;
  return point->line().respond(line);
}

void Controller::setBoard(std::shared_ptr<ExpansionBoard> board) {
  std::lock_guard lock(mutex_);
  io_.detach(ExpansionBoard::kBase);
  if (board) io_.attach(ExpansionBoard::kBase, ExpansionBoard::kWindow, board);
  board_ = std::move(board);
}

std::shared_ptr<ExpansionBoard> Controller::board() const {
  std::lock_guard lock(mutex_);
  return board_;
}

SlotBusConnection::SlotBusConnection(std::shared_ptr<Controller> controller)
    : controller_(std::move(controller)),
      server_([target = controller_.get()](
                  std::string_view line) { return target->respondOnSlotBus(line); },
              kSlotBusBaud) {
  // The responder holds a raw controller pointer; the connection keeps controller_ alive, and its
  // destructor stops the server before controller_ goes.
  if (!controller_) throw std::invalid_argument("SlotBusConnection: null controller");
  int ends[2] = {-1, -1};
  // SOCK_CLOEXEC keeps both ends from passing across exec; ends[0] is kept for the client and
  // ends[1] is handed to the server.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    throw std::system_error(errno, std::generic_category(), "socketpair");
  }
  clientEnd_ = ends[0];
  try {
    // If serving cannot start, the client end is closed before rethrowing, so a throwing
    // constructor leaks no descriptor.
    server_.startConnected(ends[1]);
  } catch (...) {
    ::close(clientEnd_);
    throw;
  }
}

SlotBusConnection::~SlotBusConnection() {
  // The server stops before the client end closes; that end is closed only if takeDescriptor never
  // handed it out.
  server_.stop();
  if (clientEnd_ >= 0) ::close(clientEnd_);
}

// From here on the caller owns the descriptor, and the destructor leaves it open.
int SlotBusConnection::takeDescriptor() {
  const int fd = clientEnd_;
  clientEnd_ = -1;
  return fd;
}

}  // namespace varn::sim
