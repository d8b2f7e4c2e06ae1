// Fuzzes the host-file reader: any text gives a host file or a FileError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "varn/host/host_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    auto file = varn::host::parseHostText(
        std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.toml");
    (void)file;
  } catch (const varn::files::FileError&) {
  }
  return 0;
}
