// The known name a mistyped one was most likely meant to be: a header
// keyword for a header ("DJ": "DI"), an option for an option ("--cycle":
// "--cycles").
#pragma once

#include <string_view>
#include <vector>

namespace varn::tools {

// The name of known that the fewest letters changed, added or dropped turn
// into given, when that is at most a third of given's letters (at least
// one). Letters that read alike are the same: a case difference, 0 and O, 1,
// I and l. Ties go to the first in known's order. Empty when none is that
// near, and when given is itself known.
std::string_view nearestName(std::string_view given, const std::vector<std::string_view>& known);

}  // namespace varn::tools
