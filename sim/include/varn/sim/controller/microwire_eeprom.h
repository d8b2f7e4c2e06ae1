// A Microwire serial EEPROM of 64 words of 16 bits (93C46 command set, x16
// organisation), decoded from the levels of its lines as a module's register
// drives them: chip select, clock, data in; and its data-out line.
//
// With chip select high, the part takes data in on each rising clock edge: a
// start bit (1), two opcode bits, six address bits, and 16 data bits for the
// writes. READ (10) shows a dummy 0 after the last address bit and then one
// data bit per rising edge, most significant first, going on into the next
// words. WRITE (01), ERASE (11), ERAL (00 10xxxx) and WRAL (00 01xxxx)
// program when chip select drops after the complete command, and only while
// writes are enabled (EWEN 00 11xxxx; EWDS 00 00xxxx disables; a new part
// starts disabled). While the part programs, data out reads 0 with chip
// select high (busy) and 1 once it is done; commands then are ignored. A
// write takes a number of bus accesses (tick), not wall-clock time.
//
// A library that clocks wrongly gets wrong words, or writes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "varn/sim/export.h"

namespace varn::sim {

class VARN_SIM_API MicrowireEeprom {
 public:
  static constexpr int kWords = 64;
  static constexpr uint16_t kErased = 0xFFFF;
  static constexpr int kDefaultProgramTicks = 20;
  static constexpr int kNeverDone = -1;  // program ticks of a part that never finishes a write
  static constexpr size_t kCommandLogCapacity = 4096;
  // Line bits of drive().
  static constexpr uint8_t kChipSelect = 0x01;
  static constexpr uint8_t kClock = 0x02;
  static constexpr uint8_t kDataIn = 0x04;

  MicrowireEeprom() { words_.fill(kErased); }

  // ---- the module side ----

  // The levels of chip select, clock and data in (other bits ignored).
  void drive(uint8_t lines);
  // The data-out line: a data bit during a READ, the ready status while
  // selected after a write started, otherwise 1 (not driven, pulled up).
  bool dataOut() const;
  // One bus access of time: a write in progress gets nearer its end.
  void tick();

  // ---- the test side ----

  uint16_t word(int address) const;  // std::out_of_range outside 0 to 63
  void setWord(int address, uint16_t value);
  std::array<uint16_t, kWords> words() const;
  void load(const std::array<uint16_t, kWords>& words);
  bool writeEnabled() const;
  bool busy() const;
  // Bus accesses a write takes; kNeverDone for a worn-out part whose writes
  // never finish (they store nothing).
  void setProgramTicks(int ticks);
  // The commands decoded, oldest first (the latest kCommandLogCapacity):
  // "READ 62", "WRITE 41 0x03E8", "EWEN", "EWDS", "ERASE 5", "ERAL",
  // "WRAL 0x0000"; a write refused while disabled or busy is logged with
  // " refused" after it.
  std::vector<std::string> commands() const;
  void clearCommands();
  // Words stored by writes so far.
  uint64_t wordsWritten() const;

 private:
  enum class State { Deselected, WaitStart, Opcode, Address, Data, Reading, Complete, Status };
  enum class Program { None, Write, Erase, EraseAll, WriteAll };

  void risingClock(bool dataIn);
  void commandDecoded();
  void chipDeselected();
  void tickLocked();
  void log(std::string entry);

  mutable std::mutex mutex_;
  std::array<uint16_t, kWords> words_{};
  State state_ = State::Deselected;
  bool chipSelect_ = false;
  bool clock_ = false;
  bool writeEnabled_ = false;
  int bitsLeft_ = 0;    // bits still to take in the current field, or to shift out
  uint32_t shift_ = 0;  // the field taken so far
  int opcode_ = 0;
  int address_ = 0;
  bool dataOut_ = true;  // during a READ
  Program pending_ = Program::None;
  uint16_t pendingValue_ = 0;
  int programTicks_ = kDefaultProgramTicks;
  int busyTicks_ = 0;  // > 0 while programming; kNeverDone for ever
  Program programming_ = Program::None;
  int programAddress_ = 0;
  uint16_t programValue_ = 0;
  std::deque<std::string> commands_;
  uint64_t wordsWritten_ = 0;
};

}  // namespace varn::sim
