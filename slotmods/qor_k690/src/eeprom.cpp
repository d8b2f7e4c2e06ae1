#include "eeprom.h"

#include <initializer_list>

#include "os_services.h"

namespace varn::k690 {
namespace {

// Reg::EeLines bits.
constexpr uint8_t kChipSelect = 0x01;
constexpr uint8_t kClock = 0x02;
constexpr uint8_t kDataIn = 0x04;

// Opcodes with the start bit already sent: two opcode bits, then six address bits.
constexpr uint8_t kOpRead = 0x80;
constexpr uint8_t kOpWrite = 0x40;
constexpr uint8_t kOpWriteEnable = 0x30;   // opcode 00, address 11xxxx
constexpr uint8_t kOpWriteDisable = 0x00;  // opcode 00, address 00xxxx

// The completion poll: passes of tries, each try a clock pulse and a look at
// the ready bit, which the module shows in bit 0 of its ID register.
constexpr int kPollPasses = 10;
constexpr int kPollTries = 32767;
constexpr uint32_t kSettleMs = 10;      // after each word store
constexpr uint32_t kGiveUpSleepMs = 3;  // before releasing the lines of a failed write
constexpr uint8_t kReleaseLines = 0xF0;

void line(const Module& module, uint8_t lines) {
  module.writeAndPause(Reg::EeLines, lines);
}

void lines(const Module& module, std::initializer_list<uint8_t> sequence) {
  for (const uint8_t value : sequence) line(module, value);
}

// Chip select with data in high, then one clock pulse: the start bit.
void startBit(const Module& module) {
  lines(module,
        {kDataIn, kDataIn | kChipSelect, kDataIn | kChipSelect | kClock, kDataIn | kChipSelect});
}

// Most significant bit first: clock low, the data bit, clock high (the
// EEPROM takes the bit on the rising clock).
void sendByte(const Module& module, uint8_t byte) {
  uint8_t state = 0xFF;
  for (int bit = 7; bit >= 0; --bit) {
    state &= kDataIn | kChipSelect;
    line(module, state);
    state = ((byte >> bit) & 1) != 0 ? static_cast<uint8_t>(state | kDataIn)
                                     : static_cast<uint8_t>(state & (kChipSelect | kClock));
    line(module, state);
    state |= kClock;
    line(module, state);
  }
}

// Most significant bit first: clock low, read the bit the EEPROM shows, clock high.
uint8_t receiveByte(const Module& module) {
  uint8_t state = 0xFF;
  uint8_t byte = 0;
  for (int bit = 0; bit < 8; ++bit) {
    state &= kDataIn | kChipSelect;
    line(module, state);
    const uint8_t dataOut = module.read(Reg::EeLines) & 1;
    Module::pause();
    byte = static_cast<uint8_t>((byte << 1) | dataOut);
    state |= kClock;
    line(module, state);
  }
  return byte;
}

// Chip select dropped after a command: the EEPROM starts a write it took.
void endCommand(const Module& module) {
  lines(module, {kDataIn | kChipSelect, kDataIn, 0x00});
}

}  // namespace

uint16_t readWord(const Module& module, int address) {
  startBit(module);
  sendByte(module, static_cast<uint8_t>(kOpRead | address));
  // One clock pulse past the dummy zero that precedes the data.
  lines(module, {kChipSelect | kClock, kChipSelect, kChipSelect | kClock, kChipSelect});
  const uint8_t high = receiveByte(module);
  const uint8_t low = receiveByte(module);
  lines(module, {kChipSelect, 0x00});
  return static_cast<uint16_t>(high * 256 + low);
}

int writeWord(const Module& module, int address, uint16_t value) {
  startBit(module);
  sendByte(module, static_cast<uint8_t>(kOpWrite | address));
  sendByte(module, static_cast<uint8_t>(value >> 8));
  sendByte(module, static_cast<uint8_t>(value & 0xFF));
  endCommand(module);
  for (int i = 0; i < 10; ++i) line(module, 0x00);
  // Chip select again: the EEPROM shows whether it is still busy.
  module.write(Reg::EeLines, kChipSelect);
  for (int pass = 0; pass < kPollPasses; ++pass) {
    for (int attempt = 0; attempt < kPollTries; ++attempt) {
      line(module, kChipSelect | kClock);
      const uint8_t status = module.read(Reg::ModuleId);
      module.write(Reg::EeLines, kChipSelect);
      if ((status & 1) != 0) {
        line(module, 0x00);
        return QOR_K690_OK;
      }
    }
  }
  os_Sleep(kGiveUpSleepMs);
  module.write(Reg::EeLines, kReleaseLines);
  return QOR_K690_ERR_EEPROM_WRITE;
}

void writeEnable(const Module& module) {
  startBit(module);
  sendByte(module, kOpWriteEnable);
  endCommand(module);
}

void writeDisable(const Module& module) {
  startBit(module);
  sendByte(module, kOpWriteDisable);
  endCommand(module);
}

int storeWord(const Module& module, int address, int value) {
  writeEnable(module);
  const int result = validAddress(address)
                         ? writeWord(module, address, static_cast<uint16_t>(value & 0xFFFF))
                         : QOR_K690_ERR_RANGE;
  os_Sleep(kSettleMs);
  writeDisable(module);
  return result;
}

void storeWordIfChanged(const Module& module, int address, uint16_t value) {
  if (readWord(module, address) != value) storeWord(module, address, value);
}

}  // namespace varn::k690
