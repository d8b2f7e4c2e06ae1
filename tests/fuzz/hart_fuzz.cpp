// Fuzzes the HART library's reply parsing: every export of the CE-controller
// build runs against a line that answers with the fuzz input (the recording
// platform fake stands in for the SDK), on a remote and on a slot module,
// with and without the checksum cut.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "morvelhart.h"
#include "platform_fake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  auto& fake = varn::fake::recorder();
  fake.reset();
  fake.setDefault("uart_SendCmd", {.result = 1, .text = reply});

  for (const int16_t code : {int16_t{0x12}, int16_t{256 + 3}}) {
    std::array<char, HART_TEXT_SIZE> text{};
    uint8_t byte = 0;
    uint16_t word = 0;
    uint8_t other = 0;
    float real = 0;
    uint32_t hex = 0;
    int16_t hexValue = 0;
    std::array<float, HART_CHANNELS> reals{};
    std::array<int16_t, HART_CHANNELS> hexes{};
    HTSndFrame request{};
    request.preambleCount = 5;
    request.command = 1;
    request.dataCount = 2;
    HTRcvFrame frame{};

    hart_GetModuleName(1, code, text.data(), 0, 100);
    hart_GetFwVersion(1, code, text.data(), 0, 100);
    hart_GetModRstSta(1, code, &byte, 0, 100);
    hart_GetModInitSta(1, code, &byte, 0, 100);
    hart_GetModDBSta(1, code, &byte, 0, 100);
    hart_GetWDTStatus(1, code, &word, 0, 100);
    hart_RstWDTStatus(1, code, 0, 100);
    hart_GetWDTConfig(1, code, &byte, &other, 0, 100);
    hart_SetWDTConfig(1, code, 1, 5, 0, 100);
    hart_Send(1, code, &request, 2, 0, 100);
    hart_Recv(1, code, &frame, 2, 0, 100);
    hart_SetZeroCal(1, code, 2, 0, 100);
    hart_SetFullCal(1, code, 7, 0, 100);
    hart_ClrAllChHLVal(1, code, 1, 0, 100);
    hart_ClrChHLVal(1, code, 0, 3, 0, 100);
    hart_ReadChHLfVal(1, code, 1, 3, &real, 0, 100);
    hart_ReadChHLhVal(1, code, 0, 3, &hex, 0, 100);
    hart_ReadAllChHLfVal(1, code, 1, reals.data(), 0, 100);
    hart_ReadAllChHLhVal(1, code, 0, hexes.data(), 0, 100);
    hart_ReadChfVal(1, code, 4, &real, 0, 100);
    hart_ReadChhVal(1, code, 4, &hexValue, 0, 100);
    hart_ReadAllfVal(1, code, reals.data(), 0, 100);
    hart_ReadAllhVal(1, code, hexes.data(), 0, 100);

    for (const uint16_t checksum : {uint16_t{0}, uint16_t{1}}) {
      const Initk780hCP record{0, code, int16_t{-1}, checksum, 1};
      ReadHARTslvInfo(&record, &frame, 2, 100);
      hart_GetModuleConfig(&record, text.data(), 100);
      hart_SetModuleConfig(&record, 3, 6, 1, 2, 100);
    }
  }
  return 0;
}
