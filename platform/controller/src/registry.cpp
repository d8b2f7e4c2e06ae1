#include "varn/controller/registry.h"

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

#include "no_controller.h"
#include "qor_errors.h"

namespace varn::controller {
namespace {

// The environment, as read once.
struct Environment {
  std::string controller;  // VARN_CONTROLLER: the backend library
  std::string plant;       // VARN_PLANT: the instance's configuration
  bool plantSet = false;
};

Environment readEnvironment() {
  Environment environment;
  if (const char* library = std::getenv("VARN_CONTROLLER")) environment.controller = library;
  if (const char* plant = std::getenv("VARN_PLANT")) {
    environment.plant = plant;
    environment.plantSet = !environment.plant.empty();
  }
  return environment;
}

struct Registry {
  std::mutex mutex;
  std::shared_ptr<Backend> none =
      std::make_shared<Backend>(noControllerTable(), static_cast<VarnBackendInstance*>(nullptr));
  std::shared_ptr<Backend> installed;
  bool isInstalled = false;  // installBackend was called: the environment's backend waits
  bool environmentRead = false;
  std::shared_ptr<Backend> fromEnvironment;  // null when the environment names none or it failed
  int environmentStatus = QOR_OK;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

// A library named without a path is looked for beside this one first, where
// both are built and installed, then on the library search path. (A
// sanitizer's dlopen interceptor would make the search start from the
// sanitizer's runtime rather than from this library, so the path is explicit.)
void* openBackendLibrary(const std::string& name) {
  constexpr int kFlags = RTLD_NOW | RTLD_NODELETE;  // the code outlives every backend
  Dl_info self{};
  if (name.find('/') == std::string::npos &&
      ::dladdr(reinterpret_cast<void*>(&openBackendLibrary), &self) != 0 &&
      self.dli_fname != nullptr) {
    const std::string own = self.dli_fname;
    const size_t slash = own.rfind('/');
    if (slash != std::string::npos) {
      const std::string beside = own.substr(0, slash + 1) + name;
      if (void* library = ::dlopen(beside.c_str(), kFlags)) return library;
    }
  }
  return ::dlopen(name.c_str(), kFlags);
}

// Why checkBackendTable refused the table, for the report.
std::string refusal(const VarnBackendTable* table, int code) {
  if (table == nullptr) return "no backend table (QOR_ERR_BACKEND_FOREIGN)";
  if (code == QOR_ERR_BACKEND_OLD) {
    return "backend table version " + std::to_string(table->version) + ", older than " +
           std::to_string(VARN_BACKEND_VERSION) + " (QOR_ERR_BACKEND_OLD)";
  }
  if (table->magic != VARN_BACKEND_MAGIC) return "not a backend table (QOR_ERR_BACKEND_FOREIGN)";
  return "backend table of " + std::to_string(table->size) + " bytes for version " +
         std::to_string(table->version) + " (QOR_ERR_BACKEND_FOREIGN)";
}

const char* variableOf(const Environment& environment) {
  return environment.controller.empty() ? "VARN_PLANT" : "VARN_CONTROLLER";
}

// The library that serves VARN_PLANT when VARN_CONTROLLER names none. The
// platform names no backend of its own: the tree that builds it says which
// (VARN_DEFAULT_BACKEND_LIBRARY, set where the project is configured).
constexpr const char* kDefaultBackendLibrary = VARN_DEFAULT_BACKEND_LIBRARY;

// The environment's backend, or null after reporting why on standard error.
std::shared_ptr<Backend> loadEnvironmentBackend(const Environment& environment, int& status) {
  status = QOR_OK;
  if (environment.controller.empty() && !environment.plantSet) return nullptr;
  const std::string name =
      environment.controller.empty() ? kDefaultBackendLibrary : environment.controller;
  const char* variable = variableOf(environment);
  auto refuse = [&](int code, const std::string& why) -> std::shared_ptr<Backend> {
    status = code;
    std::fprintf(stderr, "varn: %s: %s; the process has no controller\n", variable, why.c_str());
    return nullptr;
  };

  void* library = openBackendLibrary(name);
  if (library == nullptr) {
    const char* error = ::dlerror();
    return refuse(QOR_ERR_BACKEND_LOAD, "cannot load " + name + ": " + (error ? error : "?"));
  }
  auto entry = reinterpret_cast<VarnGetBackendTableFn>(::dlsym(library, VARN_BACKEND_ENTRY));
  if (entry == nullptr) {
    return refuse(QOR_ERR_BACKEND_LOAD, name + " has no " + VARN_BACKEND_ENTRY);
  }
  const VarnBackendTable* table = entry();
  if (int rc = checkBackendTable(table); rc != QOR_OK)
    return refuse(rc, name + ": " + refusal(table, rc));
  std::array<char, VARN_OPEN_MESSAGE_SIZE> message{};
  VarnBackendInstance* instance = table->open(
      environment.plantSet ? environment.plant.c_str() : nullptr, message.data(), message.size());
  message.back() = '\0';
  if (instance == nullptr) {
    // An empty message: the configuration describes no controller.
    if (message[0] == '\0') return nullptr;
    return refuse(QOR_ERR_DEVICE, message.data());
  }
  return std::make_shared<Backend>(*table, instance);
}

// The environment's backend, loaded at the first call. Called under the lock.
const std::shared_ptr<Backend>& environmentBackend(Registry& r) {
  if (!r.environmentRead) {
    r.environmentRead = true;
    r.fromEnvironment = loadEnvironmentBackend(readEnvironment(), r.environmentStatus);
  }
  return r.fromEnvironment;
}

}  // namespace

int checkBackendTable(const VarnBackendTable* table) {
  // The header's three fields are where every version keeps them.
  constexpr uint32_t kHeaderSize = 3 * sizeof(uint32_t);
  if (table == nullptr || table->magic != VARN_BACKEND_MAGIC || table->size < kHeaderSize) {
    return QOR_ERR_BACKEND_FOREIGN;
  }
  if (table->version < VARN_BACKEND_VERSION) return QOR_ERR_BACKEND_OLD;
  // A version this registry knows, or a later one, has at least this table.
  if (table->size < sizeof(VarnBackendTable)) return QOR_ERR_BACKEND_FOREIGN;
  return QOR_OK;
}

std::shared_ptr<Backend> backend() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (r.isInstalled) return r.installed ? r.installed : r.none;
  const auto& loaded = environmentBackend(r);
  return loaded ? loaded : r.none;
}

int installBackend(const VarnBackendTable* table, VarnBackendInstance* instance) {
  std::shared_ptr<Backend> next;
  if (table != nullptr) {
    if (int rc = checkBackendTable(table); rc != QOR_OK) return rc;
    next = std::make_shared<Backend>(*table, instance);
  }
  Registry& r = registry();
  std::shared_ptr<Backend> previous;  // goes (and stops its threads) after the lock
  std::lock_guard lock(r.mutex);
  previous = std::exchange(r.installed, std::move(next));
  r.isInstalled = true;
  return QOR_OK;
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

int environmentBackendStatus() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  environmentBackend(r);
  return r.environmentStatus;
}

}  // namespace varn::controller
