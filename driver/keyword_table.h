// The keyword table: every header keyword the driver acts on, how it is
// matched, how it routes, which family serves it on which branch, and which
// store the finishing call delivers.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "families.h"
#include "tag_grammar.h"

namespace varn::driver {

enum class Family {
  Di,
  Do,
  Ai,
  Ao,
  Counter,
  DiCounter,
  Th,
  SendCmd,
  Brg,
  SmInt,
  SmFloat,
  HtCmdStr,
  HtCmdData,
  Pwm,
  Qlink,
  Encoder,
  KpBacklight,
  KpLed,
  KpBuzzer,
  ZbRoute,
  ZbDashDo,
  ZbDi,
  ZbDo,
  ZbAi,
  ZbAo
};

enum class Match { Is, Contains };

// How a keyword overrides field 2 in the route decision (matched exactly).
enum class Route { Field2, Remote, Slot1OnRead, Slot1OnWrite };

enum class Branch { OnBoard, Remote };

// What the finishing call delivers; None has no delivery rule.
enum class Store { None, Integers, Reals, Texts, Qlink, Th };

struct ReadService {
  ReadFn serve = nullptr;             // null: not read on this branch
  LongestRunFn longestRun = nullptr;  // null: every tag is served on its own
};

bool keywordMatches(std::string_view keyword, std::string_view entry, Match match);

// Route slot of the tag: field 2, or the slot a keyword forces.
int routeSlot(std::string_view keyword, Use use, int field2);

// The service of the first keyword matching on the branch; a keyword without
// a service there does not match, so the search goes on past it.
ReadService findReadService(std::string_view keyword, Branch branch);
WriteFn findWriteService(std::string_view keyword, Branch branch);

// The store the finishing call delivers for a read header copy.
Store deliveryFor(std::string_view keyword);

// "SMINT" and "SMFLOAT": the start calls serve nothing for them.
bool isStoreReadBack(std::string_view keyword);

// Every keyword of the table, in the order they are tried.
std::vector<std::string_view> allKeywords();

}  // namespace varn::driver
