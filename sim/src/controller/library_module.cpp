// What every library-module model shares: the requests it records and the
// failures a test injects.
#include "varn/sim/controller/library_modules.h"

#include "qor_errors.h"

namespace varn::sim {

std::vector<std::string> LibraryModule::requests() const {
  std::lock_guard lock(mutex_);
  return {requests_.begin(), requests_.end()};
}

void LibraryModule::clearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

void LibraryModule::failWith(int code, int count) {
  std::lock_guard lock(mutex_);
  failCode_ = code;
  // QOR_OK turns injection off whatever the count. A negative count is never decremented, so every
  // later request fails.
  failCount_ = code == QOR_OK ? 0 : count;
}

int LibraryModule::initCount() const {
  std::lock_guard lock(mutex_);
  return inits_;
}

int LibraryModule::beginLocked(std::string text) {
  // The caller holds mutex_. Each request is logged before the injected failure is checked, so
  // failed requests show in requests() too.
  requests_.push_back(std::move(text));
  if (requests_.size() > kRequestLogCapacity) requests_.pop_front();
  if (failCount_ == 0) return QOR_OK;
  if (failCount_ > 0) --failCount_;
  return failCode_;
}

int LibraryModule::initLocked(std::string text) {
  const int code = beginLocked(std::move(text));
  // Only successful inits are counted.
  if (code == QOR_OK) ++inits_;
  return code;
}

}  // namespace varn::sim
