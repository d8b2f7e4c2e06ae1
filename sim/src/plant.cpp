/*
 * Reads a TOML plant description into a Plant: the remote line's baud, checksum and pacing
 * settings and its modules, each with starting values and an optional fault. Loader matches
 * top-level sections against a table of section loaders, and module entries against a table of
 * kind loaders, each a member function pointer. Every check throws a PlantError that names the
 * source and the line of the offending node or key, so loading stops at the first problem.
 * parsePlantText takes text already in memory, and loadPlantFile reads a whole file and passes it
 * on with the path as the source name.
 */
#include "varn/sim/plant.h"

#include <toml++/toml.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "varn/sim/modules.h"

namespace varn::sim {

// The message reads "file:line: problem", or "file: problem" when line is 0, as for open and read
// errors; the three parts are also kept separately.
PlantError::PlantError(std::string file, uint32_t line, std::string problem)
    : std::runtime_error(line > 0 ? file + ":" + std::to_string(line) + ": " + problem
                                  : file + ": " + problem),
      file_(std::move(file)),
      line_(line),
      problem_(std::move(problem)) {}

namespace {

// Names a node's TOML type for error messages; none falls through to "nothing".
std::string_view typeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a float";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time:
      return "a date/time";
    case toml::node_type::none:
      break;
  }
  return "nothing";
}

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// Builds the expected-names list for messages: {a} gives "a", {a,b} gives "a or b", {a,b,c} gives
// "a, b or c".
std::string joined(const std::vector<std::string_view>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += (i + 1 == names.size()) ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// Reads one plant text. One member function per section and per module kind,
// so that later sections slot in beside loadRemote.
class Loader {
 public:
  // source_ is the name put into every PlantError and passed to the TOML parser as the source
  // path; it is not the text itself.
  explicit Loader(std::string source) : source_(std::move(source)) {}

  Plant load(std::string_view text);

 private:
  using SectionLoader = void (Loader::*)(const toml::node&, const toml::key&, Plant&);
  // The top-level key is compared exactly with name, so "Remote" counts as an unknown section.
  struct Section {
    std::string_view name;
    SectionLoader load;
  };

  using KindLoader = std::unique_ptr<Module> (Loader::*)(const toml::table&, uint8_t);
  // name is compared exactly with the entry's kind text, and load builds the module from the whole
  // entry table once its keys have passed the check.
  struct Kind {
    std::string_view name;
    KindLoader load;
    std::vector<std::string_view> keys;  // beside address, kind and fault
  };

  // Sections of the plant file.
  void loadRemote(const toml::node& node, const toml::key& key, Plant& plant);

  // [[remote.module]] entries.
  void loadModule(const toml::node& node, ModuleLine& line, std::map<uint8_t, uint32_t>& seen);
  std::unique_ptr<Module> loadDio(const toml::table& table, uint8_t address);
  std::unique_ptr<Module> loadAi(const toml::table& table, uint8_t address);
  std::unique_ptr<Module> loadAo(const toml::table& table, uint8_t address);
  std::unique_ptr<Module> loadCounter(const toml::table& table, uint8_t address);
  std::unique_ptr<Module> loadTh(const toml::table& table, uint8_t address);
  std::unique_ptr<Module> loadGateway(const toml::table& table, uint8_t address);
  Fault loadFault(const toml::node& node);

  // Both tables are searched linearly; their order sets the order of names in the unknown-section
  // and unknown-kind messages.
  static const std::array<Section, 1> kSections;
  static const std::array<Kind, 6> kKinds;

  // Value readers: each fails with the node's line.
  [[noreturn]] void fail(uint32_t line, const std::string& problem) const {
    // Always throws, so callers may treat the code after a failed check as unreachable.
    throw PlantError(source_, line, problem);
  }
  // The line is where the node or key begins in the parsed text, so messages point at the value or
  // key itself.
  uint32_t lineOf(const toml::node& node) const { return node.source().begin.line; }
  uint32_t lineOf(const toml::key& key) const { return key.source().begin.line; }
  [[noreturn]] void fail(const toml::node& node, const std::string& problem) const {
    fail(lineOf(node), problem);
  }

  const toml::table& tableOf(const toml::node& node, std::string_view what) const;
  void checkKeys(const toml::table& table, std::string_view where,
                 const std::vector<std::string_view>& allowed) const;
  int64_t integer(const toml::node& node, std::string_view what, int64_t low, int64_t high) const;
  double real(const toml::node& node, std::string_view what, bool allowInfinite = false) const;
  bool boolean(const toml::node& node, std::string_view what) const;
  uint8_t address(const toml::node& node) const;
  const toml::array& arrayOf(const toml::node& node, std::string_view what, size_t maxSize,
                             std::string_view limit) const;

  std::string source_;
};

// Only "remote" is known; any other top-level key fails the load.
const std::array<Loader::Section, 1> Loader::kSections{{
    {"remote", &Loader::loadRemote},
}};

// The key lists here are what checkKeys allows for each kind, beyond address, kind and fault.
const std::array<Loader::Kind, 6> Loader::kKinds{{
    {"dio", &Loader::loadDio, {"inputs", "outputs", "di", "do", "di_counts"}},
    {"ai", &Loader::loadAi, {"channels", "values", "low", "high"}},
    {"ao", &Loader::loadAo, {"channels", "values"}},
    {"counter", &Loader::loadCounter, {"channels", "counts"}},
    {"th", &Loader::loadTh, {"celsius", "humidity"}},
    {"gateway", &Loader::loadGateway, {"registers"}},
}};

Plant Loader::load(std::string_view text) {
  toml::table root;
  try {
    root = toml::parse(text, source_);
  } catch (const toml::parse_error& error) {
    // fail throws, so control never leaves the catch with an empty root.
    fail(error.source().begin.line, std::string(error.description()));
  }
  Plant plant;
  plant.source = source_;
  for (auto&& [key, node] : root) {
    const Section* section = nullptr;
    for (const Section& candidate : kSections) {
      if (candidate.name == key.str()) section = &candidate;
    }
    if (section == nullptr) {
      std::vector<std::string_view> names;
      for (const Section& candidate : kSections) names.push_back(candidate.name);
      fail(lineOf(key),
           "unknown section " + quoted(key.str()) + " (expected " + joined(names) + ")");
    }
    (this->*section->load)(node, key, plant);
  }
  return plant;
}

void Loader::loadRemote(const toml::node& node, const toml::key& key, Plant& plant) {
  // A remote given as a plain value is reported at the key's line, since the value itself may sit
  // elsewhere.
  if (!node.is_table()) fail(lineOf(key), "\"remote\" must be a table ([remote])");
  const toml::table& remote = *node.as_table();
  checkKeys(remote, "[remote]", {"baud", "checksum", "pace", "module"});
  // Each setting is optional; when absent, plant.remote keeps what it already holds. Baud must lie
  // in 50 to 4,000,000.
  if (const toml::node* baud = remote.get("baud")) {
    plant.remote.setBaud(static_cast<int>(integer(*baud, "baud", 50, 4'000'000)));
  }
  if (const toml::node* checksum = remote.get("checksum")) {
    plant.remote.setChecksum(boolean(*checksum, "checksum"));
  }
  // Pacing is stored on the Plant itself, not set on the line.
  if (const toml::node* pace = remote.get("pace")) plant.remotePace = boolean(*pace, "pace");
  if (const toml::node* modules = remote.get("module")) {
    const toml::array* entries = modules->as_array();
    if (entries == nullptr || !entries->is_array_of_tables()) {
      fail(*modules, "\"module\" must be an array of tables ([[remote.module]])");
    }
    // seen maps each address to the line where it first appeared, across all module entries of
    // this section.
    std::map<uint8_t, uint32_t> seen;
    for (const toml::node& entry : *entries) loadModule(entry, plant.remote, seen);
  }
}

void Loader::loadModule(const toml::node& node, ModuleLine& line,
                        std::map<uint8_t, uint32_t>& seen) {
  // Checks run in a fixed order: kind present and a string, kind known, no unknown keys, address
  // present and unused. Only then is the module built, added to the line, and given its fault.
  const toml::table& table = tableOf(node, "[[remote.module]]");
  const toml::node* kindNode = table.get("kind");
  if (kindNode == nullptr) fail(table, "module without \"kind\"");
  const toml::value<std::string>* kindText = kindNode->as_string();
  if (kindText == nullptr)
    fail(*kindNode, "\"kind\" must be a string, not " + std::string(typeName(*kindNode)));
  const Kind* kind = nullptr;
  for (const Kind& candidate : kKinds) {
    if (candidate.name == kindText->get()) kind = &candidate;
  }
  if (kind == nullptr) {
    std::vector<std::string_view> names;
    for (const Kind& candidate : kKinds) names.push_back(candidate.name);
    fail(*kindNode,
         "unknown module kind " + quoted(kindText->get()) + " (expected " + joined(names) + ")");
  }
  std::vector<std::string_view> allowed{"address", "kind", "fault"};
  allowed.insert(allowed.end(), kind->keys.begin(), kind->keys.end());
  checkKeys(table, "module of kind " + quoted(kind->name), allowed);

  const toml::node* addressNode = table.get("address");
  if (addressNode == nullptr) fail(table, "module without \"address\"");
  const uint8_t moduleAddress = address(*addressNode);
  const auto [previous, fresh] = seen.emplace(moduleAddress, lineOf(*addressNode));
  if (!fresh) {
    fail(*addressNode, "duplicate module address " + protocol::formatByte(moduleAddress) +
                           " (first used at line " + std::to_string(previous->second) + ")");
  }
  line.addModule((this->*kind->load)(table, moduleAddress));
  if (const toml::node* fault = table.get("fault")) {
    line.setFault(moduleAddress, loadFault(*fault));
  }
}

// Input and output counts default to 8 and may be 0 to 32.
std::unique_ptr<Module> Loader::loadDio(const toml::table& table, uint8_t moduleAddress) {
  int inputs = 8;
  int outputs = 8;
  if (const toml::node* n = table.get("inputs"))
    inputs = static_cast<int>(integer(*n, "inputs", 0, 32));
  if (const toml::node* n = table.get("outputs"))
    outputs = static_cast<int>(integer(*n, "outputs", 0, 32));
  auto module = std::make_unique<DigitalIoModule>(moduleAddress, inputs, outputs);
  // Reads an optional bit word and rejects bits past the channel count: with 8 inputs the mask is
  // 0xFF, so di = 256 fails. With 0 channels the mask is 0 and any nonzero value fails. The case
  // of 32 is handled apart, because shifting a 32-bit one by 32 is undefined.
  const auto word = [&](const char* key, int channels) -> uint32_t {
    const toml::node* n = table.get(key);
    if (n == nullptr) return 0;
    const auto value = static_cast<uint32_t>(integer(*n, key, 0, 0xFFFFFFFFLL));
    const uint32_t mask = channels >= 32 ? 0xFFFFFFFFu : (uint32_t{1} << channels) - 1u;
    if ((value & ~mask) != 0) {
      fail(*n, std::string("\"") + key + "\" has bits past the module's " +
                   std::to_string(channels) +
                   (key[0] == 'd' && key[1] == 'i' ? " inputs" : " outputs"));
    }
    return value;
  };
  module->setInputs(word("di", inputs));
  module->setOutputs(word("do", outputs));
  // Every input count is zeroed first, so inputs past a short di_counts array start at 0.
  for (int channel = 0; channel < inputs; ++channel) module->setDiCount(channel, 0);
  if (const toml::node* n = table.get("di_counts")) {
    // At most one count per input; a shorter array sets only the first channels, in order.
    const toml::array& counts = arrayOf(*n, "di_counts", static_cast<size_t>(inputs), "inputs");
    for (size_t i = 0; i < counts.size(); ++i) {
      module->setDiCount(
          static_cast<int>(i),
          static_cast<uint32_t>(integer(*counts.get(i), "di_counts entry", 0, 0xFFFFFFFFLL)));
    }
  }
  return module;
}

// Channels default to 8 and may be 1 to 15.
std::unique_ptr<Module> Loader::loadAi(const toml::table& table, uint8_t moduleAddress) {
  int channels = 8;
  if (const toml::node* n = table.get("channels"))
    channels = static_cast<int>(integer(*n, "channels", 1, 15));
  auto module = std::make_unique<AnalogInputModule>(moduleAddress, channels);
  const auto count = static_cast<size_t>(channels);
  if (const toml::node* n = table.get("values")) {
    const toml::array& values = arrayOf(*n, "values", count, "channels");
    for (size_t i = 0; i < values.size(); ++i) {
      module->setValue(static_cast<int>(i),
                       static_cast<float>(real(*values.get(i), "values entry")));
    }
  }
  // low and high: one number for every channel, or one per channel (missing: no limit).
  std::vector<float> low(count, -std::numeric_limits<float>::infinity());
  // An unset limit is infinite, so setRange gets no bound on that side.
  std::vector<float> high(count, std::numeric_limits<float>::infinity());
  // An array sets only its own entries, leaving later channels unbounded; a single number fills
  // every channel. Infinite limits are allowed here, unlike for values.
  const auto limits = [&](const char* key, std::vector<float>& out) {
    const toml::node* n = table.get(key);
    if (n == nullptr) return;
    if (n->is_array()) {
      const toml::array& entries = arrayOf(*n, key, count, "channels");
      for (size_t i = 0; i < entries.size(); ++i) {
        out[i] = static_cast<float>(real(*entries.get(i), std::string(key) + " entry", true));
      }
    } else {
      std::fill(out.begin(), out.end(), static_cast<float>(real(*n, key, true)));
    }
  };
  limits("low", low);
  limits("high", high);
  // Checked per channel after both keys are read: low = 5 with a high array whose third entry is 3
  // fails at channel 2.
  for (size_t i = 0; i < count; ++i) {
    if (low[i] > high[i]) {
      // Points at the high key when present, else at low, whichever of them the offending limit
      // came from.
      const toml::node* at = table.get("high") != nullptr ? table.get("high") : table.get("low");
      fail(*at, "channel " + std::to_string(i) + ": low limit " + std::to_string(low[i]) +
                    " is above high limit " + std::to_string(high[i]));
    }
    module->setRange(static_cast<int>(i), low[i], high[i]);
  }
  return module;
}

// Channels default to 4 and may be 1 to 32. Channels past a short values array keep the value the
// module was built with.
std::unique_ptr<Module> Loader::loadAo(const toml::table& table, uint8_t moduleAddress) {
  int channels = 4;
  if (const toml::node* n = table.get("channels"))
    channels = static_cast<int>(integer(*n, "channels", 1, 32));
  auto module = std::make_unique<AnalogOutputModule>(moduleAddress, channels);
  if (const toml::node* n = table.get("values")) {
    const toml::array& values = arrayOf(*n, "values", static_cast<size_t>(channels), "channels");
    for (size_t i = 0; i < values.size(); ++i) {
      module->setValue(static_cast<int>(i),
                       static_cast<float>(real(*values.get(i), "values entry")));
    }
  }
  return module;
}

// Channels default to 4 and may be 1 to 32; each count is 0 to 0xFFFFFFFF, and channels past a
// short array are not set.
std::unique_ptr<Module> Loader::loadCounter(const toml::table& table, uint8_t moduleAddress) {
  int channels = 4;
  if (const toml::node* n = table.get("channels"))
    channels = static_cast<int>(integer(*n, "channels", 1, 32));
  auto module = std::make_unique<CounterModule>(moduleAddress, channels);
  if (const toml::node* n = table.get("counts")) {
    const toml::array& counts = arrayOf(*n, "counts", static_cast<size_t>(channels), "channels");
    for (size_t i = 0; i < counts.size(); ++i) {
      module->setCount(static_cast<int>(i), static_cast<uint32_t>(integer(
                                                *counts.get(i), "counts entry", 0, 0xFFFFFFFFLL)));
    }
  }
  return module;
}

// Only fixed values are read here; each must be a finite number within float range.
std::unique_ptr<Module> Loader::loadTh(const toml::table& table, uint8_t moduleAddress) {
  auto module = std::make_unique<TemperatureHumidityModule>(moduleAddress);
  if (const toml::node* n = table.get("celsius"))
    module->setCelsius(static_cast<float>(real(*n, "celsius")));
  if (const toml::node* n = table.get("humidity"))
    module->setHumidity(static_cast<float>(real(*n, "humidity")));
  return module;
}

// Registers are filled from index 0, each 0 to 255; registers past a short array are not set.
std::unique_ptr<Module> Loader::loadGateway(const toml::table& table, uint8_t moduleAddress) {
  auto module = std::make_unique<GatewayModule>(moduleAddress);
  if (const toml::node* n = table.get("registers")) {
    const toml::array& registers =
        arrayOf(*n, "registers", GatewayModule::kRegisters, "registers (128)");
    for (size_t i = 0; i < registers.size(); ++i) {
      module->setReg(static_cast<uint8_t>(i),
                     static_cast<uint8_t>(integer(*registers.get(i), "registers entry", 0, 255)));
    }
  }
  return module;
}

// delay_ms is allowed only on a late fault and is required there, 0 to 600,000. count is optional,
// -1 up to the largest int, and otherwise keeps Fault's default.
Fault Loader::loadFault(const toml::node& node) {
  const toml::table& table = tableOf(node, "\"fault\"");
  checkKeys(table, "\"fault\"", {"kind", "delay_ms", "count"});
  const toml::node* kindNode = table.get("kind");
  // A missing kind is reported at the fault table's own line.
  if (kindNode == nullptr) fail(node, "fault without \"kind\"");
  const toml::value<std::string>* kindText = kindNode->as_string();
  if (kindText == nullptr)
    fail(*kindNode, "fault \"kind\" must be a string, not " + std::string(typeName(*kindNode)));
  const auto kind = faultKindFromName(kindText->get());
  if (!kind) {
    fail(*kindNode,
         "unknown fault kind " + quoted(kindText->get()) +
             " (expected none, no_answer, late, garbage, truncated, wrong_checksum or noise)");
  }
  Fault fault;
  fault.kind = *kind;
  if (const toml::node* delay = table.get("delay_ms")) {
    if (fault.kind != Fault::Kind::Late)
      fail(*delay, "\"delay_ms\" applies to a \"late\" fault only");
    fault.delayMs = static_cast<int>(integer(*delay, "delay_ms", 0, 600'000));
  } else if (fault.kind == Fault::Kind::Late) {
    fail(node, "a \"late\" fault needs \"delay_ms\"");
  }
  if (const toml::node* count = table.get("count")) {
    fault.count = static_cast<int>(integer(*count, "count", -1, std::numeric_limits<int>::max()));
  }
  return fault;
}

// Gives the node as a table, or fails with what was expected and the type found.
const toml::table& Loader::tableOf(const toml::node& node, std::string_view what) const {
  const toml::table* table = node.as_table();
  if (table == nullptr) {
    fail(node, std::string(what) + " must be a table, not " + std::string(typeName(node)));
  }
  return *table;
}

void Loader::checkKeys(const toml::table& table, std::string_view where,
                       const std::vector<std::string_view>& allowed) const {
  // The first key not in allowed stops the load, reported at the key's line.
  for (auto&& [key, value] : table) {
    if (std::find(allowed.begin(), allowed.end(), key.str()) == allowed.end()) {
      fail(lineOf(key), "unknown key " + quoted(key.str()) + " in " + std::string(where) +
                            " (expected " + joined(allowed) + ")");
    }
  }
}

// Only TOML integers pass; 3.0 fails even though it is whole. Both bounds are inclusive.
int64_t Loader::integer(const toml::node& node, std::string_view what, int64_t low,
                        int64_t high) const {
  const toml::value<int64_t>* value = node.as_integer();
  if (value == nullptr) {
    fail(node, quoted(what) + " must be an integer, not " + std::string(typeName(node)));
  }
  if (value->get() < low || value->get() > high) {
    fail(node, quoted(what) + " = " + std::to_string(value->get()) + " is out of range " +
                   std::to_string(low) + " to " + std::to_string(high));
  }
  return value->get();
}

// Integers are widened to double. NaN always fails; infinity fails unless allowInfinite is set. A
// finite value beyond the float maximum fails because callers narrow to float: 1e39 fails, 1e38
// passes.
double Loader::real(const toml::node& node, std::string_view what, bool allowInfinite) const {
  double result = 0.0;
  if (const toml::value<double>* value = node.as_floating_point()) {
    result = value->get();
  } else if (const toml::value<int64_t>* whole = node.as_integer()) {
    result = static_cast<double>(whole->get());
  } else {
    fail(node, quoted(what) + " must be a number, not " + std::string(typeName(node)));
  }
  if (std::isnan(result) || (!allowInfinite && std::isinf(result))) {
    fail(node, quoted(what) + " must be a finite number");
  }
  if (std::isfinite(result) && std::fabs(result) > std::numeric_limits<float>::max()) {
    fail(node, quoted(what) + " is out of the single-precision range");
  }
  return result;
}

bool Loader::boolean(const toml::node& node, std::string_view what) const {
  const toml::value<bool>* value = node.as_boolean();
  if (value == nullptr) {
    fail(node, quoted(what) + " must be true or false, not " + std::string(typeName(node)));
  }
  return value->get();
}

// Takes an integer 0 to 255, or text of one or two hex digits in either case with an optional 0x
// or 0X prefix: "1a", "0x1A" and 26 all give 26. "0x" alone is not stripped and fails on the x;
// "0x123" fails as three digits.
uint8_t Loader::address(const toml::node& node) const {
  if (const toml::value<std::string>* text = node.as_string()) {
    std::string_view digits = text->get();
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
      digits.remove_prefix(2);
    }
    unsigned value = 0;
    bool ok = !digits.empty() && digits.size() <= 2;
    for (char c : digits) {
      const int digit = (c >= '0' && c <= '9')   ? c - '0'
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                 : -1;
      if (digit < 0) ok = false;
      // A bad digit adds 0 so the loop can finish; ok already records the failure.
      value = value * 16 + static_cast<unsigned>(digit < 0 ? 0 : digit);
    }
    if (!ok) {
      fail(node, "\"address\" " + quoted(text->get()) +
                     " is not one or two hexadecimal digits (00 to FF)");
    }
    return static_cast<uint8_t>(value);
  }
  // Any type other than text or integer, a float included, fails here with its type named.
  if (node.as_integer() == nullptr) {
    fail(node, "\"address\" must be an integer or a hex text such as \"1A\", not " +
                   std::string(typeName(node)));
  }
  return static_cast<uint8_t>(integer(node, "address", 0, 255));
}

// Checks only the type and the size limit; an empty array passes, and each caller checks its own
// element types.
const toml::array& Loader::arrayOf(const toml::node& node, std::string_view what, size_t maxSize,
                                   std::string_view limit) const {
  const toml::array* array = node.as_array();
  if (array == nullptr)
    fail(node, quoted(what) + " must be an array, not " + std::string(typeName(node)));
  if (array->size() > maxSize) {
    fail(node, quoted(what) + " has " + std::to_string(array->size()) + " entries, more than the " +
                   std::to_string(maxSize) + " " + std::string(limit));
  }
  return *array;
}

}  // namespace

// A fresh Loader per call, so nothing is kept from one text to the next.
Plant parsePlantText(std::string_view text, std::string_view sourceName) {
  return Loader(std::string(sourceName)).load(text);
}

Plant loadPlantFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PlantError(path, 0, std::string("cannot open: ") + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  // bad() catches a failed read during the copy. An empty file is not an error here and is handed
  // to the parser as empty text.
  if (in.bad()) throw PlantError(path, 0, "cannot read");
  return parsePlantText(text.str(), path);
}

}  // namespace varn::sim
