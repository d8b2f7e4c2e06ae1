/*
 * Simulates a serial line of addressed modules. respond takes one received line, checks its
 * framing and optional checksum, finds the module with the addressed hex byte, and returns the
 * framed reply, possibly altered by a fault set for that address. All line state sits in one State
 * behind a mutex: the modules, pending faults, a bounded command history, the plant clock, and
 * wires that copy a digital or analog output onto another module's input. Before a module answers,
 * respond settles it and applies every wire, then applies them again, so a command's writes reach
 * wired inputs at once.
 */
#include "varn/sim/line/module_line.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

#include "varn/sim/line/analog_input_module.h"
#include "varn/sim/line/analog_output_module.h"
#include "varn/sim/line/digital_io_module.h"
#include "varn/sim/line/plant_framing.h"

namespace varn::sim {
namespace {

// The history keeps only the latest 1024 lines, while the line counter counts every line.
constexpr size_t kHistoryMax = 1024;
// Garbage is 40 printable bytes followed by CR.
constexpr size_t kGarbageLength = 40;

struct FaultName {
  Fault::Kind kind;
  std::string_view name;
};
// One table serves both lookups, so each kind and name stay paired. An unknown kind reads back as
// "none".
constexpr std::array<FaultName, 9> kFaultNames{{
    {Fault::Kind::None, "none"},
    {Fault::Kind::NoAnswer, "no_answer"},
    {Fault::Kind::Late, "late"},
    {Fault::Kind::Garbage, "garbage"},
    {Fault::Kind::Truncated, "truncated"},
    {Fault::Kind::WrongChecksum, "wrong_checksum"},
    {Fault::Kind::Noise, "noise"},
    {Fault::Kind::Reject, "reject"},
    {Fault::Kind::Drip, "drip"},
}};

// Small deterministic generator for garbage and noise bytes.
class Scrambler {
 public:
  uint32_t next() {
    // The top 24 bits are returned because the low bits of this kind of generator repeat quickly.
    // Every State starts from the same seed, so the same sequence of faults gives the same bytes.
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }

