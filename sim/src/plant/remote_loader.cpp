// [remote] and its [[remote.module]] entries.
#include <map>
#include <vector>

#include "loaders.h"
#include "varn/sim/plant/toml_messages.h"

namespace varn::sim::plant_file {
namespace {

using toml_messages::joined;
using toml_messages::quoted;
using toml_messages::typeName;

// The module's kind, from its "kind" key.
const ModuleKind& kindOf(const Reader& reader, const toml::table& table) {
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
  const toml::table& table = reader.tableOf(node, "[[remote.module]]");
  const ModuleKind& kind = kindOf(reader, table);
  std::vector<std::string_view> allowed{"address", "kind", "fault"};
  allowed.insert(allowed.end(), kind.keys.begin(), kind.keys.end());
  reader.checkKeys(table, "module of kind " + quoted(kind.name), allowed);

  const toml::node* addressNode = table.get("address");
  if (addressNode == nullptr) reader.fail(table, "module without \"address\"");
  const uint8_t address = reader.address(*addressNode);
  const auto [previous, fresh] = seen.emplace(address, Reader::lineOf(*addressNode));
  if (!fresh) {
    reader.fail(*addressNode, "duplicate module address " + protocol::formatByte(address) +
                                  " (first used at line " + std::to_string(previous->second) + ")");
  }
  line.addModule(kind.load(reader, table, address));
  if (const toml::node* fault = table.get("fault")) {
    line.setFault(address, loadFault(reader, *fault));
  }
}

}  // namespace

void loadRemote(const Reader& reader, const toml::node& node, const toml::key& key, Plant& plant) {
  if (!node.is_table()) reader.fail(Reader::lineOf(key), "\"remote\" must be a table ([remote])");
  const toml::table& remote = *node.as_table();
  reader.checkKeys(remote, "[remote]", {"baud", "checksum", "pace", "module", "wire"});
  plant.remoteLine = Reader::lineOf(key);
  if (const toml::node* baud = remote.get("baud")) {
    plant.remote.setBaud(static_cast<int>(reader.integer(*baud, "baud", 50, 4'000'000)));
  }
  if (const toml::node* checksum = remote.get("checksum")) {
    plant.remote.setChecksum(reader.boolean(*checksum, "checksum"));
    plant.remoteChecksumLine = Reader::lineOf(*checksum);
  }
  if (const toml::node* pace = remote.get("pace")) plant.remotePace = reader.boolean(*pace, "pace");
  if (const toml::node* modules = remote.get("module")) {
    const toml::array* entries = modules->as_array();
    if (entries == nullptr || !entries->is_array_of_tables()) {
      reader.fail(*modules, "\"module\" must be an array of tables ([[remote.module]])");
    }
    std::map<uint8_t, uint32_t> seen;
    for (const toml::node& entry : *entries) loadModule(reader, entry, plant.remote, seen);
  }
  // After the modules: a wire may name any of them.
  if (const toml::node* wires = remote.get("wire")) loadWires(reader, *wires, plant.remote);
}

}  // namespace varn::sim::plant_file
