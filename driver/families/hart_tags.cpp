// "HTCmdStr" and "HTCmdData": any HART command to a field device behind a
// HART input module. The request is built from field 6, handed to the HART
// I/O library with hart_Send, and the reply polled for with hart_Recv; it
// reaches the host as one line of hexadecimal text ("HTCmdStr") or as reals
// decoded from the reply data ("HTCmdData"). Read-only: writes do nothing.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "families.h"
#include "hart_library.h"
#include "os_services.h"
#include "tag_grammar.h"
#include "udrv_status.h"

namespace varn::driver {
namespace {

constexpr uint32_t kPollPauseMs = 100;
constexpr int kMostPolls = 11;          // the eleventh "not ready" ends the read
constexpr uint8_t kLongAddress = 0x80;  // delimiter bit: five address bytes
constexpr std::size_t kLongAddressBytes = 5;
constexpr std::size_t kRealBytes = 4;

// ---- the request ----

// What the tokens of field 6 ("05_82_1A2B3C4D5E_03_02_0102", split at "_")
// fill, in their order. Later tokens are ignored; missing ones leave 0.
enum class RequestPart { Preambles, Delimiter, Address, Command, DataCount, Data };
constexpr RequestPart kRequestTokens[] = {
    RequestPart::Preambles, RequestPart::Delimiter, RequestPart::Address,
    RequestPart::Command,   RequestPart::DataCount, RequestPart::Data,
};

// Byte number index of a run of hex pairs ("1A2B3C"): a pair past the end
// reads 0, and a pair is read up to its first character that is not hex.
uint8_t hexPair(std::string_view digits, std::size_t index) {
  const std::size_t start = 2 * index;
  if (start >= digits.size()) return 0;
  return low8(parseDigits(digits.substr(start, 2), 16));
}

uint8_t hexNumber(std::string_view token) {
  return low8(parseNumber(token, 16));
}

void fillPart(RequestPart part, std::string_view token, HTSndFrame& request) {
  switch (part) {
    case RequestPart::Preambles:
      request.preambleCount = hexNumber(token);
      break;
    case RequestPart::Delimiter:
      request.delimiter = hexNumber(token);
      break;
    case RequestPart::Address:
      if (request.delimiter & kLongAddress) {
        for (std::size_t i = 0; i < kLongAddressBytes; ++i) request.address[i] = hexPair(token, i);
      } else {
        request.address[0] = hexNumber(token);
      }
      break;
    case RequestPart::Command:
      request.command = hexNumber(token);
      break;
    case RequestPart::DataCount:
      request.dataCount = hexNumber(token);  // low byte: 0 to 255, within data
      break;
    case RequestPart::Data:
      for (std::size_t i = 0; i < request.dataCount; ++i) request.data[i] = hexPair(token, i);
      break;
  }
}

// Empty tokens are skipped, as empty address fields are ("05__02" is 05, 02).
HTSndFrame buildRequest(std::string_view text) {
  HTSndFrame request{};
  std::size_t token = 0;
  while (!text.empty() && token < std::size(kRequestTokens)) {
    const std::size_t end = text.find('_');
    const std::string_view piece = text.substr(0, end);
    if (!piece.empty()) fillPart(kRequestTokens[token++], piece, request);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return request;
}

// ---- the exchange ----

// Port and module of the tag: a module in a controller slot over the slot-bus
// port, or a remote module over the remote-line port.
struct HartLink {
  int32_t port;
  int16_t code;  // module address code: 0 to 255 remote, 256 + slot in a slot
  uint8_t channel;
  uint16_t checksum;
  uint16_t timeout;
};

HartLink linkOfTag(const TagContext& call, bool onBoard) {
  const Fields& f = call.fields;
  HartLink link{call.ports.remote, f.moduleAddress, low8(f.channel),
                static_cast<uint16_t>(call.line.checksum != 0 ? 1 : 0),
                static_cast<uint16_t>(call.line.timeoutMs)};
  if (onBoard) {
    link.port = call.ports.slotBus;
    link.checksum = 0;  // the module checksum is turned on for the remote line only
    // A slot past the library's codes gives a code it refuses, never another slot's.
    link.code = low16(HART_SLOT_CODE_BASE + f.slot);
  }
  return link;
}

// Sends the request and polls for the reply: 100 ms after every "not ready",
// and no reply by the eleventh poll fails the read.
Outcome exchange(const HartLink& link, const HTSndFrame& request, HTRcvFrame& reply) {
  const int32_t sent =
      hart_Send(link.port, link.code, &request, link.channel, link.checksum, link.timeout);
  if (sent != HART_OK) return Outcome::failure(sent);
  for (int poll = 1;; ++poll) {
    const int32_t received =
        hart_Recv(link.port, link.code, &reply, link.channel, link.checksum, link.timeout);
    if (received == HART_OK) return Outcome::success();
    if (received != HART_NOT_READY) return Outcome::failure(received);
    os_Sleep(kPollPauseMs);
    if (poll == kMostPolls) return Outcome::failure(UDRV_STATUS_HART_NO_REPLY);
  }
}

// The tag's request and its reply; both frames start zeroed, so data the
// reply does not carry reads 0 rather than whatever the stack held.
Outcome requestAndReply(const TagContext& call, const ReadTag& tag, HTRcvFrame& reply) {
  reply = HTRcvFrame{};
  const HTSndFrame request = buildRequest(call.fields.requestText.data());
  return exchange(linkOfTag(call, tag.onBoard), request, reply);
}

// ---- text mode ----

// A text of at most kTextEntryChars - 1 characters that takes whole pieces
// only: a piece that does not fit is left out.
class ReplyText {
 public:
  // Appends the formatted piece when all of it fits; false otherwise.
  [[gnu::format(printf, 2, 3)]] bool append(const char* format, ...) {
    std::array<char, 32> piece{};
    std::va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(piece.data(), piece.size(), format, args);
    va_end(args);
    if (length < 0 || static_cast<std::size_t>(length) >= piece.size()) return false;
    const auto size = static_cast<std::size_t>(length);
    if (size > room()) return false;
    std::copy_n(piece.data(), size + 1, text_.data() + length_);
    length_ += size;
    return true;
  }
  const char* c_str() const { return text_.data(); }

 private:
  std::size_t room() const { return text_.size() - 1 - length_; }
  std::array<char, kTextEntryChars> text_{};
  std::size_t length_ = 0;
};

// "05_86_1A2B3C4D5E_03_1A_0040_" and the data bytes, upper-case hex; the
// response status is shown, not judged.
void formatReply(const HTRcvFrame& reply, ReplyText& text) {
  text.append("%02X_%02X", unsigned{reply.preambleCount}, unsigned{reply.delimiter});
  if (reply.delimiter & kLongAddress) {
    text.append("_%02X%02X%02X%02X%02X", unsigned{reply.address[0]}, unsigned{reply.address[1]},
                unsigned{reply.address[2]}, unsigned{reply.address[3]}, unsigned{reply.address[4]});
  } else {
    text.append("_%02X", unsigned{reply.address[0]});
  }
  text.append("_%02X_%02X_%04X_", unsigned{reply.command}, unsigned{reply.byteCount},
              unsigned{reply.status});
  // byteCount counts the two status bytes ahead of the data.
  const std::size_t dataBytes =
      std::min<std::size_t>(reply.byteCount > 2 ? reply.byteCount - 2u : 0u, HART_DATA_SIZE);
  for (std::size_t i = 0; i < dataBytes; ++i) {
    if (!text.append("%02X", unsigned{reply.data[i]})) break;
  }
}

// ---- data mode ----

// Where the values of a reply lie, by its command: value k of a run starting
// at index s is read at first + stride * ((s + k) mod 256).
struct DataLayout {
  uint8_t command;
  std::size_t longestRun;
  std::size_t first;
  std::size_t stride;
};

// clang-format off
constexpr DataLayout kDataLayouts[] = {
    // command, longest run, first, stride
    {1, 1, 1, 0},  // primary variable, after its unit byte
    {2, 2, 0, 4},  // loop current, percent of range
    {3, 5, 0, 5},  // loop current, then four variables, each after its unit byte
};
// clang-format on

constexpr std::size_t kLongestDataRun =
    std::max_element(
        std::begin(kDataLayouts), std::end(kDataLayouts),
        [](const DataLayout& a, const DataLayout& b) { return a.longestRun < b.longestRun; })
        ->longestRun;

const DataLayout* layoutOf(uint8_t command) {
  for (const DataLayout& layout : kDataLayouts) {
    if (layout.command == command) return &layout;
  }
  return nullptr;
}

// Four bytes, most significant first, as IEEE-754 single precision.
float bigEndianReal(const uint8_t* bytes) {
  const uint32_t bits = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 |
                        uint32_t{bytes[2]} << 8 | uint32_t{bytes[3]};
  return std::bit_cast<float>(bits);
}

}  // namespace

int hartDataRun(const Fields&) {
  // The reply's command decides the run, and it is known only after the
  // exchange: the group loop offers the longest run any command serves, and
  // the tags of it that the command does not serve get no value, as tags
  // that no run covers.
  return static_cast<int>(kLongestDataRun);
}

Outcome readHartText(TagContext& call, const ReadTag& tag) {
  HTRcvFrame reply;
  if (const Outcome outcome = requestAndReply(call, tag, reply); outcome.failed) return outcome;
  ReplyText text;
  formatReply(reply, text);
  call.stores.storeText(tag.position, text.c_str());
  return Outcome::success();
}

Outcome readHartData(TagContext& call, const ReadTag& tag) {
  HTRcvFrame reply;
  if (const Outcome outcome = requestAndReply(call, tag, reply); outcome.failed) return outcome;
  const DataLayout* layout = layoutOf(reply.command);
  if (layout == nullptr) return Outcome::success();  // no values in this reply
  // Only the data the device sent holds values: byteCount counts the two
  // status bytes ahead of it.
  const std::size_t dataBytes =
      std::min<std::size_t>(reply.byteCount > 2 ? reply.byteCount - 2u : 0u, HART_DATA_SIZE);
  const std::size_t tags = std::min(tag.runLength, layout->longestRun);
  for (std::size_t k = 0; k < tags; ++k) {
    const uint8_t index = low8(call.fields.startIndex + k);
    const std::size_t offset = layout->first + layout->stride * index;
    if (offset + kRealBytes > dataBytes) continue;  // past the data: the tag stays unserved
    call.stores.storeReal(tag.position + k, bigEndianReal(&reply.data[offset]));
  }
  return Outcome::success();
}

}  // namespace varn::driver
