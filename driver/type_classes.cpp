#include "type_classes.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "keyword_table.h"

namespace varn::driver {
namespace {

struct TypeRule {
  int32_t typeClass;
  Match match;  // against the whole header, suffix included
  std::string_view keyword;
};

constexpr int32_t kInteger = UDRV_TYPE_INTEGER;
constexpr int32_t kReal = UDRV_TYPE_REAL;
constexpr int32_t kText = UDRV_TYPE_TEXT;
constexpr Match Is = Match::Is;
constexpr Match Has = Match::Contains;

// The first rule that applies decides; a header no rule takes is an integer.
// clang-format off
constexpr TypeRule kTypeRulesCe[] = {
    {kReal, Has, "AO"}, {kReal, Is, "SMFLOAT"}, {kReal, Is, "HTCmdData"},
    {kReal, Has, "ZB301AO"}, {kReal, Has, "ZB302AO"}, {kReal, Has, "ZB302KAO"},
    {kInteger, Is, "DO"}, {kInteger, Is, "Counter"}, {kInteger, Is, "DICounter"},
    {kInteger, Is, "SMINT"}, {kInteger, Is, "QLINK"}, {kInteger, Is, "BRG"},
    {kInteger, Is, "ZBDO"}, {kInteger, Is, "ZB201DO"}, {kInteger, Is, "ZB202DO"},
    {kInteger, Is, "ZB301DO"}, {kInteger, Is, "ZB302DO"}, {kInteger, Is, "ZB302KDO"},
    {kInteger, Is, "ZB203DO"}, {kInteger, Is, "ZB401DO"}, {kInteger, Is, "ZB402DO"},
    {kText, Is, "SendCmd"}, {kText, Is, "PWM"}, {kText, Is, "HTCmdStr"},
};

constexpr TypeRule kTypeRulesX86[] = {
    {kReal, Has, "AO"}, {kReal, Has, "HTCmdData"},
    {kInteger, Is, "DO"}, {kInteger, Is, "Counter"}, {kInteger, Is, "DICounter"},
    {kInteger, Is, "QLINK"}, {kInteger, Is, "BRG"},
    {kText, Has, "SendCmd"}, {kText, Is, "PWM"}, {kText, Is, "HTCmdStr"},
};

// The keywords x86 header validation accepts.
constexpr std::string_view kValidKeywordsX86[] = {
    "AI", "DI", "AO", "DO", "DICounter", "QLINK", "SMINT", "SMFLOAT", "Counter", "SendCmd",
    "Encoder", "PWM", "HTCmdStr", "HTCmdData", "BRG", "TH", "KPBACKLIGHT", "KPLED", "KPBUZZER",
};
// clang-format on

constexpr std::string_view kReplacementHeader = "AI";

template <std::size_t N>
int32_t classify(const TypeRule (&rules)[N], HostView header) {
  for (const TypeRule& rule : rules) {
    const bool applies = rule.match == Match::Is ? hostEquals(header, rule.keyword)
                                                 : hostContains(header, rule.keyword);
    if (applies) return rule.typeClass;
  }
  return kInteger;
}

}  // namespace

int32_t typeClassOf(HostView header) {
  if constexpr (kCeLine) {
    return classify(kTypeRulesCe, header);
  } else {
    return classify(kTypeRulesX86, header);
  }
}

void validateHeader([[maybe_unused]] HeaderCopy& copy, HostChar* header) {
  if constexpr (kBuild.validatesHeaders) {
    if (header == nullptr) return;
    const bool fits = copy.take(hostView(header));
    const auto& valid = kValidKeywordsX86;
    if (fits && std::find(std::begin(valid), std::end(valid), copy.keyword()) != std::end(valid)) {
      return;
    }
    // The rewrite stays inside the text the host gave: a header shorter than
    // the replacement has no room known for it and is left as it is.
    if (hostView(header).size() < kReplacementHeader.size()) return;
    copyBounded(kReplacementHeader, header, kReplacementHeader.size() + 1, toHostChar);
  }
}

}  // namespace varn::driver
