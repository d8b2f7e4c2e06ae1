#include "varn/tools/nearest_name.h"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <string>

namespace varn::tools {
namespace {

// The letter as a reader takes it: case aside, and 0 as O, 1 and I as l.
char asRead(char c) {
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  switch (lower) {
    case '0':
      return 'o';
    case '1':
    case 'i':
      return 'l';
    default:
      return lower;
  }
}

// Letters changed, added or dropped to turn a into b (Levenshtein), letters
// that read alike counting as the same.
size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const size_t change = asRead(a[i - 1]) == asRead(b[j - 1]) ? 0 : 1;
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + change});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string_view nearestName(std::string_view given, const std::vector<std::string_view>& known) {
  if (given.empty() || std::find(known.begin(), known.end(), given) != known.end()) return {};
  const size_t allowed = std::max<size_t>(1, given.size() / 3);
  std::string_view nearest;
  size_t best = allowed + 1;
  for (const auto name : known) {
    const size_t distance = editDistance(given, name);
    if (distance < best) {
      best = distance;
      nearest = name;
    }
  }
  return nearest;
}

}  // namespace varn::tools
