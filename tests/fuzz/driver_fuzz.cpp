// Fuzzes the driver's grammar and families through its exports (x86 build,
// 8-bit host text): the input gives the header, the station, the tag
// addresses and the reply the line answers with; the recording platform fake
// stands in for the SDK.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "exports.h"
#include "hart_library.h"
#include "platform_fake.h"

namespace {

// The HART library's reply record: the reply line's bytes, the rest zero.
std::string hartReply;

std::vector<std::string> splitLines(const uint8_t* data, size_t size) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      lines.emplace_back();
    } else {
      lines.back().push_back(static_cast<char>(data[i]));
    }
  }
  return lines;
}

}  // namespace

// Stand-in of the HART library (the fake has the platform only): requests are
// accepted and answered at once with the input's reply bytes.
extern "C" int32_t hart_Send(int32_t, int16_t, const HTSndFrame*, uint8_t, uint16_t, uint16_t) {
  return HART_OK;
}
extern "C" int32_t hart_Recv(int32_t, int16_t, HTRcvFrame* reply, uint8_t, uint16_t, uint16_t) {
  *reply = HTRcvFrame{};
  std::memcpy(reply, hartReply.data(), std::min(hartReply.size(), sizeof *reply));
  return HART_OK;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Lines: header, station, reply, then one address per tag (at most 120).
  auto lines = splitLines(data, size);
  while (lines.size() < 4) lines.emplace_back();
  if (lines.size() > 123) lines.resize(123);

  auto& fake = varn::fake::recorder();
  fake.reset();
  fake.setDefault("qor_GetSlotCount", {.result = (size & 1) ? 8 : 0});
  fake.setDefault("uart_SendCmd", {.result = 1, .text = lines[2]});
  hartReply = lines[2];

  UDrvSettingsX86 settings{};
  settings.portIndex = 2;
  settings.baudRate = 9600;
  settings.dataBits = 8;
  settings.stopBitCode = 1;
  settings.parityCode = 2;
  settings.timeoutMs = 200;
  std::array<char, 64> version{};
  int32_t status = 0;
  UDrvOpen(nullptr, &settings, version.data(), &status);

  std::vector<const char*> addresses;
  for (size_t i = 3; i < lines.size(); ++i) addresses.push_back(lines[i].c_str());
  const auto count = static_cast<int32_t>(addresses.size());
  std::vector<UDrvValueX86> values(addresses.size());
  UDrvGetType(lines[0].c_str());
  UDrvReadGroupStart(lines[1].c_str(), lines[0].c_str(), addresses.data(), count, &status);
  UDrvReadGroupFinish(values.data(), count, &status);

  UDrvValueX86 written{};
  written.type = UDRV_TYPE_TEXT;
  for (size_t i = 0; i < sizeof written.value.text - 1 && i < lines[2].size(); ++i) {
    written.value.text[i] = lines[2][i];
  }
  UDrvWriteItemStart(lines[1].c_str(), lines[0].c_str(), addresses[0], &written, &status);
  UDrvWriteItemFinish(&status);

  std::vector<char> header(lines[0].begin(), lines[0].end());
  header.push_back('\0');
  UDrvValidHeader(header.data());
  UDrvClose();
  return 0;
}
