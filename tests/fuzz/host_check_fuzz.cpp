// Fuzzes the host-file checks that go through the driver: any text is read as
// a host file and, when it reads, checked against the driver build it names
// (store sizes, headers through UDrvValidHeader, addresses through
// UDrvValidAddress, write values fitted through UDrvGetType). Both builds are
// loaded from beside the program, as varn-host loads them, before the first
// input. Any text gives a checked file or a FileError.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "varn/host/driver.h"
#include "varn/host/host_file.h"

namespace {

using varn::host::Build;

varn::host::Driver& driverFor(Build build) {
  static const std::unique_ptr<varn::host::Driver> ce =
      varn::host::loadDriver(varn::host::defaultDriverPath(Build::Ce), Build::Ce);
  static const std::unique_ptr<varn::host::Driver> x86 =
      varn::host::loadDriver(varn::host::defaultDriverPath(Build::X86), Build::X86);
  return build == Build::Ce ? *ce : *x86;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  driverFor(Build::Ce);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    auto file = varn::host::parseHostText(
        std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.toml");
    // On a controller with slots and on one without: the checks differ.
    varn::host::checkHostFile(file, driverFor(file.build), true);
    varn::host::checkHostFile(file, driverFor(file.build), false);
  } catch (const varn::files::FileError&) {
  }
  return 0;
}
