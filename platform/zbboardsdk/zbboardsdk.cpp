// libzbboardsdk: start-up, digital I/O and EEPROM of the expansion board
// mounted on the controller. The digital calls go through the board's DIO
// register in the I/O space, as the board libraries' own do; the EEPROM
// through the controller backend.
#include "zbboardsdk.h"

#include <atomic>

#include "varn/controller/registry.h"
#include "varn/qorsdk/last_error.h"

namespace {

using varn::controller::Backend;
using varn::qorsdk::fail;
using varn::qorsdk::guarded;
using varn::qorsdk::result;
using varn::qorsdk::succeed;

// Board registers in the I/O space.
constexpr uint32_t kRegDio = 0x1000;      // read: inputs 0-3 inverted; write: outputs 0-3
constexpr uint32_t kRegBoardId = 0x1102;  // any byte but an idle bus: a board is mounted
constexpr uint8_t kIdleByte = 0xFF;
constexpr int kBoardOutputs = 4;

// The outputs as this SDK last wrote them: the DIO register cannot be read
// back, so a single-output change writes the whole image.
std::atomic<uint32_t> gOutputImage{0};

// QOR_OK when a board answers at its ID register.
int boardPresent(Backend& backend) {
  uint8_t id = kIdleByte;
  if (int rc = backend.ioRead(kRegBoardId, id); rc != QOR_OK) return rc;
  return id == kIdleByte ? QOR_ERR_NO_MODULE : QOR_OK;
}

bool validCount(int count) {
  return count >= 1 && count <= ZBB_DI_MAX;
}

uint32_t maskTo(int count) {
  return count >= 32 ? 0xFFFFFFFFu : (uint32_t{1} << count) - 1u;
}

int readInputs(Backend& backend, int diCount, uint32_t& diWord) {
  if (int rc = boardPresent(backend); rc != QOR_OK) return rc;
  uint8_t reg = 0;
  if (int rc = backend.ioRead(kRegDio, reg); rc != QOR_OK) return rc;
  // The register holds the inputs inverted in its low nibble.
  diWord = (~uint32_t{reg} & 0x0Fu) & maskTo(diCount);
  return QOR_OK;
}

int writeOutput(Backend& backend, int doCount, int channel, bool on) {
  if (int rc = boardPresent(backend); rc != QOR_OK) return rc;
  if (channel < 0 || channel >= doCount || channel >= kBoardOutputs) return QOR_ERR_CHANNEL_RANGE;
  const uint32_t bit = uint32_t{1} << channel;
  const uint32_t image = on ? (gOutputImage.load() | bit) : (gOutputImage.load() & ~bit);
  if (int rc = backend.ioWrite(kRegDio, static_cast<uint8_t>(image)); rc != QOR_OK) return rc;
  gOutputImage.store(image);
  return QOR_OK;
}

template <class Action>
int onBackend(Action action) {
  return guarded([&] { return result(action(*varn::controller::backend())); }, 0);
}

}  // namespace

extern "C" {

int ZBB_Init(int board) {
  if (board != 0) return fail(QOR_ERR_ARGUMENT);
  // Without a board it succeeds all the same; the digital calls then fail.
  return onBackend([](Backend& backend) {
    const int rc = boardPresent(backend);
    return rc == QOR_ERR_NO_MODULE ? int{QOR_OK} : rc;
  });
}

int ZBB_ReadDI(int diCount, uint32_t* diWord) {
  if (diWord == nullptr || !validCount(diCount)) return fail(QOR_ERR_ARGUMENT);
  return onBackend([&](Backend& backend) { return readInputs(backend, diCount, *diWord); });
}

int ZBB_WriteDOBit(int doCount, int channel, int value) {
  if (!validCount(doCount)) return fail(QOR_ERR_ARGUMENT);
  return onBackend(
      [&](Backend& backend) { return writeOutput(backend, doCount, channel, value != 0); });
}

int ZEE_Init(int clockLine, int dataLine, int deviceCode, int pageWrite) {
  return onBackend([&](Backend& backend) {
    return backend.eepromSetUp(clockLine, dataLine, deviceCode, pageWrite != 0);
  });
}

int ZEE_MultiRead(int block, int address, int count, uint8_t* buffer) {
  return onBackend(
      [&](Backend& backend) { return backend.eepromRead(block, address, count, buffer); });
}

int ZEE_RandomRead(int block, int address) {
  uint8_t value = 0;
  const int ok =
      onBackend([&](Backend& backend) { return backend.eepromRead(block, address, 1, &value); });
  return ok != 0 ? value : -1;
}

int ZEE_WriteEnable(void) {
  return onBackend([](Backend& backend) { return backend.eepromProtect(false); });
}

int ZEE_MultiWrite(int block, int address, int count, const uint8_t* buffer) {
  return onBackend(
      [&](Backend& backend) { return backend.eepromWrite(block, address, count, buffer); });
}

int ZEE_WriteProtect(void) {
  return onBackend([](Backend& backend) { return backend.eepromProtect(true); });
}

}  // extern "C"
