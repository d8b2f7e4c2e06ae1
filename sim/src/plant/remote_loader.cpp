// [remote] and its [[remote.module]] entries.
#include <map>
#include <vector>

#include "loaders.h"
#include "varn/files/toml_messages.h"

namespace varn::sim::plant_file {

namespace {

// Value of one hex digit, -1 for anything else.
int hexDigit(char c) {
  // Letters count in either case, so "1a" and "1A" give the same value.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Accepts a hex string or an integer. A leading "0x" or "0X" is dropped only when more characters
// follow, and one or two hex digits must remain. "0x1A" gives 26 and "7" gives 7, while "0x" alone
// and "100" are refused.
uint8_t loadAddress(const Reader& reader, const toml::node& node) {
  if (const toml::value<std::string>* hex = node.as_string()) {
    std::string_view digits = hex->get();
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
      digits.remove_prefix(2);
    }
    unsigned value = 0;
    bool ok = !digits.empty() && digits.size() <= 2;
    for (char c : digits) {
      const int digit = hexDigit(c);
      // A bad digit only clears ok and adds 0, so the loop runs over every character.
      if (digit < 0) ok = false;
      value = value * 16 + static_cast<unsigned>(digit < 0 ? 0 : digit);
    }
    if (!ok) {
      reader.fail(node, "\"address\" " + files::quoted(hex->get()) +
                            " is not one or two hexadecimal digits (00 to FF)");
    }
    return static_cast<uint8_t>(value);
  }
  // Anything neither string nor integer is refused with its type name; integers then go through
  // the 0 to 255 range check.
  if (node.as_integer() == nullptr) {
    reader.fail(node, "\"address\" must be an integer or a hex text such as \"1A\", not " +
                          std::string(files::typeName(node)));
  }
  return static_cast<uint8_t>(reader.integer(node, "address", 0, 255));
}

namespace {

using files::joined;
using files::quoted;
using files::typeName;

// The module's kind, from its "kind" key.
const ModuleKind& kindOf(const Reader& reader, const toml::table& table) {
  // A missing or non-string "kind" is refused before the lookup. An unknown name gets an error
  // listing every name from moduleKinds().
  const toml::node* kindNode = table.get("kind");
  if (kindNode == nullptr) reader.fail(table, "module without \"kind\"");
  const toml::value<std::string>* kindText = kindNode->as_string();
  if (kindText == nullptr) {
    reader.fail(*kindNode, "\"kind\" must be a string, not " + std::string(typeName(*kindNode)));
  }
  const ModuleKind* kind = findModuleKind(kindText->get());
  if (kind == nullptr) {
    std::vector<std::string_view> names;
    for (const ModuleKind& candidate : moduleKinds()) names.push_back(candidate.name);
    reader.fail(*kindNode, "unknown module kind " + quoted(kindText->get()) + " (expected " +
                               joined(names) + ")");
  }
  return *kind;
}

// One [[remote.module]] entry; seen maps the addresses so far to their lines.
void loadModule(const Reader& reader, const toml::node& node, ModuleLine& line,
                std::map<uint8_t, uint32_t>& seen) {
  // The kind is read first because the allowed keys are the three common ones plus that kind's own
  // list.
  const toml::table& table = reader.tableOf(node, "[[remote.module]]");
  const ModuleKind& kind = kindOf(reader, table);
  std::vector<std::string_view> allowed{"address", "kind", "fault"};
  allowed.insert(allowed.end(), kind.keys.begin(), kind.keys.end());
  reader.checkKeys(table, "module of kind " + quoted(kind.name), allowed);

  const toml::node* addressNode = table.get("address");
  if (addressNode == nullptr) reader.fail(table, "module without \"address\"");
  const uint8_t address = loadAddress(reader, *addressNode);
  // emplace keeps the first line seen for an address. On a repeat, fresh is false and previous
  // points at the first entry, whose line the error quotes.
  const auto [previous, fresh] = seen.emplace(address, Reader::lineOf(*addressNode));
  if (!fresh) {
    reader.fail(*addressNode, "duplicate module address " + protocol::formatByte(address) +
                                  " (first used at line " + std::to_string(previous->second) + ")");
  }
  // The kind's own loader builds the module; a fault is attached afterwards, keyed by the same
  // address.
  line.addModule(kind.load(reader, table, address));
  if (const toml::node* fault = table.get("fault")) {
    line.setFault(address, loadFault(reader, *fault));
  }
}

}  // namespace

void loadRemote(const Reader& reader, const toml::node& node, const toml::key& key, Plant& plant) {
  // Errors about the node's type point at the key's line.
  if (!node.is_table()) reader.fail(Reader::lineOf(key), "\"remote\" must be a table ([remote])");
  const toml::table& remote = *node.as_table();
  reader.checkKeys(remote, "[remote]", {"baud", "checksum", "pace", "module", "wire"});
  plant.remoteLine = Reader::lineOf(key);
  if (const toml::node* baud = remote.get("baud")) {
    // Baud must be 50 to 4,000,000.
    plant.remote.setBaud(static_cast<int>(reader.integer(*baud, "baud", 50, 4'000'000)));
  }
  if (const toml::node* checksum = remote.get("checksum")) {
    plant.remote.setChecksum(reader.boolean(*checksum, "checksum"));
    // remoteChecksumLine is set only when "checksum" is given.
    plant.remoteChecksumLine = Reader::lineOf(*checksum);
  }
  if (const toml::node* pace = remote.get("pace")) plant.remotePace = reader.boolean(*pace, "pace");
  if (const toml::node* modules = remote.get("module")) {
    const toml::array* entries = modules->as_array();
    if (entries == nullptr || !entries->is_array_of_tables()) {
      reader.fail(*modules, "\"module\" must be an array of tables ([[remote.module]])");
    }
    // One map covers the whole [remote] table, so an address may appear only once across all
    // modules.
    std::map<uint8_t, uint32_t> seen;
    for (const toml::node& entry : *entries) loadModule(reader, entry, plant.remote, seen);
  }
  // After the modules: a wire may name any of them.
  if (const toml::node* wires = remote.get("wire")) loadWires(reader, *wires, plant.remote);
}

}  // namespace varn::sim::plant_file
