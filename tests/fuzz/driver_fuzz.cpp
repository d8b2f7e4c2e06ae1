// Fuzzes a driver build through its nine exports (built once per build): the
// input gives the settings, the header, the station, the tag addresses and
// the written value, then, call by call, what every platform function and the
// HART library answer. The recording platform fake stands in for the SDK and
// answers each call from the input, so every remote family reads replies the
// input chose: point words and reals, command reply lines, HART frames.
//
// Input: a settings byte (bit 0 checksum on, bits 1-2 port index, bits 3-4
// written value's type, bits 5-7 the CE build's port prefix: none, a table
// entry, or one that fills its field with no terminator; with a prefix, port
// index 3 is -1), then '\n'-separated lines up to the first NUL:
// header, station, written value, then one address per tag (at most 120).
// After the NUL, one '\n'-ended record per platform call (see nextResponse).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "exports.h"
#include "fuzz_input.h"
#include "hart_library.h"
#include "platform_fake.h"
#include "qor_errors.h"

namespace {

using varn::driver::HostChar;
using varn::fuzz::FuzzInput;
using HostString = std::basic_string<HostChar>;

constexpr size_t kMaxTags = 120;

// Failure codes a failing platform call leaves as the last error.
constexpr std::array<int, 8> kPlatformErrors{
    QOR_ERR_TIMEOUT, QOR_ERR_CHECKSUM,       QOR_ERR_BAD_REPLY,     QOR_ERR_REJECTED,
    QOR_ERR_DEVICE,  QOR_ERR_AI_UNDER_RANGE, QOR_ERR_AI_OVER_RANGE, QOR_ERR_DEVICE_LOST};
constexpr std::array<int32_t, 4> kHartErrors{HART_NOT_READY, HART_ERR_TRANSPORT, HART_ERR_FRAME,
                                             HART_OK_CONTROLLER};

// The reply part of the current input.
FuzzInput replies{nullptr, 0};

// One record answers one call. A record starting with '-' fails the call (its
// next byte picks the error), one starting with '#' gives the four bytes after
// it as the raw result; any other record succeeds, and its text (one leading
// '+' dropped) is the payload: the reply line, and read as little-endian words,
// reals and bytes the function's other outputs. Past the end of the input
// every call succeeds with empty outputs.
struct Record {
  enum class Kind { Success, Failure, Raw } kind = Kind::Success;
  std::string_view payload;
};

Record nextRecord() {
  const std::string_view line = replies.line('\n');
  if (line.empty()) return {};
  switch (line.front()) {
    case '-':
      return {Record::Kind::Failure, line.substr(1)};
    case '#':
      return {Record::Kind::Raw, line.substr(1)};
    case '+':
      return {Record::Kind::Success, line.substr(1)};
    default:
      return {Record::Kind::Success, line};
  }
}

uint8_t firstByte(std::string_view text) {
  return text.empty() ? 0 : static_cast<uint8_t>(text.front());
}

varn::fake::Response nextResponse(std::string_view name) {
  varn::fake::Response response;
  // Calls that carry no reply: the error read-back and clearing, pauses.
  if (name == "qor_GetLastError" || name == "tindar_GetLastError" || name == "qor_SetLastError" ||
      name == "os_Sleep") {
    return response;
  }
  const Record record = nextRecord();
  switch (record.kind) {
    case Record::Kind::Success:
      response.result = 1;
      break;
    case Record::Kind::Failure:
      response.result = 0;
      response.lastError = kPlatformErrors[firstByte(record.payload) % kPlatformErrors.size()];
      break;
    case Record::Kind::Raw:
      response.result = static_cast<int>(varn::fuzz::wordAt(record.payload, 0));
      break;
  }
  response.text = std::string(record.payload);
  // The payload read as 4 words and as 15 reals, zero past its end. One copy
  // into a zeroed block keeps this cheap: every platform call goes through it.
  constexpr size_t kWords = 4;
  constexpr size_t kReals = 15;
  std::array<char, 4 * kReals> block{};
  std::copy_n(record.payload.begin(), std::min(record.payload.size(), block.size()), block.begin());
  response.words.resize(kWords);
  std::memcpy(response.words.data(), block.data(), kWords * sizeof(uint32_t));
  response.reals.resize(kReals);
  std::memcpy(response.reals.data(), block.data(), kReals * sizeof(float));
  response.bytes.assign(record.payload.begin(), record.payload.end());
  return response;
}

int32_t hartResult(const Record& record) {
  switch (record.kind) {
    case Record::Kind::Success:
      return HART_OK;
    case Record::Kind::Failure:
      return kHartErrors[firstByte(record.payload) % kHartErrors.size()];
    case Record::Kind::Raw:
      return static_cast<int32_t>(varn::fuzz::wordAt(record.payload, 0));
  }
  return HART_OK;
}

HostString hostText(std::string_view bytes) {
  HostString text;
  for (const char c : bytes) text.push_back(static_cast<HostChar>(static_cast<unsigned char>(c)));
  return text;
}

template <size_t N>
void copyHostText(HostChar (&to)[N], std::string_view bytes) {
  const size_t count = std::min(bytes.size(), N - 1);
  for (size_t i = 0; i < count; ++i) {
    to[i] = static_cast<HostChar>(static_cast<unsigned char>(bytes[i]));
  }
  to[count] = 0;
}

// Port prefixes of the CE settings record; the x86 record has none.
constexpr std::array<std::u16string_view, 7> kPortPrefixes{
    u"", u"TTY", u"COM", u"ttyUSB", u"../", u"A", u"TTY/../../COM"};

template <typename Record>
void setPortPrefix(Record& settings, uint8_t choice) {
  if constexpr (requires { settings.portPrefix; }) {
    auto& field = settings.portPrefix;
    constexpr size_t kRoom = sizeof field / sizeof field[0];
    if (choice < kPortPrefixes.size()) {
      const std::u16string_view prefix = kPortPrefixes[choice];
      std::copy(prefix.begin(), prefix.end(), std::begin(field));
      field[prefix.size()] = 0;
    } else {
      std::fill_n(std::begin(field), kRoom, u'T');  // no room left for a terminator
    }
    if (choice != 0 && settings.portIndex == 3) settings.portIndex = -1;
  }
}

varn::driver::Settings settingsFrom(uint8_t flags) {
  varn::driver::Settings settings{};
  settings.portIndex = (flags >> 1) & 3;
  settings.baudRate = 9600;
  settings.dataBits = 8;
  settings.stopBitCode = 1;
  settings.parityCode = UDRV_PARITY_NONE;
  settings.checksumFlag =
      static_cast<decltype(settings.checksumFlag)>((flags & 1) != 0 ? UDRV_CHECKSUM_ON : 0);
  settings.timeoutMs = 200;
  setPortPrefix(settings, static_cast<uint8_t>(flags >> 5));
  return settings;
}

varn::driver::Value writtenValue(uint8_t flags, std::string_view text) {
  varn::driver::Value value{};
  switch ((flags >> 3) & 3) {
    case 0:
      value.type = UDRV_TYPE_INTEGER;
      value.value.integer = static_cast<int32_t>(varn::fuzz::wordAt(text, 0));
      break;
    case 1:
      value.type = UDRV_TYPE_REAL;
      value.value.real = std::strtod(std::string(text).c_str(), nullptr);
      break;
    case 2:
      value.type = UDRV_TYPE_TEXT;
      copyHostText(value.value.text, text);
      break;
    default:
      value.type = static_cast<int32_t>(firstByte(text));  // a type code no host sends
      break;
  }
  return value;
}

}  // namespace

