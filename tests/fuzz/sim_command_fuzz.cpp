// Fuzzes the simulator's command parsers: on a real serial device any peer
// can send the module server anything. Each input line goes to the remote
// line of a plant with a module of every kind (HART field devices included)
// and to the serial slot bus of its controller, routed to the slot the input
// picks.
//
// Input: a flags byte (bit 0 checksum on the remote line), then lines ended
// by carriage returns as on the wire; each line is preceded by the slot
// byte that routes the bus for it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_input.h"
#include "varn/sim/plant/plant.h"

namespace {

constexpr int kMaxLines = 64;

constexpr std::string_view kPlant = R"(
[controller]
line = "ce"

[[controller.slot]]
slot = 0
kind = "K7502M"
inputs = 16
outputs = 16
di = 0x8001

[[controller.slot]]
slot = 1
kind = "ai"
bus = "serial"
channels = 4
values = [0.5, 1.5]

[[controller.slot]]
slot = 2
kind = "dio"
bus = "serial"
inputs = 16
outputs = 8

[remote]
[[remote.module]]
address = 0x01
kind = "dio"
inputs = 8
outputs = 8
di_counts = [7, 12]

[[remote.module]]
address = 0x02
kind = "ai"
channels = 8
values = [1.25, -3.75]

[[remote.module]]
address = 0x03
kind = "ao"
channels = 4

[[remote.module]]
address = 0x04
kind = "counter"
channels = 2
counts = [42, 100000]

[[remote.module]]
address = 0x06
kind = "th"
celsius = 23.5
humidity = 45.0

[[remote.module]]
address = 0x07
kind = "gateway"
registers = [0x00, 0x11, 0x22]

[[remote.module]]
address = 0x08
kind = "hart"
values = [12.0, 4.0]
devices = [
  { channel = 0, polling_address = 0, variables = [21.5, 3.25, -7.0, 42.0] },
  { channel = 1, polling_address = 1, device_id = 0x0B0C0D },
]
)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A fresh plant for every input: what one input writes never meets the next.
  varn::sim::Plant plant = varn::sim::parsePlantText(kPlant, "fuzz-plant.toml");
  varn::fuzz::FuzzInput input(data, size);
  plant.remote.setChecksum((input.byte() & 1) != 0);
  for (int i = 0; i < kMaxLines && !input.empty(); ++i) {
    const int slot = input.byte() % 9;  // 8 selects a slot the controller lacks
    const std::string_view line = input.line('\r');
    plant.remote.handleLine(line);
    plant.controller->selectSlot(slot);
    plant.controller->respondOnSlotBus(line);
  }
  return 0;
}
