/*
 * Turns plant text into a Plant. The text is parsed into a TOML table, and each top-level key is
 * passed to the loader of the section with that name, which fills the one shared Plant. A key that
 * names no section fails at its line, and the message lists the known section names. loadPlantFile
 * reads a whole file and parses it with the path as the source name, while parsePlantText works
 * from text already in memory.
 */
#include "varn/sim/plant/plant.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "loaders.h"
#include "varn/files/toml_messages.h"

namespace varn::sim {

namespace {

using plant_file::Reader;

using SectionLoader = void (*)(const Reader& reader, const toml::node& node, const toml::key& key,
                               Plant& plant);
struct Section {
  std::string_view name;
  SectionLoader load;
};

// The top-level sections of a plant file, each with its own loader unit.
constexpr std::array<Section, 2> kSections{{
    {"remote", &plant_file::loadRemote},
    {"controller", &plant_file::loadController},
}};

// Linear search of kSections by exact name. It returns nullptr when no section matches.
const Section* findSection(std::string_view name) {
  for (const Section& section : kSections) {
    if (section.name == name) return &section;
  }
  return nullptr;
}

Plant load(const Reader& reader, std::string_view text) {
  const toml::table root = reader.parse(text);
  Plant plant;
  plant.source = reader.source();
  for (auto&& [key, node] : root) {
    const Section* section = findSection(key.str());
    if (section == nullptr) {
      std::vector<std::string_view> names;
      for (const Section& candidate : kSections) names.push_back(candidate.name);
      reader.fail(Reader::lineOf(key), "unknown section " + files::quoted(key.str()) +
                                           " (expected " + files::joined(names) + ")");
    }
    section->load(reader, node, key, plant);
  }
  return plant;
}

}  // namespace

Plant parsePlantText(std::string_view text, std::string_view sourceName) {
  return load(Reader(std::string(sourceName), files::kPlantWording), text);
}

Plant loadPlantFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw files::FileError(path, 0, std::string("cannot open: ") + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw files::FileError(path, 0, "cannot read");
  return parsePlantText(text.str(), path);
}

}  // namespace varn::sim