 private:
  uint32_t state_ = 0x5EED1234u;
};

std::string garbageLine(Scrambler& scrambler) {
  std::string line;
  for (size_t i = 0; i < kGarbageLength; ++i) {
    char c = 0;
    do {
      c = static_cast<char>(0x20 + scrambler.next() % 0x5F);  // printable 0x20..0x7E
    } while (i == 0 && (c == '!' || c == '>' || c == '?' || c == ' '));
    line.push_back(c);
  }
  line.push_back(framing::kCarriageReturn);
  return line;
}

// What a reader must not take for a character of the reply: control
// characters, DEL and every byte with the high bit set.
bool nonPrintable(unsigned char byte) {
  return byte < 0x20 || byte >= 0x7F;
}

// 3 to 8 non-printable bytes, among them at least one CR (a reader that ends
// the line there takes the noise for the reply) and one NUL (a reader that
// keeps the reply as a C string loses what follows).
std::string noiseBytes(Scrambler& scrambler) {
  // Gives 3 to 8 bytes.
  const size_t count = 3 + scrambler.next() % 6;
  std::string noise;
  while (noise.size() < count) {
    const auto byte = static_cast<unsigned char>(scrambler.next() & 0xFFu);
    if (nonPrintable(byte)) noise.push_back(static_cast<char>(byte));
  }
  const size_t carriageReturn = scrambler.next() % count;
  // The offset from the CR index is 1 to count - 1, so the NUL never lands on the CR. For example,
  // count 5, CR at 4 and draw 1 give (4 + 1 + 1) % 5 = 1.
  const size_t nul = (carriageReturn + 1 + scrambler.next() % (count - 1)) % count;
  noise[carriageReturn] = framing::kCarriageReturn;
  noise[nul] = '\0';
  return noise;
}

// The reply with two checksum digits that do not match its text.
std::string wrongChecksumLine(const std::string& reply) {
  // The wrong digits are appended whether or not checksums are on.
  std::string bytes = reply + framing::wrongChecksumDigits(reply);
  bytes.push_back(framing::kCarriageReturn);
  return bytes;
}

// The first half of the framed reply (checksum digits included), then CR.
std::string truncatedLine(std::string_view framed) {
  // Drops the final byte, the CR, then keeps half of the rest. For example, 9 bytes keep 4.
  const std::string_view body = framed.substr(0, framed.size() - 1);
  std::string bytes(body.substr(0, body.size() / 2));
  bytes.push_back(framing::kCarriageReturn);
  return bytes;
}

// What goes on the wire for a module's reply under fault; nullopt for silence.
std::optional<LineReply> faultedReply(const Fault& fault, const std::string& reply, uint8_t address,
                                      bool checksum, Scrambler& scrambler) {
  // Framed once up front, since most kinds send it whole, in part, or after noise.
  const std::string framed = framing::framed(reply, checksum);
  switch (fault.kind) {
    case Fault::Kind::None:
      return LineReply{framed};
    case Fault::Kind::NoAnswer:
      return std::nullopt;
    case Fault::Kind::Late:
      // A negative delay is sent as 0.
      return LineReply{framed, std::max(fault.delayMs, 0)};
    case Fault::Kind::Garbage:
      return LineReply{garbageLine(scrambler)};
    case Fault::Kind::Truncated:
      return LineReply{truncatedLine(framed)};
    case Fault::Kind::WrongChecksum:
      return LineReply{wrongChecksumLine(reply)};
    case Fault::Kind::Noise:
      return LineReply{noiseBytes(scrambler) + framed};
    // The module's own answer is discarded, and "?" with the address goes out instead.
    case Fault::Kind::Reject: {
      // Appended, not "?" + formatByte(...): that trips a false -Wrestrict in
      // GCC 12's std::string at -O3.
      std::string rejected(1, '?');
      rejected += protocol::formatByte(address);
      return LineReply{framing::framed(rejected, checksum)};
    }
    case Fault::Kind::Drip:
      // Drip sends the reply with delay 0, using delayMs when it is positive and otherwise
      // kDefaultDripGapMs.
      return LineReply{framed, 0, fault.delayMs > 0 ? fault.delayMs : Fault::kDefaultDripGapMs};
  }
  // Reached only for a kind value outside the cases above, which gets the plain reply.
  return LineReply{framed};
}

// A wire with its two ends resolved: either the digital pair or the analog one.
struct LiveWire {
  Wire wire;
  DigitalIoModule* fromDo = nullptr;
  DigitalIoModule* toDi = nullptr;
  AnalogOutputModule* fromAo = nullptr;
  AnalogInputModule* toAi = nullptr;
};

std::string wireEnd(uint8_t address, std::string_view what, int channel) {
  return std::string(what) + " " + std::to_string(channel) + " of module " +
         protocol::formatByte(address);
}

[[noreturn]] void badWire(const std::string& why) {
  throw std::invalid_argument("wire: " + why);
}

// Resolves and checks a wire's ends among the line's modules.
LiveWire resolveWire(const Wire& wire, Module* from, Module* to) {
  if (from == nullptr) badWire("no module " + protocol::formatByte(wire.fromAddress));
  if (to == nullptr) badWire("no module " + protocol::formatByte(wire.toAddress));
  LiveWire live{wire};
  // The source's dynamic type picks the wire kind, with digital checked before analog.
  live.fromDo = dynamic_cast<DigitalIoModule*>(from);
  live.fromAo = dynamic_cast<AnalogOutputModule*>(from);
  if (live.fromDo != nullptr) {
    live.toDi = dynamic_cast<DigitalIoModule*>(to);
    if (live.toDi == nullptr) {
      badWire("a digital output drives a digital input, and module " +
              protocol::formatByte(wire.toAddress) + " is of kind \"" + std::string(to->kind()) +
              "\"");
    }
    if (wire.output < 0 || wire.output >= live.fromDo->outputCount()) {
      badWire(wireEnd(wire.fromAddress, "output", wire.output) + " does not exist");
    }
    if (wire.input < 0 || wire.input >= live.toDi->inputCount()) {
      badWire(wireEnd(wire.toAddress, "input", wire.input) + " does not exist");
    }
    // An input that follows a behaviour cannot also be wired, or settle and the wire would both
    // set it.
    if (live.toDi->hasBehaviour(wire.input)) {
      badWire(wireEnd(wire.toAddress, "input", wire.input) + " follows a behaviour");
    }
    return live;
  }
  if (live.fromAo != nullptr) {
    live.toAi = dynamic_cast<AnalogInputModule*>(to);
    if (live.toAi == nullptr) {
      badWire("an analog output drives an analog input, and module " +
              protocol::formatByte(wire.toAddress) + " is of kind \"" + std::string(to->kind()) +
              "\"");
    }
    if (wire.output < 0 || wire.output >= live.fromAo->channelCount()) {
      badWire(wireEnd(wire.fromAddress, "output", wire.output) + " does not exist");
    }
    if (wire.input < 0 || wire.input >= live.toAi->channelCount()) {
      badWire(wireEnd(wire.toAddress, "input", wire.input) + " does not exist");
    }
    if (live.toAi->hasBehaviour(wire.input)) {
      badWire(wireEnd(wire.toAddress, "input", wire.input) + " follows a behaviour");
    }
    return live;
  }
  badWire("module " + protocol::formatByte(wire.fromAddress) + " is of kind \"" +
          std::string(from->kind()) + "\", which has no outputs to wire (\"dio\" or \"ao\")");
}

}  // namespace

std::string_view faultKindName(Fault::Kind kind) {
  for (const auto& entry : kFaultNames) {
    if (entry.kind == kind) return entry.name;
  }
  return "none";
}

std::optional<Fault::Kind> faultKindFromName(std::string_view name) {
  for (const auto& entry : kFaultNames) {
    if (entry.name == name) return entry.kind;
  }
  return std::nullopt;
}

std::vector<std::string_view> faultKindNames() {
  std::vector<std::string_view> names;
  for (const auto& entry : kFaultNames) names.push_back(entry.name);
  return names;
}

// Everything the line shares lives behind one pointer, which keeps the defaulted move operations
// cheap.
struct ModuleLine::State {
  mutable std::mutex mutex;
  std::vector<std::unique_ptr<Module>> modules;
  std::map<uint8_t, Fault> faults;
  std::deque<std::string> history;
  uint64_t lines = 0;
  Scrambler scrambler;
  LogHook log;
  // Checksum and baud are atomic, so their getters and setters skip the mutex.
  std::atomic<bool> checksum{false};
  std::atomic<int> baud{9600};
  PlantClock clock;
  std::vector<LiveWire> wires;

