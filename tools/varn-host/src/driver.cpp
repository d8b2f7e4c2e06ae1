#include "varn/host/driver.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <climits>
#include <filesystem>

#include "varn/host/records.h"
#include "varn/tools/cli.h"

namespace varn::host {

std::string_view buildName(Build build) {
  return build == Build::Ce ? "ce" : "x86";
}

std::optional<Build> buildFromName(std::string_view name) {
  if (name == "ce") return Build::Ce;
  if (name == "x86") return Build::X86;
  return std::nullopt;
}

const BuildLimits& buildLimits(Build build) {
  return build == Build::Ce ? BuildTraits<Build::Ce>::kLimits : BuildTraits<Build::X86>::kLimits;
}

std::string remotePortName(Build build, const Settings& settings) {
  const int64_t portNumber = int64_t{settings.portIndex} + 1;
  if (build == Build::Ce && !settings.portPrefix.empty()) {
    // The driver keeps only the first characters of the prefix.
    std::string name = settings.portPrefix.substr(0, UDRV_PREFIX_USED_CE);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name + std::to_string(portNumber);
  }
  // The x86 driver's COM1 is the slot-bus port, so the remote line starts at COM2.
  const int64_t firstRemotePort = build == Build::Ce ? 1 : 2;
  if (portNumber < firstRemotePort) return "";
  return "COM" + std::to_string(portNumber);
}

std::string slotBusPortName(Build build) {
  return build == Build::Ce ? "COM0" : "COM1";
}

Value Value::ofInteger(int32_t value) {
  Value v;
  v.type = UDRV_TYPE_INTEGER;
  v.integer = value;
  return v;
}

Value Value::ofReal(double value) {
  Value v;
  v.type = UDRV_TYPE_REAL;
  v.real = value;
  return v;
}

Value Value::ofText(std::string value) {
  Value v;
  v.type = UDRV_TYPE_TEXT;
  v.text = std::move(value);
  return v;
}

int32_t GroupResult::status() const {
  if (!start.ok()) return start.status;
  if (finish && !finish->ok()) return finish->status;
  return 0;
}

namespace {

struct LibraryCloser {
  void operator()(void* handle) const { dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

template <Build B>
class BuildDriver final : public Driver {
  using Traits = BuildTraits<B>;
  using HostChar = typename Traits::HostChar;
  using HostString = std::basic_string<HostChar>;
  using ValueRecord = typename Traits::ValueRecord;

 public:
  BuildDriver(std::string path, LibraryHandle library)
      : path_(std::move(path)), library_(std::move(library)) {
    std::string missing;
    resolve(open_, UDRV_EXPORT_OPEN, missing);
    resolve(close_, UDRV_EXPORT_CLOSE, missing);
    resolve(getType_, UDRV_EXPORT_GET_TYPE, missing);
    resolve(validHeader_, UDRV_EXPORT_VALID_HEADER, missing);
    resolve(validAddress_, UDRV_EXPORT_VALID_ADDRESS, missing);
    resolve(readGroupStart_, UDRV_EXPORT_READ_GROUP_START, missing);
    resolve(readGroupFinish_, UDRV_EXPORT_READ_GROUP_FINISH, missing);
    resolve(writeItemStart_, UDRV_EXPORT_WRITE_ITEM_START, missing);
    resolve(writeItemFinish_, UDRV_EXPORT_WRITE_ITEM_FINISH, missing);
    if (!missing.empty()) {
      throw DriverLoadError(path_ + ": not a Varn driver: missing export" + missing);
    }
  }

  Build build() const override { return B; }
  const std::string& path() const override { return path_; }

  OpenResult open(const Settings& settings) override {
    const auto record = makeSettingsRecord<B>(settings);
    std::array<HostChar, UDRV_VERSION_CAPACITY> version{};
    OpenResult result;
    result.result = open_(nullptr, &record, version.data(), &result.status);
    // Terminated within the buffer even if the driver wrote it full.
    version.back() = 0;
    result.version = fromHostText<HostChar>(std::basic_string_view<HostChar>(version.data()));
    return result;
  }

  int32_t close() override { return close_(); }

  int32_t getType(std::string_view header) override {
    return getType_(toHostText<HostChar>(header).c_str());
  }

  std::string validHeader(std::string_view header) override {
    HostString buffer = toHostText<HostChar>(header);
    const size_t length = buffer.size();
    // Room for the x86 rewrite to "AI" whatever the header's length.
    buffer.resize(std::max<size_t>(length, 3) + 1, HostChar{0});
    validHeader_(buffer.data());
    return fromHostText<HostChar>(std::basic_string_view<HostChar>(buffer.c_str()));
  }

  int32_t validAddress(std::string_view header, std::string_view address) override {
    return validAddress_(toHostText<HostChar>(header).c_str(),
                         toHostText<HostChar>(address).c_str());
  }

  GroupResult readGroup(std::string_view station, std::string_view header,
                        const std::vector<std::string>& addresses) override {
    if (addresses.size() > Traits::kLimits.groupTags) {
      throw std::length_error("a read group holds at most " +
                              std::to_string(Traits::kLimits.groupTags) + " tags");
    }
    const auto count = static_cast<int32_t>(addresses.size());
    std::vector<HostString> texts;
    texts.reserve(addresses.size());
    std::vector<const HostChar*> pointers;
    pointers.reserve(addresses.size());
    for (const auto& address : addresses) {
      texts.push_back(toHostText<HostChar>(address));
      pointers.push_back(texts.back().c_str());
    }

    GroupResult group;
    group.values.resize(addresses.size());
    group.start.result =
        readGroupStart_(toHostText<HostChar>(station).c_str(), toHostText<HostChar>(header).c_str(),
                        pointers.data(), count, &group.start.status);
    if (!group.start.ok()) return group;

    // Zeroed records: a record the driver leaves alone keeps type 0 (no value).
    std::vector<ValueRecord> records(addresses.size());
    CallResult finish;
    finish.result = readGroupFinish_(records.data(), count, &finish.status);
    group.finish = finish;
    // Read even after a failed finish: the driver may have filled the records
    // that fit before reporting the ones that did not.
    for (size_t i = 0; i < records.size(); ++i) group.values[i] = readValueRecord<B>(records[i]);
    return group;
  }

  PlatformAccess platform() const override {
    PlatformAccess access;
    // dlsym on the driver's handle searches the libraries it loaded too.
    access.lastErrorDetail = reinterpret_cast<decltype(access.lastErrorDetail)>(
        dlsym(library_.get(), "qor_GetLastErrorDetail"));
    access.setTraceHandler = reinterpret_cast<decltype(access.setTraceHandler)>(
        dlsym(library_.get(), "qor_SetTraceHandler"));
    access.slotCount =
        reinterpret_cast<decltype(access.slotCount)>(dlsym(library_.get(), "qor_GetSlotCount"));
    return access;
  }

  CallResult writeItem(std::string_view station, std::string_view header, std::string_view address,
                       const Value& value) override {
    ValueRecord record{};
    fillValueRecord<B>(value, record);
    CallResult result;
    result.result =
        writeItemStart_(toHostText<HostChar>(station).c_str(), toHostText<HostChar>(header).c_str(),
                        toHostText<HostChar>(address).c_str(), &record, &result.status);
    if (!result.ok()) return result;
    result.result = writeItemFinish_(&result.status);
    return result;
  }

 private:
  template <class Fn>
  void resolve(Fn& function, const char* name, std::string& missing) {
    function = reinterpret_cast<Fn>(dlsym(library_.get(), name));
    if (function == nullptr) missing += std::string(missing.empty() ? " " : ", ") + name;
  }

  std::string path_;
  LibraryHandle library_;
  typename Traits::OpenFn open_ = nullptr;
  typename Traits::CloseFn close_ = nullptr;
  typename Traits::GetTypeFn getType_ = nullptr;
  typename Traits::ValidHeaderFn validHeader_ = nullptr;
  typename Traits::ValidAddressFn validAddress_ = nullptr;
  typename Traits::ReadGroupStartFn readGroupStart_ = nullptr;
  typename Traits::ReadGroupFinishFn readGroupFinish_ = nullptr;
  typename Traits::WriteItemStartFn writeItemStart_ = nullptr;
  typename Traits::WriteItemFinishFn writeItemFinish_ = nullptr;
};

// Which build the library behaves as, from the one export whose behaviour
// tells them apart before UDrvOpen: the x86 build's UDrvValidHeader rewrites
// a header it does not know to "AI"; the CE build's leaves every header
// alone. The export is called through the type of the build the library is
// claimed to be, so a right claim is a well-typed call. The probe reads as
// the unknown header "QQQQ" to the x86 build either way (each 16-bit probe
// character is two 'Q' bytes), long enough for the x86 build to rewrite it.
// nullopt when the export is missing.
std::optional<Build> behaviourOf(void* library, Build claimed) {
  void* const symbol = dlsym(library, UDRV_EXPORT_VALID_HEADER);
  if (symbol == nullptr) return std::nullopt;
  if (claimed == Build::Ce) {
    constexpr char16_t kTwoQs = u'\x5151';
    std::array<char16_t, 4> probe{kTwoQs, kTwoQs, 0, 0};
    reinterpret_cast<UDrvValidHeaderFnCE>(symbol)(probe.data());
    return probe[0] == kTwoQs ? Build::Ce : Build::X86;
  }
  std::array<char, 8> probe{'Q', 'Q', 'Q', 'Q', 0, 0, 0, 0};
  reinterpret_cast<UDrvValidHeaderFnX86>(symbol)(probe.data());
  return probe[0] == 'Q' ? Build::Ce : Build::X86;
}

}  // namespace

std::unique_ptr<Driver> loadDriver(const std::string& path, Build build) {
  dlerror();
  LibraryHandle library(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!library) {
    const char* error = dlerror();
    std::string reason = error != nullptr ? error : "unknown reason";
    // dlerror usually starts with the path already.
    if (reason.rfind(path + ": ", 0) == 0) reason.erase(0, path.size() + 2);
    throw DriverLoadError("cannot load driver " + path + ": " + reason);
  }
  if (const auto behaviour = behaviourOf(library.get(), build); behaviour && *behaviour != build) {
    throw DriverBuildMismatch(path + " behaves as the " + std::string(buildName(*behaviour)) +
                              " build, not the " + std::string(buildName(build)) +
                              " build it would be loaded as (give the right one with --build)");
  }
  if (build == Build::Ce) return std::make_unique<BuildDriver<Build::Ce>>(path, std::move(library));
  return std::make_unique<BuildDriver<Build::X86>>(path, std::move(library));
}

std::string defaultDriverPath(Build build) {
  const auto directory = tools::programDirectory();
  const std::string file = "libvarn_" + std::string(buildName(build)) + ".so";
  const auto installed = (directory / VARN_BIN_TO_LIBDIR / file).lexically_normal();
  std::error_code error;
  if (std::filesystem::exists(installed, error)) return installed.string();
  return (directory / ".." / "lib" / file).lexically_normal().string();
}

}  // namespace varn::host
