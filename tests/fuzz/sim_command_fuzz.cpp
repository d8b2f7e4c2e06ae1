// Fuzzes the simulator's command parsers: on a real serial device any peer
// can send the module server anything. Each input line goes to the remote
// line of a plant with a module of every kind (HART field devices included)
// and to the serial slot bus of a controller with serial modules (the
// multi-function module and a HART module among them), routed to the slot
// the input picks.
//
// Input: a flags byte (bit 0 checksum on the remote line), then lines ended
// by carriage returns as on the wire; each line is preceded by the slot
// byte that routes the bus for it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "fuzz_input.h"
#include "varn/sim/controller/controller.h"
#include "varn/sim/hart/hart_module.h"
#include "varn/sim/line/analog_input_module.h"
#include "varn/sim/line/analog_output_module.h"
#include "varn/sim/line/counter_module.h"
#include "varn/sim/line/digital_io_module.h"
#include "varn/sim/line/gateway_module.h"
#include "varn/sim/line/module_line.h"
#include "varn/sim/line/multi_function_module.h"
#include "varn/sim/line/temperature_humidity_module.h"

namespace {

using namespace varn::sim;

constexpr int kMaxLines = 64;

// Built in code rather than read from a plant file (the plant loader has a
// harness of its own): a fresh plant for each input costs little, and what
// one input writes never meets the next.
struct FuzzPlant {
  FuzzPlant() {
    remote.add<DigitalIoModule>(0x01, 8, 8);
    remote.add<AnalogInputModule>(0x02, 8);
    remote.add<AnalogOutputModule>(0x03, 4);
    remote.add<CounterModule>(0x04, 2);
    remote.add<TemperatureHumidityModule>(0x06);
    remote.add<GatewayModule>(0x07);
    auto& hart = remote.add<HartModule>(0x08);
    hart.attachDevice(0, HartFieldDevice{});
    HartFieldDevice longAddressed;
    longAddressed.pollingAddress = 1;
    longAddressed.deviceId = 0x0B0C0D;
    hart.attachDevice(1, longAddressed);

    controller->add<PointSlotModule>(
        0, "K7502M", SlotBus::Serial,
        std::make_unique<MultiFunctionModule>(PointSlotModule::kAddress, 16, 16));
    controller->addPoint<AnalogInputModule>(1, SlotBus::Serial, "SIM-AI4", 4);
    controller->addPoint<DigitalIoModule>(2, SlotBus::Serial, "SIM-DIO16", 16, 8);
    controller->addPoint<HartModule>(3, SlotBus::Serial, "K780H");
  }

  ModuleLine remote;
  std::shared_ptr<Controller> controller = std::make_shared<Controller>(ControllerLine::Ce);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzPlant plant;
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