  // Lookup for callers that already hold mutex; find takes the lock itself.
  Module* moduleAt(uint8_t address) const {
    for (const auto& module : modules) {
      if (module->address() == address) return module.get();
    }
    return nullptr;
  }
};

ModuleLine::ModuleLine() : state_(std::make_unique<State>()) {}
ModuleLine::~ModuleLine() = default;
ModuleLine::ModuleLine(ModuleLine&&) noexcept = default;
ModuleLine& ModuleLine::operator=(ModuleLine&&) noexcept = default;

bool ModuleLine::checksum() const {
  return state_->checksum.load();
}
void ModuleLine::setChecksum(bool on) {
  state_->checksum.store(on);
}
int ModuleLine::baud() const {
  return state_->baud.load();
}
void ModuleLine::setBaud(int baud) {
  state_->baud.store(baud);
}

Module& ModuleLine::addModule(std::unique_ptr<Module> module) {
  if (!module) throw std::invalid_argument("ModuleLine::addModule: null module");
  std::lock_guard lock(state_->mutex);
  for (const auto& existing : state_->modules) {
    // A duplicate address throws and leaves the line unchanged, and the module passed in is
    // destroyed.
    if (existing->address() == module->address()) {
      throw std::invalid_argument("ModuleLine::addModule: address " +
                                  protocol::formatByte(module->address()) + " is taken");
    }
  }
  state_->modules.push_back(std::move(module));
  return *state_->modules.back();
}

Module* ModuleLine::find(uint8_t address) const {
  std::lock_guard lock(state_->mutex);
  for (const auto& module : state_->modules) {
    if (module->address() == address) return module.get();
  }
  return nullptr;
}

void ModuleLine::throwNoModule(uint8_t address) {
  throw std::out_of_range("no module at address " + protocol::formatByte(address));
}

std::vector<uint8_t> ModuleLine::addresses() const {
  std::lock_guard lock(state_->mutex);
  std::vector<uint8_t> result;
  for (const auto& module : state_->modules) result.push_back(module->address());
  return result;
}

size_t ModuleLine::moduleCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->modules.size();
}

PlantClock& ModuleLine::clock() {
  // Returned without the lock; callers share the clock itself.
  return state_->clock;
}

const PlantClock& ModuleLine::clock() const {
  return state_->clock;
}

void ModuleLine::addWire(const Wire& wire) {
  std::lock_guard lock(state_->mutex);
  // Each input has at most one driver; a second wire throws before any module lookup.
  for (const LiveWire& existing : state_->wires) {
    if (existing.wire.toAddress == wire.toAddress && existing.wire.input == wire.input) {
      badWire(wireEnd(wire.toAddress, "input", wire.input) + " is driven by " +
              wireEnd(existing.wire.fromAddress, "output", existing.wire.output) + " already");
    }
  }
  const LiveWire live =
      resolveWire(wire, state_->moduleAt(wire.fromAddress), state_->moduleAt(wire.toAddress));
  // The starting level goes through presetInput, so wiring an output that is on counts no edge.
  if (live.toDi != nullptr) live.toDi->presetInput(wire.input, live.fromDo->output(wire.output));
  if (live.toAi != nullptr) live.toAi->setValue(wire.input, live.fromAo->value(wire.output));
  // The wire is stored only after resolveWire has passed every check.
  state_->wires.push_back(live);
}

