// libzbboardsdk: start-up, digital I/O and EEPROM of the expansion board
// mounted on the simulated controller. The digital calls go through the
// board's DIO register in the I/O space, as the board libraries' own do, so
// the access log shows them.
#include "zbboardsdk.h"

#include "varn/qorsdk/last_error.h"
#include "varn/sim/controller/controller_registry.h"

namespace {

using varn::qorsdk::fail;
using varn::qorsdk::guarded;
using varn::qorsdk::result;
using varn::qorsdk::succeed;
using varn::sim::BoardEeprom;
using varn::sim::Controller;
using varn::sim::ExpansionBoard;

constexpr uint32_t kDio = ExpansionBoard::kBase + ExpansionBoard::kRegDio;

// Runs action(controller, board) for the mounted board and turns its code
// into the SDK result; QOR_ERR_NO_MODULE without a board.
template <class Action>
int onBoard(Action action) {
  return guarded(
      [&] {
        const auto controller = varn::sim::installedController();
        const auto board = controller ? controller->board() : nullptr;
        if (!board) return fail(QOR_ERR_NO_MODULE);
        return result(action(*controller, *board));
      },
      0);
}

template <class Action>
int onEeprom(Action action) {
  return onBoard([&](Controller&, ExpansionBoard& board) { return action(board.eeprom()); });
}

bool validCount(int count) {
  return count >= 1 && count <= ZBB_DI_MAX;
}

uint32_t maskTo(int count) {
  return count >= 32 ? 0xFFFFFFFFu : (uint32_t{1} << count) - 1u;
}

}  // namespace

extern "C" {

int ZBB_Init(int board) {
  if (board != 0) return fail(QOR_ERR_ARGUMENT);
  return guarded(
      [] {
        // Without a board it succeeds all the same; the digital calls then fail.
        const auto controller = varn::sim::installedController();
        if (const auto mounted = controller ? controller->board() : nullptr) mounted->countInit();
        return succeed();
      },
      0);
}

int ZBB_ReadDI(int diCount, uint32_t* diWord) {
  if (diWord == nullptr || !validCount(diCount)) return fail(QOR_ERR_ARGUMENT);
  return onBoard([&](Controller& controller, ExpansionBoard&) {
    uint8_t reg = 0;
    controller.io().read(kDio, reg);
    // The register holds the inputs inverted in its low nibble.
    *diWord = (~uint32_t{reg} & 0x0Fu) & maskTo(diCount);
    return int{QOR_OK};
  });
}

int ZBB_WriteDOBit(int doCount, int channel, int value) {
  if (!validCount(doCount)) return fail(QOR_ERR_ARGUMENT);
  return onBoard([&](Controller& controller, ExpansionBoard& board) {
    if (channel < 0 || channel >= doCount || channel >= ExpansionBoard::kDigitalOutputs) {
      return int{QOR_ERR_CHANNEL_RANGE};
    }
    const uint32_t bit = uint32_t{1} << channel;
    const uint32_t outputs = value != 0 ? (board.outputs() | bit) : (board.outputs() & ~bit);
    controller.io().write(kDio, static_cast<uint8_t>(outputs));
    return int{QOR_OK};
  });
}

int ZEE_Init(int clockLine, int dataLine, int deviceCode, int pageWrite) {
  return onEeprom([&](BoardEeprom& eeprom) {
    return eeprom.setUpBus(clockLine, dataLine, deviceCode, pageWrite != 0);
  });
}

int ZEE_MultiRead(int block, int address, int count, uint8_t* buffer) {
  return onEeprom([&](BoardEeprom& eeprom) { return eeprom.read(block, address, count, buffer); });
}

int ZEE_RandomRead(int block, int address) {
  uint8_t value = 0;
  const int ok =
      onEeprom([&](BoardEeprom& eeprom) { return eeprom.read(block, address, 1, &value); });
  return ok != 0 ? value : -1;
}

int ZEE_WriteEnable(void) {
  return onEeprom([](BoardEeprom& eeprom) { return eeprom.setWriteProtected(false); });
}

int ZEE_MultiWrite(int block, int address, int count, const uint8_t* buffer) {
  return onEeprom([&](BoardEeprom& eeprom) { return eeprom.write(block, address, count, buffer); });
}

int ZEE_WriteProtect(void) {
  return onEeprom([](BoardEeprom& eeprom) { return eeprom.setWriteProtected(true); });
}

}  // extern "C"
