// The simulated controller: its line (CE or x86: slot numbering and backplane
// port), the modules in its slots, the serial slot bus behind the backplane
// port, the I/O space with the register-level models, slot interrupts, the
// front panel, the GPIO lines and the expansion board.
//
// The platform libraries (controller SDK, board SDK, module libraries, OS
// services) serve the process's one controller (controller_registry.h).
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>

#include "varn/sim/controller/expansion_board.h"
#include "varn/sim/controller/interrupts.h"
#include "varn/sim/controller/io_space.h"
#include "varn/sim/controller/panel.h"
#include "varn/sim/controller/slot_module.h"
#include "varn/sim/export.h"
#include "varn/sim/line/module_line.h"
#include "varn/sim/line/module_server.h"

namespace varn::sim {

enum class ControllerLine { Ce, X86 };

struct ControllerLineTraits {
  ControllerLine line;
  std::string_view name;  // "ce", "x86" (plant files)
  int firstSlot;          // slots are numbered firstSlot, firstSlot + 1, ...
  int maxSlots;
  std::string_view backplanePort;  // port name of the serial slot bus
  bool panelFitted;                // front panel by default
};

inline constexpr std::array<ControllerLineTraits, 2> kControllerLines{{
    {ControllerLine::Ce, "ce", 0, 8, "COM0", true},
    {ControllerLine::X86, "x86", 1, 7, "COM1", false},
}};

VARN_SIM_API const ControllerLineTraits& controllerLineTraits(ControllerLine line);
std::optional<ControllerLine> controllerLineFromName(std::string_view name);

class VARN_SIM_API Controller {
 public:
  static constexpr uint32_t kSlotWindow = 0x100;  // I/O bytes of a slot module
  // I/O base of a slot's module: slot 0 at 0x100, slot 7 at 0x800.
  static constexpr uint32_t slotBase(int slot) {
    return kSlotWindow * static_cast<uint32_t>(slot + 1);
  }

  // Every slot of the line, or the first slotCount of them (0 to the line's
  // maximum; std::invalid_argument otherwise).
  explicit Controller(ControllerLine line = ControllerLine::Ce);
  Controller(ControllerLine line, int slotCount);
  ~Controller();
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  ControllerLine line() const { return traits_.line; }
  const ControllerLineTraits& traits() const { return traits_; }
  int slotCount() const { return slotCount_; }
  int firstSlot() const { return traits_.firstSlot; }
  int lastSlot() const { return traits_.firstSlot + slotCount_ - 1; }
  bool hasSlot(int slot) const { return slot >= firstSlot() && slot <= lastSlot(); }

  // ---- slots ----

  // Puts module into slot, replacing what was there; attaches its register
  // model at the slot base and connects its interrupt line.
  // std::out_of_range for a slot the controller does not have,
  // std::invalid_argument for a null module.
  SlotModule& install(int slot, std::shared_ptr<SlotModule> module);
  template <class T, class... Args>
  T& add(int slot, Args&&... args) {
    auto module = std::make_shared<T>(std::forward<Args>(args)...);
    install(slot, module);
    return *module;
  }
  // A point module: a Varn protocol model M(0x00, args...) on the given bus,
  // reporting name. Returns the model.
  template <class M, class... Args>
  M& addPoint(int slot, SlotBus bus, std::string name, Args&&... args) {
    auto model = std::make_unique<M>(PointSlotModule::kAddress, std::forward<Args>(args)...);
    M& result = *model;
    add<PointSlotModule>(slot, std::move(name), bus, std::move(model));
    return result;
  }
  void remove(int slot);
  // The module in the slot; null for an empty slot or one the controller
  // does not have.
  std::shared_ptr<SlotModule> module(int slot) const;
  // Typed access: std::out_of_range for an empty slot, std::bad_cast for a
  // module of another kind.
  template <class T>
  T& moduleAs(int slot) const {
    auto found = module(slot);
    if (!found) throw std::out_of_range("no module in slot " + std::to_string(slot));
    T* typed = dynamic_cast<T*>(found.get());
    if (typed == nullptr) throw std::bad_cast();
    return *typed;
  }

  // ---- serial slot bus (behind the backplane port) ----

  // Port name that reaches the serial slot bus: the line's backplane port
  // until set otherwise. A host that serves the controller to a driver
  // build of the other line names that build's slot-bus port here.
  std::string backplanePort() const;
  // std::invalid_argument for an empty name.
  void setBackplanePort(std::string name);

  // Routes the bus to the slot; false for a slot the controller does not have.
  bool selectSlot(int slot);
  // The routed slot, -1 before the first selection.
  int selectedSlot() const { return selected_.load(); }
  // One line on the bus, answered by the serial module of the routed slot;
  // silence for an empty slot or a module that is not on the serial bus.
  std::optional<LineReply> respondOnSlotBus(std::string_view line);

  // ---- the controller's own hardware ----

  IoSpace& io() { return io_; }
  InterruptService& interrupts() { return *interrupts_; }
  Panel& panel() { return panel_; }
  GpioBank& gpio() { return gpio_; }

  // Mounts board (null removes it) with its registers at 0x1000.
  void setBoard(std::shared_ptr<ExpansionBoard> board);
  std::shared_ptr<ExpansionBoard> board() const;

 private:
  const ControllerLineTraits& traits_;
  const int slotCount_;
  mutable std::mutex mutex_;
  std::array<std::shared_ptr<SlotModule>, 8> slots_{};  // by slot number
  std::shared_ptr<ExpansionBoard> board_;
  std::string backplanePort_;
  std::atomic<int> selected_{-1};
  IoSpace io_;
  std::shared_ptr<InterruptService> interrupts_;
  Panel panel_;
  GpioBank gpio_;
};

// One connection to a controller's serial slot bus: a socket pair whose far
// end a thread serves with the controller's respondOnSlotBus. The SDK adopts
// the near end as the backplane port's line, so the same framing code runs
// as on a device. Keeps the controller alive; stops serving when destroyed.
class SlotBusConnection final {
 public:
  // std::system_error when the socket pair or the thread cannot be made.
  explicit SlotBusConnection(std::shared_ptr<Controller> controller);
  ~SlotBusConnection();
  SlotBusConnection(const SlotBusConnection&) = delete;
  SlotBusConnection& operator=(const SlotBusConnection&) = delete;

  // The near end, handed over once (-1 afterwards); the caller closes it.
  int takeDescriptor();
  const std::shared_ptr<Controller>& controller() const { return controller_; }

 private:
  std::shared_ptr<Controller> controller_;
  ModuleServer server_;
  int clientEnd_ = -1;
};

}  // namespace varn::sim
