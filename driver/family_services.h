// The entry points that serve each family in this build: the keyword table
// (keyword_table.h) says which family a header is and where it is served,
// this binding which function serves it.
#pragma once

#include <string_view>

#include "families.h"
#include "keyword_table.h"

namespace varn::driver {

struct ReadService {
  ReadFn serve = nullptr;             // null: not read on this branch
  LongestRunFn longestRun = nullptr;  // null: every tag is served on its own
};

// The service of the first keyword the build serves on the branch (see
// readFamily and writeFamily); none when no keyword matches.
ReadService findReadService(std::string_view keyword, Branch branch);
WriteFn findWriteService(std::string_view keyword, Branch branch);

}  // namespace varn::driver
