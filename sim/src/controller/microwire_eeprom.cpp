/*
 * Models a serial EEPROM of kWords 16-bit words that is driven one line sample at a time through
 * drive(). While chip select is high, each rising clock edge moves a state machine from the start
 * bit through two opcode bits and six address bits to a decoded command. A read then shifts words
 * out most significant bit first. Writes and erases are only armed, and they start programming
 * when chip select drops; tick() then counts busyTicks_ down and commits the change to words_.
 * drive(), tick() and the accessors lock mutex_, while risingClock, commandDecoded,
 * chipDeselected, tickLocked and log run with it already held.
 */
#include "varn/sim/controller/microwire_eeprom.h"

#include <cstdio>
#include <stdexcept>

namespace varn::sim {
namespace {

// Opcodes (two bits after the start bit); opcode 00 takes its command from
// the top two address bits.
constexpr int kOpWrite = 1;
constexpr int kOpRead = 2;
constexpr int kOpErase = 3;
// Extended commands take their number from the top two of the six address bits, so address
// 0b110000 selects 3, EWEN.
constexpr int kExtendedWriteDisable = 0;
constexpr int kExtendedWriteAll = 1;
constexpr int kExtendedEraseAll = 2;
constexpr int kExtendedWriteEnable = 3;

constexpr int kOpcodeBits = 2;
constexpr int kAddressBits = 6;
constexpr int kDataBits = 16;

// The 8-character buffer holds "0x" plus four hex digits and the terminator, so 0x00FF prints as
// "0x00FF".
std::string hex16(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

void checkAddress(int address) {
  if (address < 0 || address >= MicrowireEeprom::kWords) {
    throw std::out_of_range("EEPROM word " + std::to_string(address) + " outside 0 to 63");
  }
}

}  // namespace

// clock_ is updated even while deselected, so a clock that is already high when chip select rises
// is not counted as an edge.
void MicrowireEeprom::drive(uint8_t lines) {
  std::lock_guard lock(mutex_);
  const bool chipSelect = (lines & kChipSelect) != 0;
  const bool clock = (lines & kClock) != 0;
  const bool dataIn = (lines & kDataIn) != 0;
  if (!chipSelect) {
    // Deselect handling runs only on the falling edge of chip select, not on every deselected
    // sample.
    if (chipSelect_) chipDeselected();
    chipSelect_ = false;
    clock_ = clock;
    return;
  }
  if (!chipSelect_) {
    chipSelect_ = true;
    // A part that is still programming enters Status, where dataOut() reports ready or busy. Both
    // Status and WaitStart accept a start bit.
    state_ = busyTicks_ != 0 ? State::Status : State::WaitStart;
  }
  if (clock && !clock_) risingClock(dataIn);
  clock_ = clock;
}

void MicrowireEeprom::risingClock(bool dataIn) {
  const uint32_t bit = dataIn ? 1 : 0;
  switch (state_) {
    case State::WaitStart:
    case State::Status:
      // Zero bits before the start bit are ignored, so any number of leading zeros may precede a
      // command.
      if (dataIn) {  // the start bit
        state_ = State::Opcode;
        bitsLeft_ = kOpcodeBits;
        shift_ = 0;
      }
      break;
    case State::Opcode:
      // Bits shift in most significant first, so opcode bits 1 then 0 give 2, which is a read.
      shift_ = shift_ << 1 | bit;
      if (--bitsLeft_ == 0) {
        opcode_ = static_cast<int>(shift_);
        state_ = State::Address;
        bitsLeft_ = kAddressBits;
        shift_ = 0;
      }
      break;
    case State::Address:
      shift_ = shift_ << 1 | bit;
      if (--bitsLeft_ == 0) {
        // The address is complete 8 clocks after the start bit: 2 opcode bits plus 6 address bits.
        address_ = static_cast<int>(shift_);
        commandDecoded();
      }
      break;
    case State::Data:
      shift_ = shift_ << 1 | bit;
      if (--bitsLeft_ == 0) {
        pendingValue_ = static_cast<uint16_t>(shift_);
        // After 16 data bits the write is checked against writeEnabled_. A refused write clears
        // pending_ so that deselecting starts nothing. Complete ignores further clocks until chip
        // select drops.
        const std::string command =
            pending_ == Program::WriteAll
                ? "WRAL " + hex16(pendingValue_)
                : "WRITE " + std::to_string(address_) + " " + hex16(pendingValue_);
        if (!writeEnabled_) {
          log(command + " refused");
          pending_ = Program::None;
        } else {
          log(command);
        }
        state_ = State::Complete;
      }
      break;
    case State::Reading:
      // Past the last bit of a word the part goes on with the next one.
      if (bitsLeft_ == 0) {
        // Wraps from the last word back to word 0.
        address_ = (address_ + 1) % kWords;
        bitsLeft_ = kDataBits;
      }
      --bitsLeft_;
      // bitsLeft_ starts at 16, so the first clock in Reading outputs bit 15. After 16 clocks it
      // reaches 0, and the next clock moves to the following address and outputs that word's bit
      // 15.
      dataOut_ = ((words_[static_cast<size_t>(address_)] >> bitsLeft_) & 1) != 0;
      break;
    case State::Deselected:
    case State::Complete:
      break;
  }
}

// The state starts as Complete, so clocks after this are ignored unless a branch below changes the
// state. pending_ is cleared so that an earlier armed command cannot leak into this one.
void MicrowireEeprom::commandDecoded() {
  state_ = State::Complete;
  pending_ = Program::None;
  Program program = Program::None;
  std::string command;
  if (opcode_ == kOpRead) {
    command = "READ " + std::to_string(address_);
  } else if (opcode_ == kOpWrite) {
    command = "WRITE " + std::to_string(address_);
    program = Program::Write;
  } else if (opcode_ == kOpErase) {
    command = "ERASE " + std::to_string(address_);
    program = Program::Erase;
  } else {
    // address_ >> 4 keeps the top two address bits.
    const int extended = address_ >> (kAddressBits - 2);
    if (extended == kExtendedWriteEnable) {
      command = "EWEN";
    } else if (extended == kExtendedWriteDisable) {
      command = "EWDS";
    } else if (extended == kExtendedEraseAll) {
      command = "ERAL";
      program = Program::EraseAll;
    } else {
      static_assert(kExtendedWriteAll == 1);  // the one left
      command = "WRAL";
      program = Program::WriteAll;
    }
  }
  // A part that is programming takes no command.
  if (busyTicks_ != 0) {
    // The state stays Complete with nothing pending, so deselecting starts no programming.
    log(command + " refused");
    return;
  }
  if (opcode_ == kOpRead) {
    log(command);
    state_ = State::Reading;
    dataOut_ = false;  // the dummy bit before the data
    bitsLeft_ = kDataBits;
    return;
  }
  // The write is logged in the Data state only after its 16 data bits have arrived.
  if (program == Program::Write || program == Program::WriteAll) {
    pending_ = program;  // logged once its data is in
    state_ = State::Data;
    bitsLeft_ = kDataBits;
    shift_ = 0;
    return;
  }
  // EWEN and EWDS take effect at once and need no programming cycle.
  if (command == "EWEN" || command == "EWDS") {
    writeEnabled_ = command == "EWEN";
    log(command);
    return;
  }
  // Erase and erase-all are refused unless writes are enabled.
  if (!writeEnabled_) {
    log(command + " refused");
    return;
  }
  // This only arms the command; chipDeselected starts programming.
  pending_ = program;
  log(command);
}

// A complete write command starts programming when chip select drops.
void MicrowireEeprom::chipDeselected() {
  // Programming starts only if the command finished (Complete) with something pending. Dropping
  // chip select mid-command discards it.
  const bool start = state_ == State::Complete && pending_ != Program::None;
  state_ = State::Deselected;
  if (!start) {
    pending_ = Program::None;
    return;
  }
  programming_ = pending_;
  programAddress_ = address_;
  programValue_ = pendingValue_;
  pending_ = Program::None;
  // A programTicks_ of 0 commits at once by setting the count to 1 and ticking once. A negative
  // count keeps busyTicks_ nonzero, so the command never commits and busy() stays true.
  busyTicks_ = programTicks_;
  if (busyTicks_ == 0) {
    busyTicks_ = 1;
    tickLocked();
  }
}

void MicrowireEeprom::tickLocked() {
  if (busyTicks_ <= 0) return;  // idle, or a part that never finishes
  // The commit happens on the tick that brings the count to zero; with programTicks_ 3 it happens
  // on the third tick.
  if (--busyTicks_ != 0) return;
  switch (programming_) {
    case Program::Write:
      words_[static_cast<size_t>(programAddress_)] = programValue_;
      ++wordsWritten_;
      break;
    case Program::Erase:
      words_[static_cast<size_t>(programAddress_)] = kErased;
      ++wordsWritten_;
      break;
    case Program::EraseAll:
      words_.fill(kErased);
      // wordsWritten_ counts words, so an operation on all words adds kWords.
      wordsWritten_ += kWords;
      break;
    case Program::WriteAll:
      words_.fill(programValue_);
      wordsWritten_ += kWords;
      break;
    case Program::None:
      break;
  }
  programming_ = Program::None;
}

void MicrowireEeprom::tick() {
  std::lock_guard lock(mutex_);
  tickLocked();
}

// While Reading this returns the current bit. In Status it returns true once programming is done.
// In every other state the line reads high.
bool MicrowireEeprom::dataOut() const {
  std::lock_guard lock(mutex_);
  switch (state_) {
    case State::Reading:
      return dataOut_;
    case State::Status:
      return busyTicks_ == 0;
    default:
      return true;
  }
}

// The address is checked before locking, and an out-of-range address throws std::out_of_range.
uint16_t MicrowireEeprom::word(int address) const {
  checkAddress(address);
  std::lock_guard lock(mutex_);
  return words_[static_cast<size_t>(address)];
}

// Writes directly, bypassing write-enable, programming time, the log and wordsWritten_.
void MicrowireEeprom::setWord(int address, uint16_t value) {
  checkAddress(address);
  std::lock_guard lock(mutex_);
  words_[static_cast<size_t>(address)] = value;
}

std::array<uint16_t, MicrowireEeprom::kWords> MicrowireEeprom::words() const {
  std::lock_guard lock(mutex_);
  return words_;
}

void MicrowireEeprom::load(const std::array<uint16_t, kWords>& words) {
  std::lock_guard lock(mutex_);
  words_ = words;
}

bool MicrowireEeprom::writeEnabled() const {
  std::lock_guard lock(mutex_);
  return writeEnabled_;
}

bool MicrowireEeprom::busy() const {
  std::lock_guard lock(mutex_);
  return busyTicks_ != 0;
}

// The value is validated before locking; a rejected value leaves programTicks_ unchanged.
void MicrowireEeprom::setProgramTicks(int ticks) {
  if (ticks < kNeverDone) throw std::invalid_argument("program ticks below -1");
  std::lock_guard lock(mutex_);
  programTicks_ = ticks;
}

// Runs with mutex_ held and drops the oldest entry once the log exceeds kCommandLogCapacity.
void MicrowireEeprom::log(std::string entry) {
  commands_.push_back(std::move(entry));
  if (commands_.size() > kCommandLogCapacity) commands_.pop_front();
}

std::vector<std::string> MicrowireEeprom::commands() const {
  std::lock_guard lock(mutex_);
  return {commands_.begin(), commands_.end()};
}

void MicrowireEeprom::clearCommands() {
  std::lock_guard lock(mutex_);
  commands_.clear();
}

uint64_t MicrowireEeprom::wordsWritten() const {
  std::lock_guard lock(mutex_);
  return wordsWritten_;
}

}  // namespace varn::sim
