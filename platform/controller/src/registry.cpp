#include "varn/controller/registry.h"

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

#include "no_controller.h"
#include "varn/controller/plant_backend.h"

namespace varn::controller {
namespace {

struct Registry {
  std::mutex mutex;
  std::shared_ptr<Backend> none = std::make_shared<NoController>();
  std::shared_ptr<Backend> installed;
  bool isInstalled = false;        // installBackend was called: the environment is ignored
  std::string plantPath;           // VARN_PLANT as last loaded ("" : none)
  std::shared_ptr<Backend> plant;  // its backend, null when it did not load
};

Registry& registry() {
  static Registry instance;
  return instance;
}

// The simulator library beside this one, where both are built and installed;
// by its bare name (the library search path) when this one has no path.
// (A sanitizer's dlopen interceptor would make the search start from the
// sanitizer's runtime rather than from this library, so the path is explicit.)
void* openPlantBackendLibrary() {
  constexpr int kFlags = RTLD_NOW | RTLD_NODELETE;  // the code outlives every backend
  Dl_info self{};
  if (::dladdr(reinterpret_cast<void*>(&openPlantBackendLibrary), &self) != 0 &&
      self.dli_fname != nullptr) {
    const std::string own = self.dli_fname;
    const size_t slash = own.rfind('/');
    if (slash != std::string::npos) {
      const std::string beside = own.substr(0, slash + 1) + kPlantBackendLibrary;
      if (void* library = ::dlopen(beside.c_str(), kFlags)) return library;
    }
  }
  return ::dlopen(kPlantBackendLibrary, kFlags);
}

// The simulator's backend for the plant file, or null after reporting why.
std::shared_ptr<Backend> loadPlantBackend(const std::string& path) {
  void* library = openPlantBackendLibrary();
  if (library == nullptr) {
    std::fprintf(stderr, "varn: VARN_PLANT: cannot load %s: %s; the process has no controller\n",
                 kPlantBackendLibrary, ::dlerror());
    return nullptr;
  }
  auto entry = reinterpret_cast<PlantBackendEntry>(::dlsym(library, kPlantBackendEntry));
  if (entry == nullptr) {
    std::fprintf(stderr, "varn: VARN_PLANT: %s has no %s; the process has no controller\n",
                 kPlantBackendLibrary, kPlantBackendEntry);
    return nullptr;
  }
  std::array<char, 512> message{};
  Backend* backend = entry(path.c_str(), message.data(), message.size());
  if (backend == nullptr) {
    // An empty message: the plant loaded but has no controller.
    if (message[0] != '\0') {
      std::fprintf(stderr, "varn: VARN_PLANT: %s; the process has no controller\n", message.data());
    }
    return nullptr;
  }
  return std::shared_ptr<Backend>(backend);
}

}  // namespace

std::shared_ptr<Backend> backend() {
  Registry& r = registry();
  std::shared_ptr<Backend> previous;  // released after the lock
  std::lock_guard lock(r.mutex);
  if (r.isInstalled) return r.installed ? r.installed : r.none;
  const char* variable = std::getenv("VARN_PLANT");
  const std::string path = variable != nullptr ? variable : "";
  if (path != r.plantPath) {
    r.plantPath = path;
    previous = std::exchange(r.plant, path.empty() ? nullptr : loadPlantBackend(path));
  }
  return r.plant ? r.plant : r.none;
}

void installBackend(std::shared_ptr<Backend> backend) {
  Registry& r = registry();
  std::shared_ptr<Backend> previous;
  std::lock_guard lock(r.mutex);
  previous = std::exchange(r.installed, std::move(backend));
  r.isInstalled = true;
  // The previous backend goes (and stops its threads) after the lock.
}

void resetBackend() {
  Registry& r = registry();
  std::shared_ptr<Backend> previous;
  std::lock_guard lock(r.mutex);
  previous = std::exchange(r.installed, nullptr);
  r.isInstalled = false;
}

bool haveController() {
  return backend() != registry().none;
}

}  // namespace varn::controller
