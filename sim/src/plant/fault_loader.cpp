// The "fault" table of a remote module or a point slot module.
#include <limits>

#include "loaders.h"
#include "varn/sim/plant/toml_messages.h"

namespace varn::sim::plant_file {

Fault loadFault(const Reader& reader, const toml::node& node) {
  const toml::table& table = reader.tableOf(node, "\"fault\"");
  reader.checkKeys(table, "\"fault\"", {"kind", "delay_ms", "count"});
  const toml::node* kindNode = table.get("kind");
  if (kindNode == nullptr) reader.fail(node, "fault without \"kind\"");
  const toml::value<std::string>* kindText = kindNode->as_string();
  if (kindText == nullptr) {
    reader.fail(*kindNode, "fault \"kind\" must be a string, not " +
                               std::string(toml_messages::typeName(*kindNode)));
  }
  const auto kind = faultKindFromName(kindText->get());
  if (!kind) {
    reader.fail(
        *kindNode,
        "unknown fault kind " + toml_messages::quoted(kindText->get()) +
            " (expected none, no_answer, late, garbage, truncated, wrong_checksum or noise)");
  }
  Fault fault;
  fault.kind = *kind;
  if (const toml::node* delay = table.get("delay_ms")) {
    if (fault.kind != Fault::Kind::Late)
      reader.fail(*delay, "\"delay_ms\" applies to a \"late\" fault only");
    fault.delayMs = static_cast<int>(reader.integer(*delay, "delay_ms", 0, 600'000));
  } else if (fault.kind == Fault::Kind::Late) {
    reader.fail(node, "a \"late\" fault needs \"delay_ms\"");
  }
  if (const toml::node* count = table.get("count")) {
    fault.count =
        static_cast<int>(reader.integer(*count, "count", -1, std::numeric_limits<int>::max()));
  }
  return fault;
}

}  // namespace varn::sim::plant_file
