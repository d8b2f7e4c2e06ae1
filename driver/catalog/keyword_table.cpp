/*
 * Maps a header keyword to its family, routing slot and delivery store by walking one ordered
 * table, kKeywords, whose rows hold per-line match rules for starting reads, for writes and for
 * the finishing delivery call. Every lookup scans the rows top to bottom and takes the first row
 * that passes, so row order decides between keywords that overlap under a contains-match. Most
 * lookups also consult the family table through familyRow and inLine, skipping rows whose family
 * the line or branch does not serve. routeSlot and isStoreReadBack compare exactly and ignore the
 * match columns.
 */
#include "keyword_table.h"

#include <cstddef>

namespace varn::driver {
namespace {

// Short aliases keep the table's columns aligned; Has is the contains-match.
constexpr Match Is = Match::Is;
constexpr Match Has = Match::Contains;

// The read and delivery columns are indexed by the line through columnOf, while a single write
// rule serves both builds.
struct KeywordRow {
  std::string_view keyword;
  Family family;
  std::array<Match, 2> read;      // {CE, x86}, start calls
  Match write;                    // both builds
  std::array<Match, 2> delivery;  // {CE, x86}, finishing call
  Route route;
};

// Complete list of the keywords the driver acts on, in the order they are
// tried. A contains-match finds the keyword anywhere in the cut header.
// clang-format off
constexpr KeywordRow kKeywords[] = {
    // keyword, family, read match {CE, x86}, write match, delivery match {CE, x86}, route
    {"DI",          Family::Di,          {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"DO",          Family::Do,          {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"AI",          Family::Ai,          {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"AO",          Family::Ao,          {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"Counter",     Family::Counter,     {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"DICounter",   Family::DiCounter,   {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"TH",          Family::Th,          {Has, Is},  Is,  {Is, Has}, Route::Field2},
    {"SendCmd",     Family::SendCmd,     {Has, Has}, Has, {Is, Has}, Route::Field2},
    {"BRG",         Family::Brg,         {Has, Is},  Is,  {Is, Is},  Route::Remote},
    {"SMINT",       Family::SmInt,       {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"SMFLOAT",     Family::SmFloat,     {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"HTCmdStr",    Family::HtCmdStr,    {Has, Is},  Is,  {Is, Has}, Route::Field2},
    {"HTCmdData",   Family::HtCmdData,   {Has, Is},  Is,  {Is, Is},  Route::Field2},
    {"PWM",         Family::Pwm,         {Is, Has},  Is,  {Is, Is},  Route::Field2},
    {"QLINK",       Family::Qlink,       {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"Encoder",     Family::Encoder,     {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"KPBACKLIGHT", Family::KpBacklight, {Is, Is},   Is,  {Is, Is},  Route::Remote},
    {"KPLED",       Family::KpLed,       {Is, Is},   Is,  {Is, Is},  Route::Remote},
    {"KPBUZZER",    Family::KpBuzzer,    {Is, Is},   Is,  {Is, Is},  Route::Remote},
    {"ZB",          Family::ZbRoute,     {Is, Is},   Is,  {Is, Is},  Route::Slot1OnRead},
    {"ZB-DO",       Family::ZbDashDo,    {Is, Is},   Is,  {Is, Is},  Route::Slot1OnWrite},
    {"ZBDI",        Family::ZbDi,        {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"ZB201DI",     Family::ZbDi,        {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"ZB202DI",     Family::ZbDi,        {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"ZB301DI",     Family::ZbDi,        {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"ZB302DI",     Family::ZbDi,        {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"ZB302KDI",    Family::ZbDi,        {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"ZB401DI",     Family::ZbDi,        {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"ZB402DI",     Family::ZbDi,        {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"ZBDO",        Family::ZbDo,        {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"ZB201DO",     Family::ZbDo,        {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"ZB202DO",     Family::ZbDo,        {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"ZB301DO",     Family::ZbDo,        {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"ZB302DO",     Family::ZbDo,        {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"ZB302KDO",    Family::ZbDo,        {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"ZB203DO",     Family::ZbDo,        {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"ZB401DO",     Family::ZbDo,        {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"ZB402DO",     Family::ZbDo,        {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"ZB301AI",     Family::ZbAi,        {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"ZB302AI",     Family::ZbAi,        {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"ZB302KAI",    Family::ZbAi,        {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"ZB301AO",     Family::ZbAo,        {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"ZB302AO",     Family::ZbAo,        {Is, Is},   Is,  {Is, Is},  Route::Field2},
    {"ZB302KAO",    Family::ZbAo,        {Is, Is},   Is,  {Is, Is},  Route::Field2},
};
// clang-format on

}  // namespace

// Is needs the whole keyword to equal the entry; Contains succeeds when the entry appears anywhere
// inside the keyword, so "XTHY" matches the TH row, but "T" does not, because only the keyword is
// searched.
bool keywordMatches(std::string_view keyword, std::string_view entry, Match match) {
  return match == Match::Is ? keyword == entry : keyword.find(entry) != std::string_view::npos;
}

// Gives -1 for a Remote row, 1 for ZB on a read or ZB-DO on a write, and otherwise field2
// unchanged. For example, "ZB" used for a write finds its row, but no rule fires, so the loop runs
// on and field2 comes back.
int routeSlot(std::string_view keyword, Use use, int field2) {
  for (const KeywordRow& row : kKeywords) {
    // Field2 rows never change the slot, so only rows with a special route and the exact keyword
    // go further.
    if (row.route == Route::Field2 || keyword != row.keyword) continue;
    if (row.route == Route::Remote) return -1;
    if (row.route == Route::Slot1OnRead && use == Use::Read) return 1;
    if (row.route == Route::Slot1OnWrite && use == Use::Write) return 1;
  }
  return field2;
}

// Takes the first row whose family serves reads on this branch and belongs to the line, and whose
// read rule for that line matches. On the CE line, "HTCmdStrTH" reaches the TH row first, provided
// TH's family passes the filters, because that row comes earlier in the table.
std::optional<Family> readFamily(std::string_view keyword, Branch branch, Line line) {
  for (const KeywordRow& row : kKeywords) {
    const FamilyRow& family = familyRow(row.family);
    if (!family.served.read(branch) || !inLine(family, line)) continue;
    if (keywordMatches(keyword, row.keyword, columnOf(row.read, line))) return row.family;
  }
  return std::nullopt;
}

// This is the same scan for writes with one rule for both lines. SendCmd is the only
// contains-match, so any write keyword containing "SendCmd" takes that row when its family passes.
std::optional<Family> writeFamily(std::string_view keyword, Branch branch, Line line) {
  for (const KeywordRow& row : kKeywords) {
    const FamilyRow& family = familyRow(row.family);
    if (!family.served.write(branch) || !inLine(family, line)) continue;
    if (keywordMatches(keyword, row.keyword, row.write)) return row.family;
  }
  return std::nullopt;
}

// Rows whose family has no store on this line are skipped, and the first matching delivery rule
// gives the store; Store::None means nothing is delivered.
Store deliveryFor(std::string_view keyword, Line line) {
  for (const KeywordRow& row : kKeywords) {
    const Store store = columnOf(familyRow(row.family).delivered, line);
    if (store == Store::None) continue;
    if (keywordMatches(keyword, row.keyword, columnOf(row.delivery, line))) return store;
  }
  return Store::None;
}

// Exact names only, with no line or table check.
bool isStoreReadBack(std::string_view keyword) {
  return keyword == "SMINT" || keyword == "SMFLOAT";
}

// Like the read and write lookups combined but without the branch filter: the first in-line row
// whose read rule for the line, or whose write rule, matches wins.
std::optional<Family> takingFamily(std::string_view keyword, Line line) {
  for (const KeywordRow& row : kKeywords) {
    if (!inLine(familyRow(row.family), line)) continue;
    if (keywordMatches(keyword, row.keyword, columnOf(row.read, line)) ||
        keywordMatches(keyword, row.keyword, row.write)) {
      return row.family;
    }
  }
  return std::nullopt;
}

// There is no family or line filter, and any of the three rules may match. So on x86 a keyword
// containing "TH" is known through the delivery column, even though the x86 read rule needs it
// exact.
bool isKnownKeyword(std::string_view keyword, Line line) {
  for (const KeywordRow& row : kKeywords) {
    if (keywordMatches(keyword, row.keyword, columnOf(row.read, line)) ||
        keywordMatches(keyword, row.keyword, row.write) ||
        keywordMatches(keyword, row.keyword, columnOf(row.delivery, line))) {
      return true;
    }
  }
  return false;
}

// Every keyword in table order, whatever the line; names sharing a family, such as the ZB DI
// names, appear once per row.
std::vector<std::string_view> allKeywords() {
  std::vector<std::string_view> keywords;
  for (const KeywordRow& row : kKeywords) keywords.push_back(row.keyword);
  return keywords;
}

// Table order is kept, filtered to rows whose family belongs to the line.
std::vector<std::string_view> keywordsOf(Line line) {
  std::vector<std::string_view> keywords;
  for (const KeywordRow& row : kKeywords) {
    if (inLine(familyRow(row.family), line)) keywords.push_back(row.keyword);
  }
  return keywords;
}

}  // namespace varn::driver
