// The "fault" table of a remote module or a point slot module.
#include <limits>

#include "loaders.h"
#include "varn/files/toml_messages.h"

namespace varn::sim::plant_file {
namespace {

// A late reply may be delayed up to 600,000 ms, and a drip gap may be up to 10,000 ms.
constexpr int64_t kMaxLateDelayMs = 600'000;
constexpr int64_t kMaxDripGapMs = 10'000;

Fault::Kind loadKind(const Reader& reader, const toml::table& table, const toml::node& node) {
  const toml::node* kindNode = table.get("kind");
  if (kindNode == nullptr) reader.fail(node, "fault without \"kind\"");
  // The type is checked separately, so a kind that is not a string gets a message naming its type.
  const toml::value<std::string>* kindText = kindNode->as_string();
  if (kindText == nullptr) {
    reader.fail(*kindNode,
                "fault \"kind\" must be a string, not " + std::string(files::typeName(*kindNode)));
  }
  const auto kind = faultKindFromName(kindText->get());
  if (!kind) {
    reader.fail(*kindNode, "unknown fault kind " + files::quoted(kindText->get()) + " (expected " +
                               files::joined(faultKindNames()) + ")");
  }
  return *kind;
}

// delay_ms: how late a "late" reply is (required), or the gap between the
// bytes of a "drip" reply (default Fault::kDefaultDripGapMs).
int loadDelay(const Reader& reader, const toml::table& table, const toml::node& node,
              Fault::Kind kind) {
  const toml::node* delay = table.get("delay_ms");
  if (kind == Fault::Kind::Late) {
    if (delay == nullptr) reader.fail(node, "a \"late\" fault needs \"delay_ms\"");
    // A late reply can be delayed by anything from 0 to kMaxLateDelayMs.
    return static_cast<int>(reader.integer(*delay, "delay_ms", 0, kMaxLateDelayMs));
  }
  if (kind == Fault::Kind::Drip) {
    // A drip without delay_ms uses Fault::kDefaultDripGapMs; a gap that is given must be at least
    // 1 ms.
    if (delay == nullptr) return Fault::kDefaultDripGapMs;
    return static_cast<int>(reader.integer(*delay, "delay_ms", 1, kMaxDripGapMs));
  }
  // Every other kind rejects delay_ms and gets 0.
  if (delay != nullptr) {
    reader.fail(*delay, "\"delay_ms\" applies to \"late\" and \"drip\" faults only");
  }
  return 0;
}

}  // namespace

Fault loadFault(const Reader& reader, const toml::node& node) {
  const toml::table& table = reader.tableOf(node, "\"fault\"");
  reader.checkKeys(table, "\"fault\"", {"kind", "delay_ms", "count"});
  Fault fault;
  fault.kind = loadKind(reader, table, node);
  // The kind is read first because it decides how delay_ms is read.
  fault.delayMs = loadDelay(reader, table, node, fault.kind);
  // count is optional and runs from -1 up to the largest int. When it is absent, the Fault keeps
  // its default.
  if (const toml::node* count = table.get("count")) {
    fault.count =
        static_cast<int>(reader.integer(*count, "count", -1, std::numeric_limits<int>::max()));
  }
  return fault;
}

}  // namespace varn::sim::plant_file
