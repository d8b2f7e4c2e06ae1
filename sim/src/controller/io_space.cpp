/*
 * Maps byte-wide I/O accesses onto register models placed in non-overlapping windows of a
 * fixed-size space. It also keeps a bounded log of every in-range access. read and write find the
 * window holding an offset and pass the model the offset relative to the window base. Accesses
 * with no model are still logged, and such reads return kIdleByte. RegisterFile is a plain
 * byte-array model. RegisterModel forwards interrupt requests to its connected line, under its own
 * mutex.
 */
#include "varn/sim/controller/io_space.h"

#include <stdexcept>

namespace varn::sim {

RegisterModel::RegisterModel() = default;
RegisterModel::~RegisterModel() = default;

void RegisterModel::connectInterrupt(InterruptLine line) {
  // Replacing the line under lineMutex_ keeps raiseInterrupt and setInterruptLine from using it
  // while it is being swapped.
  std::lock_guard lock(lineMutex_);
  line_ = std::move(line);
}

void RegisterModel::raiseInterrupt() {
  std::lock_guard lock(lineMutex_);
  line_.raise();
}

void RegisterModel::setInterruptLine(bool active) {
  std::lock_guard lock(lineMutex_);
  line_.set(active);
}

uint8_t RegisterFile::read(uint32_t offset) {
  return get(offset);
}

void RegisterFile::write(uint32_t offset, uint8_t value) {
  set(offset, value);
}

uint8_t RegisterFile::get(uint32_t offset) const {
  // Offsets past the file read as the idle byte, and writes past it are dropped.
  if (offset >= kSize) return IoSpace::kIdleByte;
  std::lock_guard lock(mutex_);
  return bytes_[offset];
}

void RegisterFile::set(uint32_t offset, uint8_t value) {
  if (offset >= kSize) return;
  std::lock_guard lock(mutex_);
  bytes_[offset] = value;
}

void IoSpace::attach(uint32_t base, uint32_t size, std::shared_ptr<RegisterModel> model) {
  if (!model) throw std::invalid_argument("IoSpace::attach: null model");
  // The size test is written as kSize - base so that base + size can never wrap around uint32_t.
  if (size == 0 || base >= kSize || size > kSize - base) {
    throw std::invalid_argument("IoSpace::attach: window outside the I/O space");
  }
  std::lock_guard lock(mutex_);
  // Attaching at an existing base first removes that window, so re-attaching there, with any size,
  // is not rejected as an overlap with itself.
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (it->base == base) {
      windows_.erase(it);
      break;
    }
  }
  for (const Window& window : windows_) {
    // The window ranges are half-open, so [0, 4) and [4, 8) touch without overlapping.
    if (base < window.base + window.size && window.base < base + size) {
      throw std::invalid_argument("IoSpace::attach: window overlaps another model's");
    }
  }
  windows_.push_back({base, size, std::move(model)});
}

void IoSpace::detach(uint32_t base) {
  std::lock_guard lock(mutex_);
  std::erase_if(windows_, [base](const Window& window) { return window.base == base; });
}

// The caller holds mutex_. The subtraction form avoids computing base + size.
RegisterModel* IoSpace::modelAt(uint32_t offset, uint32_t& relative) const {
  for (const Window& window : windows_) {
    if (offset >= window.base && offset - window.base < window.size) {
      relative = offset - window.base;
      return window.model.get();
    }
  }
  return nullptr;
}

void IoSpace::record(IoAccess access) {
  // The counter counts every access, while the log keeps only the newest kLogCapacity.
  ++accesses_;
  log_.push_back(access);
  if (log_.size() > kLogCapacity) log_.pop_front();
}

bool IoSpace::read(uint32_t offset, uint8_t& value) {
  value = kIdleByte;
  // Out-of-range reads return false, leave value at kIdleByte and are not logged.
  if (offset >= kSize) return false;
  std::lock_guard lock(mutex_);
  uint32_t relative = 0;
  // The model's read runs with mutex_ held, as does its write below.
  if (RegisterModel* model = modelAt(offset, relative)) value = model->read(relative);
  record({IoAccess::Kind::Read, offset, value});
  return true;
}

bool IoSpace::write(uint32_t offset, uint8_t value) {
  if (offset >= kSize) return false;
  std::lock_guard lock(mutex_);
  uint32_t relative = 0;
  if (RegisterModel* model = modelAt(offset, relative)) model->write(relative, value);
  record({IoAccess::Kind::Write, offset, value});
  return true;
}

std::vector<IoAccess> IoSpace::log() const {
  std::lock_guard lock(mutex_);
  return {log_.begin(), log_.end()};
}

// Both bounds are inclusive: log(4, 7) returns accesses at offsets 4 through 7.
std::vector<IoAccess> IoSpace::log(uint32_t first, uint32_t last) const {
  std::lock_guard lock(mutex_);
  std::vector<IoAccess> selected;
  for (const IoAccess& access : log_) {
    if (access.offset >= first && access.offset <= last) selected.push_back(access);
  }
  return selected;
}

uint64_t IoSpace::accessCount() const {
  std::lock_guard lock(mutex_);
  return accesses_;
}

void IoSpace::clearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
  accesses_ = 0;
}

}  // namespace varn::sim
