// Fuzzes a HART I/O library build (built once per build) through every export:
// the input gives the module address, the channel and the request, then, one
// '\n'-ended record per command the library sends, the module's reply line.
// The recording platform fake stands in for the build's transport and
// answers at once, so no call waits on a time-out.
//
// Input: a flags byte (bit 0 a slot module instead of a remote one, bit 1
// checksum on), the module address, the channel, the request's delimiter,
// command and data count (low byte), then the records. A record starting with
// '-' fails the send (its next byte picks the error); any other record is the
// reply text (one leading '+' dropped). Past the end every send fails with a
// time-out.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "hart_io.h"
#include "platform_fake.h"
#include "qor_errors.h"

#if defined(VARN_HART_MORVELHART)
#include "morvelhart.h"
#elif defined(VARN_HART_TINDARHART)
#include "tindarhart.h"
#elif defined(VARN_HART_VARNHART)
#include "varnhart.h"
#endif

namespace {

using varn::fuzz::FuzzInput;

// The build's send function and how it reports success and failure.
struct Transport {
  std::string_view sendCommand;
  bool controller;  // success is a nonzero result; failures leave the last error
};
#if defined(VARN_HART_MORVELHART)
constexpr Transport kTransport{"uart_SendCmd", true};
using Port = int32_t;
#elif defined(VARN_HART_TINDARHART)
constexpr Transport kTransport{"tindar_SendCmd", true};
using Port = int32_t;
#elif defined(VARN_HART_VARNHART)
constexpr Transport kTransport{"Uart_SendCmd", false};
using Port = uint8_t;
#endif

constexpr std::array<int, 6> kTransportErrors{QOR_ERR_TIMEOUT,   QOR_ERR_CHECKSUM,
                                              QOR_ERR_BAD_REPLY, QOR_ERR_REJECTED,
                                              QOR_ERR_DEVICE,    QOR_ERR_CONTROL_CHARACTER};

FuzzInput records{nullptr, 0};

varn::fake::Response failure(int code) {
  varn::fake::Response response;
  if (kTransport.controller) {
    response.result = 0;
    response.lastError = code;
  } else {
    response.result = code;
  }
  return response;
}

varn::fake::Response nextResponse(std::string_view name) {
  if (name != kTransport.sendCommand) return {};  // time-outs, slot changes: accepted
  if (records.empty()) return failure(QOR_ERR_TIMEOUT);
  std::string_view record = records.line('\n');
  if (!record.empty() && record.front() == '-') {
    const uint8_t pick = record.size() > 1 ? static_cast<uint8_t>(record[1]) : 0;
    return failure(kTransportErrors[pick % kTransportErrors.size()]);
  }
  if (!record.empty() && record.front() == '+') record.remove_prefix(1);
  varn::fake::Response response;
  response.result = kTransport.controller ? 1 : 0;
  response.text = std::string(record);
  return response;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const uint8_t flags = input.byte();
  const uint8_t address = input.byte();
  const uint8_t channel = input.byte();
  HTSndFrame request{};
  request.preambleCount = 5;
  request.delimiter = input.byte();
  for (auto& byte : request.address) byte = address;
  request.command = input.byte();
  request.dataCount = input.byte();
  for (size_t i = 0; i < HART_DATA_SIZE; ++i) request.data[i] = static_cast<uint8_t>(i);
  const std::string_view rest = input.rest();
  records = FuzzInput(reinterpret_cast<const uint8_t*>(rest.data()), rest.size());

  auto& fake = varn::fake::recorder();
  fake.reset();
  fake.setResponder(nextResponse);

  const bool slotModule = (flags & 1) != 0;
  const auto code =
      static_cast<int16_t>(slotModule ? HART_SLOT_CODE_BASE + (address & 7) : address);
  const uint16_t checksum = (flags & 2) != 0 ? 1 : 0;
  const Port port = 1;
  constexpr uint16_t kTimeout = 100;

  std::array<char, HART_TEXT_SIZE> text{};
  uint8_t byte = 0;
  uint16_t word = 0;
  uint8_t other = 0;
  float real = 0;
  uint32_t hex = 0;
  int16_t hexValue = 0;
  std::array<float, HART_CHANNELS> reals{};
  std::array<int16_t, HART_CHANNELS> hexes{};
  HTRcvFrame frame{};

  hart_GetModuleName(port, code, text.data(), checksum, kTimeout);
  hart_GetFwVersion(port, code, text.data(), checksum, kTimeout);
  hart_GetModRstSta(port, code, &byte, checksum, kTimeout);
  hart_GetModInitSta(port, code, &byte, checksum, kTimeout);
  hart_GetModDBSta(port, code, &byte, checksum, kTimeout);
  hart_GetWDTStatus(port, code, &word, checksum, kTimeout);
  hart_RstWDTStatus(port, code, checksum, kTimeout);
  hart_GetWDTConfig(port, code, &byte, &other, checksum, kTimeout);
  hart_SetWDTConfig(port, code, 1, 5, checksum, kTimeout);
  hart_Send(port, code, &request, channel, checksum, kTimeout);
  hart_Recv(port, code, &frame, channel, checksum, kTimeout);
  hart_SetZeroCal(port, code, channel, checksum, kTimeout);
  hart_SetFullCal(port, code, channel, checksum, kTimeout);
  hart_ClrAllChHLVal(port, code, 1, checksum, kTimeout);
  hart_ClrChHLVal(port, code, 0, channel, checksum, kTimeout);
  hart_ReadChHLfVal(port, code, 1, channel, &real, checksum, kTimeout);
  hart_ReadChHLhVal(port, code, 0, channel, &hex, checksum, kTimeout);
  hart_ReadAllChHLfVal(port, code, 1, reals.data(), checksum, kTimeout);
  hart_ReadAllChHLhVal(port, code, 0, hexes.data(), checksum, kTimeout);
  hart_ReadChfVal(port, code, channel, &real, checksum, kTimeout);
  hart_ReadChhVal(port, code, channel, &hexValue, checksum, kTimeout);
  hart_ReadAllfVal(port, code, reals.data(), checksum, kTimeout);
  hart_ReadAllhVal(port, code, hexes.data(), checksum, kTimeout);

  const Initk780hCP record{static_cast<uint8_t>(port), static_cast<int16_t>(address),
                           static_cast<int16_t>(slotModule ? address & 7 : -1), checksum, port};
  ReadHARTslvInfo(&record, &frame, channel, kTimeout);
  hart_GetModuleConfig(&record, text.data(), kTimeout);
  hart_SetModuleConfig(&record, 3, 6, 1, 2, kTimeout);
  fake.reset();
  return 0;
}
