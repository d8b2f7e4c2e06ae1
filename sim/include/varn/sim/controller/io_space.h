// The controller's byte-addressed I/O space. Register-level models sit in
// windows of it (a slot module at its slot base, the expansion board at
// 0x1000); each sees every access to its window, in order, and the space keeps
// a bounded log of all accesses for tests and decoders to read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "varn/sim/controller/interrupts.h"
#include "varn/sim/export.h"

namespace varn::sim {

// A register-level model. read and write are called in the order the
// accesses happen, one at a time (under the I/O space's lock), with offsets
// from the model's window base. They must not call back into the I/O space.
class VARN_SIM_API RegisterModel {
 public:
  RegisterModel();
  virtual ~RegisterModel();
  RegisterModel(const RegisterModel&) = delete;
  RegisterModel& operator=(const RegisterModel&) = delete;

  virtual uint8_t read(uint32_t offset) = 0;
  virtual void write(uint32_t offset, uint8_t value) = 0;

  // The interrupt line of the slot the model sits in; set when the model is
  // installed in a slot, empty elsewhere.
  void connectInterrupt(InterruptLine line);

 protected:
  // Pulses the slot interrupt (one activation). Safe from read and write.
  void raiseInterrupt();
  // Holds the slot's interrupt line active or releases it.
  void setInterruptLine(bool active);

 private:
  std::mutex lineMutex_;
  InterruptLine line_;
};

// A plain file of 256 byte registers: reads give what was last written (or
// set by a test). A stand-in for register-level modules in tests.
class VARN_SIM_API RegisterFile : public RegisterModel {
 public:
  static constexpr size_t kSize = 256;

  uint8_t read(uint32_t offset) override;
  void write(uint32_t offset, uint8_t value) override;

  uint8_t get(uint32_t offset) const;
  void set(uint32_t offset, uint8_t value);
  // The interrupt as the module raises it, for tests.
  void raise() { raiseInterrupt(); }
  void holdLine(bool active) { setInterruptLine(active); }

 private:
  mutable std::mutex mutex_;
  std::array<uint8_t, kSize> bytes_{};
};

struct IoAccess {
  enum class Kind : uint8_t { Read, Write };
  Kind kind;
  uint32_t offset;  // absolute I/O offset
  uint8_t value;    // the byte read or written
  bool operator==(const IoAccess&) const = default;
};

class VARN_SIM_API IoSpace {
 public:
  static constexpr uint32_t kSize = 0x2000;         // offsets 0 to 0x1FFF
  static constexpr uint8_t kIdleByte = 0xFF;        // what nothing answers with
  static constexpr size_t kLogCapacity = 1u << 16;  // accesses kept, the latest

  // Attaches model to [base, base + size). std::invalid_argument when the
  // window leaves the space or overlaps another one, or model is null.
  void attach(uint32_t base, uint32_t size, std::shared_ptr<RegisterModel> model);
  // Detaches the model whose window starts at base (nothing when none does).
  void detach(uint32_t base);

  // One access. False (and no access) for an offset outside the space; a
  // read there gives kIdleByte. Offsets no model answers read kIdleByte.
  bool read(uint32_t offset, uint8_t& value);
  bool write(uint32_t offset, uint8_t value);

  // Accesses so far, oldest first (at most kLogCapacity); optionally only
  // those with first <= offset <= last.
  std::vector<IoAccess> log() const;
  std::vector<IoAccess> log(uint32_t first, uint32_t last) const;
  // Every access since the start or the last clearLog, also those dropped
  // from the log.
  uint64_t accessCount() const;
  void clearLog();

 private:
  struct Window {
    uint32_t base;
    uint32_t size;
    std::shared_ptr<RegisterModel> model;
  };
  RegisterModel* modelAt(uint32_t offset, uint32_t& relative) const;
  void record(IoAccess access);

  mutable std::mutex mutex_;
  std::vector<Window> windows_;
  std::deque<IoAccess> log_;
  uint64_t accesses_ = 0;
};

}  // namespace varn::sim
