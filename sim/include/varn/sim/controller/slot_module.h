// Modules in the controller's slots. Every slot module has the name the
// controller reports for it; what else it offers depends on its kind:
//   PointSlotModule    a Varn protocol model at address 00, reached by the
//                      SDK's point operations on the parallel slot bus
//                      (in-process) or on the serial slot bus (the
//                      backplane port, routed by qor_ChangeSlot);
//   RegisterSlotModule a register-level model in the slot's I/O window;
//   library modules    behavioural models behind outside module libraries
//                      (library_modules.h);
//   SlotModule itself  a module known only by its name.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "varn/controller/backend.h"
#include "varn/sim/controller/interrupts.h"
#include "varn/sim/controller/io_space.h"
#include "varn/sim/export.h"
#include "varn/sim/line/module.h"
#include "varn/sim/line/module_line.h"

namespace varn::sim {

class VARN_SIM_API SlotModule {
 public:
  static constexpr size_t kMaxNameLength = 19;  // the SDK's 20-byte name buffer

  // std::invalid_argument for a name longer than kMaxNameLength.
  explicit SlotModule(std::string name);
  virtual ~SlotModule();
  SlotModule(const SlotModule&) = delete;
  SlotModule& operator=(const SlotModule&) = delete;

  const std::string& name() const { return name_; }

  // Register window at the slot base; null for a module without registers.
  virtual std::shared_ptr<RegisterModel> registers() const { return nullptr; }

  // The slot's interrupt as the module drives it (see InterruptService);
  // nothing happens until the module is installed in a slot.
  void raiseInterrupt();
  void setInterruptLine(bool active);
  // Called by the controller when it installs the module.
  void connectInterrupt(InterruptLine line);

 private:
  const std::string name_;
  mutable std::mutex lineMutex_;
  InterruptLine line_;
};

using SlotBus = controller::SlotBus;
std::string_view slotBusName(SlotBus bus);  // "parallel", "serial"
std::optional<SlotBus> slotBusFromName(std::string_view name);

// What the SDK's point operations may ask of a point module.
using PointCapabilities = controller::PointCapabilities;

class VARN_SIM_API PointSlotModule : public SlotModule {
 public:
  static constexpr uint8_t kAddress = 0x00;  // slot modules answer at address 00

  // std::invalid_argument for a null model or one not at address 00.
  PointSlotModule(std::string name, SlotBus bus, std::unique_ptr<Module> model);

  SlotBus bus() const { return bus_; }
  // The module's own line: checksum, faults, and the commands it received.
  ModuleLine& line() { return line_; }
  Module& model() const { return *line_.find(kAddress); }
  template <class T>
  T& modelAs() const {
    return line_.module<T>(kAddress);
  }
  PointCapabilities capabilities() const;

  // One exchange in-process, as on the parallel bus: the command (without
  // checksum) goes to the module, the reply comes back as the line reader
  // would hand it over (noise dropped, carriage return and checksum digits
  // cut). QOR_OK, or QOR_ERR_TIMEOUT (silence), QOR_ERR_CHECKSUM,
  // QOR_ERR_REPLY_TOO_LONG. Fault delays do not apply in-process.
  int exchange(std::string_view command, std::string& reply);

 private:
  SlotBus bus_;
  ModuleLine line_;
};

class VARN_SIM_API RegisterSlotModule : public SlotModule {
 public:
  // std::invalid_argument for a null model.
  RegisterSlotModule(std::string name, std::shared_ptr<RegisterModel> model);
  std::shared_ptr<RegisterModel> registers() const override { return model_; }

 private:
  std::shared_ptr<RegisterModel> model_;
};

}  // namespace varn::sim
