// A simulated remote line: the modules on it, the line's checksum setting and
// baud rate, and faults injected per module address. Turns one received line
// into the exact bytes a module puts back on the wire.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "varn/sim/export.h"
#include "varn/sim/line/module.h"
#include "varn/sim/line/plant_clock.h"

namespace varn::sim {

struct Fault {
  enum class Kind {
    None,           // normal reply
    NoAnswer,       // silence
    Late,           // correct reply, sent delayMs after the command
    Garbage,        // ~40 printable characters starting with none of ! > ?, then CR
    Truncated,      // the first half of the framed reply (checksum included), then CR
    WrongChecksum,  // the reply with two checksum digits that do not match its text
    Noise,          // 3 to 8 non-printable bytes, at least one CR and one NUL, then the reply
    Reject,         // the module's reject reply "?AA" (framed as the line frames) instead
    Drip,           // correct reply, one byte at a time, delayMs between bytes
  };
  // Gap between the bytes of a Drip reply when delayMs is 0: small enough that
  // a whole reply still arrives well within a reader's time-out.
  static constexpr int kDefaultDripGapMs = 2;

  Kind kind = Kind::None;
  // Late: the delay, 0 to 600000 ms (a little: within the reader's time-out;
  // a lot: past it). Drip: the gap between bytes (0: kDefaultDripGapMs).
  int delayMs = 0;
  int count = -1;  // -1: every command; n > 0: the next n commands to the module, then None
};

// Kind names as in plant files ("none", "no_answer", "late", "garbage",
// "truncated", "wrong_checksum", "noise", "reject", "drip").
VARN_SIM_API std::string_view faultKindName(Fault::Kind kind);
VARN_SIM_API std::optional<Fault::Kind> faultKindFromName(std::string_view name);
// Every kind name, in the order above.
VARN_SIM_API std::vector<std::string_view> faultKindNames();

// What the line puts on the wire for one command.
struct LineReply {
  std::string bytes;  // exact bytes, carriage return included
  int delayMs = 0;    // wait this long before sending (Late fault)
  int gapMs = 0;      // wait this long between bytes, sending one at a time (Drip fault)
};

// An output wired to an input on the same line: a DO of a "dio" module drives
// a DI of a "dio" module, an AO of an "ao" module an AI of an "ai" module. A
// write to the output shows at the input from the next command on.
struct Wire {
  uint8_t fromAddress = 0;
  int output = 0;
  uint8_t toAddress = 0;
  int input = 0;
};

class VARN_SIM_API ModuleLine {
 public:
  // command: the received line without its CR (checksum digits included when
  // on); reply: the exact bytes put on the wire (ending in CR), empty for silence.
  using LogHook = std::function<void(std::string_view command, std::string_view reply)>;

  ModuleLine();
  ~ModuleLine();
  ModuleLine(ModuleLine&&) noexcept;
  ModuleLine& operator=(ModuleLine&&) noexcept;
  ModuleLine(const ModuleLine&) = delete;
  ModuleLine& operator=(const ModuleLine&) = delete;

  // Module checksum of the line: commands must carry it (a mismatch gets
  // silence) and replies carry it. Default off.
  bool checksum() const;
  void setChecksum(bool on);
  // Baud rate used for pacing. Default 9600.
  int baud() const;
  void setBaud(int baud);

  // Adds a module; std::invalid_argument when its address is taken or it is null.
  Module& addModule(std::unique_ptr<Module> module);
  template <class T, class... Args>
  T& add(uint8_t address, Args&&... args) {
    return static_cast<T&>(addModule(std::make_unique<T>(address, std::forward<Args>(args)...)));
  }

  // The module at an address, or nullptr.
  Module* find(uint8_t address) const;
  // Typed access; std::out_of_range when there is no module, std::bad_cast
  // when the module is of another kind.
  template <class T>
  T& module(uint8_t address) const {
    Module* found = find(address);
    if (found == nullptr) throwNoModule(address);
    T* typed = dynamic_cast<T*>(found);
    if (typed == nullptr) throw std::bad_cast();
    return *typed;
  }
  // Addresses of the modules in the order they were added.
  std::vector<uint8_t> addresses() const;
  size_t moduleCount() const;

  // The line's plant clock: the time every module's behaviours follow. It
  // runs from when the line was made; a test may hold it and move it.
  PlantClock& clock();
  const PlantClock& clock() const;

  // Wires an output to an input (both modules already on the line).
  // std::invalid_argument, with the reason, when a module is missing or of a
  // kind that has no such output or input, a channel is past the module's, the
  // input follows a behaviour, or another wire drives it already. The input
  // takes the output's state at once, as at power-up (no DI edge counted).
  void addWire(const Wire& wire);
  std::vector<Wire> wires() const;

  // Brings every module's behaviours and every wire to the clock's time now,
  // as a command to each module would (for tests that read the models).
  void settle();

  void setFault(uint8_t address, Fault fault);
  // The fault now in force at an address (kind None when none is left).
  Fault fault(uint8_t address) const;
  void clearFaults();

  void setLogHook(LogHook hook);

  // One received line (without its CR): nullopt for silence, otherwise the
  // bytes to send and the delay before them.
  std::optional<LineReply> respond(std::string_view lineWithoutCr);
  // respond() without the delay: the exact bytes to put on the wire.
  std::optional<std::string> handleLine(std::string_view lineWithoutCr);

  // Lines received so far (without CR, at most the latest 1024), and their number.
  std::vector<std::string> history() const;
  uint64_t lineCount() const;
  void clearHistory();

 private:
  [[noreturn]] static void throwNoModule(uint8_t address);
  // The fault in force at an address, counting it down. Caller holds the lock.
  Fault takeFault(uint8_t address);
  // Inputs take their outputs' states. Caller holds the lock.
  void applyWires();
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace varn::sim
