// Expansion-board tags (CE line): the digital inputs and outputs of any ZB
// board through the board SDK, and the analog inputs and outputs of the
// ZB301, ZB302 and ZB302K through their board libraries. Served on the
// on-board branch; the x86 build has no boards, and every board call below
// sits in a statement its build discards, so that build never references the
// board SDK or the board libraries.
#include <cmath>
#include <optional>
#include <string_view>

#include "board_libraries.h"
#include "families.h"
#include "udrv_status.h"
#include "zbboardsdk.h"

namespace varn::driver {
namespace {

// The settling delay set before each run of analog input tags.
constexpr int kRunSettleDelay = 125;

enum class AnalogBoard { ZB301, ZB302, ZB302K };

struct AnalogHeaders {
  std::string_view input;
  std::string_view output;
  AnalogBoard board;
  int outputs;  // analog output channels
};

constexpr AnalogHeaders kAnalogBoards[] = {
    {"ZB301AI", "ZB301AO", AnalogBoard::ZB301, 1},
    {"ZB302AI", "ZB302AO", AnalogBoard::ZB302, 2},
    {"ZB302KAI", "ZB302KAO", AnalogBoard::ZB302K, 2},
};

// The helpers below serve the builds with boards only (CE).
[[maybe_unused]] std::optional<AnalogHeaders> analogBoardOf(std::string_view keyword) {
  for (const AnalogHeaders& row : kAnalogBoards) {
    if (keyword == row.input || keyword == row.output) return row;
  }
  return std::nullopt;
}

// Bit of a digital word; bit numbers below 0 or of 32 and more read 0.
[[maybe_unused]] int32_t bitOf(uint32_t word, int bit) {
  if (bit < 0 || bit >= 32) return 0;
  return static_cast<int32_t>((word >> bit) & 1u);
}

// ZB301's input type: the last character of the header as the host wrote it,
// minus "0" ("ZB301AI:1" gives 1, a header without the suffix 'I' - '0').
[[maybe_unused]] int typeCodeOf(HostView header) {
  if (header.empty()) return 0;
  return static_cast<int>(header.back()) - static_cast<int>('0');
}

}  // namespace

Outcome readBoardDi(TagContext& call, const ReadTag& tag) {
  if constexpr (kBuild.hasBoards) {
    const Fields& f = call.fields;
    uint32_t word = 0;
    if (const Outcome outcome = sdkOutcome(call.errors, ZBB_ReadDI(f.inputCount, &word));
        outcome.failed) {
      return outcome;
    }
    for (std::size_t k = 0; k < tag.runLength; ++k) {
      call.stores.storeInteger(tag.position + k, bitOf(word, f.channel + static_cast<int>(k)));
    }
  }
  return Outcome::success();
}

Outcome writeBoardDo(TagContext& call, const WriteTag& tag) {
  if constexpr (kBuild.hasBoards) {
    const Fields& f = call.fields;
    int32_t value = 0;
    if (const Outcome outcome = writtenInteger(tag.value, value); outcome.failed) return outcome;
    return sdkOutcome(call.errors, ZBB_WriteDOBit(f.outputCount, f.channel, value));
  }
  return Outcome::success();
}

// The libraries have no failure result: a reading they refuse (a channel
// outside 0 to 7, a ZB301 input type other than 0 or 1) comes back as NaN and
// leaves its tag without a value.
Outcome readBoardAi(TagContext& call, const ReadTag& tag) {
  if constexpr (kBuild.hasBoards) {
    const Fields& f = call.fields;
    const std::optional<AnalogHeaders> headers = analogBoardOf(call.keyword);
    if (!headers) return Outcome::success();
    const AnalogBoard board = headers->board;
    const int typeCode = typeCodeOf(tag.header);
    if (board == AnalogBoard::ZB302) ZB302_SetDelay(kRunSettleDelay);
    if (board == AnalogBoard::ZB302K) ZB302K_SetDelay(kRunSettleDelay);
    for (std::size_t k = 0; k < tag.runLength; ++k) {
      const int channel = f.channel + static_cast<int>(k);
      float volts = 0.0f;
      switch (board) {
        case AnalogBoard::ZB301:
          volts = ZB301_AnalogIn(channel, typeCode);
          break;
        case AnalogBoard::ZB302:
          volts = ZB302_AnalogIn(channel);
          break;
        case AnalogBoard::ZB302K:
          volts = ZB302K_AnalogIn(channel);
          break;
      }
      if (!std::isnan(volts)) call.stores.storeReal(tag.position + k, volts);
    }
  }
  return Outcome::success();
}

// A channel the board does not have fails with UDRV_STATUS_BAD_FIELD rather
// than reporting an output that was never set (ZB301 has one output and
// takes no channel: field 5 is not looked at).
Outcome writeBoardAo(TagContext& call, const WriteTag& tag) {
  if constexpr (kBuild.hasBoards) {
    const Fields& f = call.fields;
    const std::optional<AnalogHeaders> headers = analogBoardOf(call.keyword);
    if (!headers) return Outcome::success();
    double value = 0.0;
    if (const Outcome outcome = writtenReal(tag.value, value); outcome.failed) return outcome;
    const float volts = narrowToFloat(value);
    const int channel = f.channel;
    if (headers->board != AnalogBoard::ZB301 && (channel < 0 || channel >= headers->outputs)) {
      return Outcome::failure(UDRV_STATUS_BAD_FIELD);
    }
    switch (headers->board) {
      case AnalogBoard::ZB301:
        ZB301_AnalogOut(volts);
        break;
      case AnalogBoard::ZB302:
        ZB302_AnalogOut(channel, volts);
        break;
      case AnalogBoard::ZB302K:
        ZB302K_AnalogOut(channel, volts);
        break;
    }
  }
  return Outcome::success();
}

}  // namespace varn::driver
