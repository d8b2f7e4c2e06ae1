#include "varn/sim/line/module_line.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

#include "line_framing.h"

namespace varn::sim {
namespace {

constexpr size_t kHistoryMax = 1024;
constexpr size_t kGarbageLength = 40;

struct FaultName {
  Fault::Kind kind;
  std::string_view name;
};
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

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Small deterministic generator for garbage and noise bytes.
class Scrambler {
 public:
  uint32_t next() {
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
  line.push_back(serial::kLineEnd);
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
  const size_t count = 3 + scrambler.next() % 6;
  std::string noise;
  while (noise.size() < count) {
    const auto byte = static_cast<unsigned char>(scrambler.next() & 0xFFu);
    if (nonPrintable(byte)) noise.push_back(static_cast<char>(byte));
  }
  const size_t carriageReturn = scrambler.next() % count;
  const size_t nul = (carriageReturn + 1 + scrambler.next() % (count - 1)) % count;
  noise[carriageReturn] = serial::kLineEnd;
  noise[nul] = '\0';
  return noise;
}

// The reply with two checksum digits that do not match its text.
std::string wrongChecksumLine(const std::string& reply) {
  const auto wrong = static_cast<uint8_t>(~serial::checksumOf(reply));
  std::string bytes = reply;
  bytes.push_back(kHexDigits[wrong >> 4]);
  bytes.push_back(kHexDigits[wrong & 0x0F]);
  bytes.push_back(serial::kLineEnd);
  return bytes;
}

// The first half of the framed reply (checksum digits included), then CR.
std::string truncatedLine(std::string_view framed) {
  const std::string_view body = framed.substr(0, framed.size() - 1);
  std::string bytes(body.substr(0, body.size() / 2));
  bytes.push_back(serial::kLineEnd);
  return bytes;
}

// What goes on the wire for a module's reply under fault; nullopt for silence.
std::optional<LineReply> faultedReply(const Fault& fault, const std::string& reply, uint8_t address,
                                      bool checksum, Scrambler& scrambler) {
  const std::string framed = serial::frameLine(reply, checksum);
  switch (fault.kind) {
    case Fault::Kind::None:
      return LineReply{framed};
    case Fault::Kind::NoAnswer:
      return std::nullopt;
    case Fault::Kind::Late:
      return LineReply{framed, std::max(fault.delayMs, 0)};
    case Fault::Kind::Garbage:
      return LineReply{garbageLine(scrambler)};
    case Fault::Kind::Truncated:
      return LineReply{truncatedLine(framed)};
    case Fault::Kind::WrongChecksum:
      return LineReply{wrongChecksumLine(reply)};
    case Fault::Kind::Noise:
      return LineReply{noiseBytes(scrambler) + framed};
    case Fault::Kind::Reject:
      return LineReply{serial::frameLine("?" + protocol::formatByte(address), checksum)};
    case Fault::Kind::Drip:
      return LineReply{framed, 0, fault.delayMs > 0 ? fault.delayMs : Fault::kDefaultDripGapMs};
  }
  return LineReply{framed};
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

struct ModuleLine::State {
  mutable std::mutex mutex;
  std::vector<std::unique_ptr<Module>> modules;
  std::map<uint8_t, Fault> faults;
  std::deque<std::string> history;
  uint64_t lines = 0;
  Scrambler scrambler;
  LogHook log;
  std::atomic<bool> checksum{false};
  std::atomic<int> baud{9600};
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

void ModuleLine::setFault(uint8_t address, Fault fault) {
  std::lock_guard lock(state_->mutex);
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
    state_->history.emplace_back(lineWithoutCr);
    if (state_->history.size() > kHistoryMax) state_->history.pop_front();
    log = state_->log;

    const bool checksum = state_->checksum.load();
    std::string_view text = lineWithoutCr;
    bool valid = !checksum || serial::stripChecksum(lineWithoutCr, text);
    uint8_t address = 0;
    valid = valid && text.size() >= 3 && protocol::parseHexByte(text.substr(1, 2), address);
    Module* module = nullptr;
    if (valid) {
      for (const auto& candidate : state_->modules) {
        if (candidate->address() == address) module = candidate.get();
      }
    }
    std::optional<std::string> reply;
    if (module != nullptr) reply = module->answer(text);
    if (reply) {
      result = faultedReply(takeFault(address), *reply, address, checksum, state_->scrambler);
    }
  }
  if (log) log(lineWithoutCr, result ? std::string_view(result->bytes) : std::string_view());
  return result;
}

Fault ModuleLine::takeFault(uint8_t address) {
  const auto it = state_->faults.find(address);
  if (it == state_->faults.end()) return Fault{};
  const Fault fault = it->second;
  if (it->second.count > 0 && --it->second.count == 0) state_->faults.erase(it);
  return fault;
}

std::optional<std::string> ModuleLine::handleLine(std::string_view lineWithoutCr) {
  auto reply = respond(lineWithoutCr);
  if (!reply) return std::nullopt;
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
  state_->lines = 0;
}

}  // namespace varn::sim