std::vector<Wire> ModuleLine::wires() const {
  std::lock_guard lock(state_->mutex);
  std::vector<Wire> result;
  for (const LiveWire& live : state_->wires) result.push_back(live.wire);
  return result;
}

// Takes no lock; settle and respond call it with mutex held. Wires run in the order they were
// added, and setInput counts an edge when a driving output turns on.
void ModuleLine::applyWires() {
  for (const LiveWire& live : state_->wires) {
    if (live.toDi != nullptr)
      live.toDi->setInput(live.wire.input, live.fromDo->output(live.wire.output));
    if (live.toAi != nullptr)
      live.toAi->setValue(live.wire.input, live.fromAo->value(live.wire.output));
  }
}

void ModuleLine::settle() {
  std::lock_guard lock(state_->mutex);
  const PlantTime now = state_->clock.now();
  // Every module settles to one shared time before wires copy outputs to inputs.
  for (const auto& module : state_->modules) module->settle(now);
  applyWires();
}

void ModuleLine::setFault(uint8_t address, Fault fault) {
  std::lock_guard lock(state_->mutex);
  // Kind None or a count of 0 removes any fault for the address rather than storing it.
  if (fault.kind == Fault::Kind::None || fault.count == 0) {
    state_->faults.erase(address);
  } else {
    state_->faults[address] = fault;
  }
}

Fault ModuleLine::fault(uint8_t address) const {
  std::lock_guard lock(state_->mutex);
  const auto it = state_->faults.find(address);
  return it == state_->faults.end() ? Fault{} : it->second;
}

void ModuleLine::clearFaults() {
  std::lock_guard lock(state_->mutex);
  state_->faults.clear();
}

void ModuleLine::setLogHook(LogHook hook) {
  std::lock_guard lock(state_->mutex);
  state_->log = std::move(hook);
}

std::optional<LineReply> ModuleLine::respond(std::string_view lineWithoutCr) {
  std::optional<LineReply> result;
  LogHook log;
  {
    std::lock_guard lock(state_->mutex);
    ++state_->lines;
    // Every line is recorded and counted, even one that is malformed or unaddressed.
    state_->history.emplace_back(lineWithoutCr);
    if (state_->history.size() > kHistoryMax) state_->history.pop_front();
    log = state_->log;

    const bool checksum = state_->checksum.load();
    const std::optional<std::string_view> verified = framing::verifiedText(lineWithoutCr, checksum);
    const std::string_view text = verified.value_or(std::string_view());
    uint8_t address = 0;
    // The address comes from characters 1 and 2 of the verified text, and a failed checksum check
    // leaves it invalid.
    bool valid = verified && text.size() >= 3 && protocol::parseHexByte(text.substr(1, 2), address);
    Module* module = nullptr;
    if (valid) {
      // There is no break, but addresses are unique on the line, so at most one module matches.
      for (const auto& candidate : state_->modules) {
        if (candidate->address() == address) module = candidate.get();
      }
    }
    std::optional<std::string> reply;
    if (module != nullptr) {
      // The module answers with its inputs as they are now; what the command
      // writes reaches the wired inputs at once.
      module->settle(state_->clock.now());
      applyWires();
      reply = module->answer(text);
      applyWires();
    }
    if (reply) {
      // A fault is used up only when a module produced a reply. Silence, whether from a missing
      // module or a wrong address, leaves pending faults alone.
      result = faultedReply(takeFault(address), *reply, address, checksum, state_->scrambler);
    }
  }
  // The hook runs after the lock is released, so it can call back into the line without
  // deadlocking on the mutex.
  if (log) log(lineWithoutCr, result ? std::string_view(result->bytes) : std::string_view());
  return result;
}

Fault ModuleLine::takeFault(uint8_t address) {
  const auto it = state_->faults.find(address);
  if (it == state_->faults.end()) return Fault{};
  const Fault fault = it->second;
  // A fault with a positive count is erased once that many replies have used it. Any other count
  // stays until it is cleared or replaced.
  if (it->second.count > 0 && --it->second.count == 0) state_->faults.erase(it);
  return fault;
}

std::optional<std::string> ModuleLine::handleLine(std::string_view lineWithoutCr) {
  auto reply = respond(lineWithoutCr);
  if (!reply) return std::nullopt;
  // Only the bytes are kept; the delay fields of the reply are dropped.
  return std::move(reply->bytes);
}

std::vector<std::string> ModuleLine::history() const {
  std::lock_guard lock(state_->mutex);
  return {state_->history.begin(), state_->history.end()};
}

uint64_t ModuleLine::lineCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->lines;
}

void ModuleLine::clearHistory() {
  std::lock_guard lock(state_->mutex);
  state_->history.clear();
  // Clearing also resets the line counter to 0.
  state_->lines = 0;
}

}  // namespace varn::sim