// Stand-in of the HART library: the fake has the platform only.
extern "C" int32_t hart_Send(int32_t, int16_t, const HTSndFrame*, uint8_t, uint16_t, uint16_t) {
  return hartResult(nextRecord());
}
extern "C" int32_t hart_Recv(int32_t, int16_t, HTRcvFrame* reply, uint8_t, uint16_t, uint16_t) {
  const Record record = nextRecord();
  const int32_t result = hartResult(record);
  if (result == HART_OK) {
    *reply = HTRcvFrame{};
    if (!record.payload.empty()) {
      std::memcpy(reply, record.payload.data(), std::min(record.payload.size(), sizeof *reply));
    }
  }
  return result;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const uint8_t flags = input.byte();
  FuzzInput tags(nullptr, 0);
  {
    const std::string_view tagPart = input.line('\0');
    tags = FuzzInput(reinterpret_cast<const uint8_t*>(tagPart.data()), tagPart.size());
  }
  {
    const std::string_view replyPart = input.rest();
    replies = FuzzInput(reinterpret_cast<const uint8_t*>(replyPart.data()), replyPart.size());
  }
  const HostString header = hostText(tags.line());
  const HostString station = hostText(tags.line());
  const std::string_view written = tags.line();
  std::vector<HostString> addresses;
  while (!tags.empty() && addresses.size() < kMaxTags) addresses.push_back(hostText(tags.line()));
  if (addresses.empty()) addresses.emplace_back();

  auto& fake = varn::fake::recorder();
  fake.reset();
  fake.setResponder(nextResponse);

  const varn::driver::Settings settings = settingsFrom(flags);
  std::array<HostChar, UDRV_VERSION_CAPACITY> version{};
  int32_t status = 0;
  UDrvOpen(nullptr, &settings, version.data(), &status);

  UDrvGetType(header.c_str());
  HostString rewritten = header;
  UDrvValidHeader(rewritten.data());
  std::vector<const HostChar*> addressTexts;
  for (const auto& address : addresses) {
    UDrvValidAddress(header.c_str(), address.c_str());
    addressTexts.push_back(address.c_str());
  }

  const auto count = static_cast<int32_t>(addressTexts.size());
  std::vector<varn::driver::Value> values(addressTexts.size());
  if (UDrvReadGroupStart(station.c_str(), header.c_str(), addressTexts.data(), count, &status) !=
      0) {
    UDrvReadGroupFinish(values.data(), count, &status);
  }

  const varn::driver::Value value = writtenValue(flags, written);
  if (UDrvWriteItemStart(station.c_str(), header.c_str(), addressTexts[0], &value, &status) != 0) {
    UDrvWriteItemFinish(&status);
  }
  UDrvClose();
  fake.reset();
  return 0;
}
