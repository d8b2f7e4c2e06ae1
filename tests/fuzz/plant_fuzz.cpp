// Fuzzes the plant-file loader: any text gives a plant or a FileError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "varn/sim/plant/plant.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    auto plant = varn::sim::parsePlantText(
        std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.toml");
    (void)plant;
  } catch (const varn::files::FileError&) {
  }
  return 0;
}
