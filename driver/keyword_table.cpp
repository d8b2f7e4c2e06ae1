/*
 * Maps each header keyword the driver knows to the functions that serve it and to what the
 * finishing call stores. kKeywords is an ordered list that ties each keyword to a family, its
 * match kinds and its route. kFamilies and kDelivery hold one row per Family, indexed by the enum
 * value, and a static_assert checks that order. The lookups walk kKeywords in order and return the
 * first row that matches. A row whose family has no service on the requested branch or build is
 * skipped, so a later row can still match the keyword. routeSlot looks only at rows with a
 * non-Field2 route, and compares keywords exactly.
 */
#include "keyword_table.h"

#include <cstddef>

namespace varn::driver {
namespace {

// Short aliases that keep each table row on one line; Has stands for Contains.
constexpr Match Is = Match::Is;
constexpr Match Has = Match::Contains;

// One keyword's entry. Each match kind decides whether the keyword must equal the header or only
// occur in it, per line for start and finishing calls. route is read only by routeSlot.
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

constexpr ReadService kNoRead{};
// The HART families serve both branches; the tag's branch picks port and module.
constexpr ReadService kHartText{readHartText};
// Besides reading, HtCmdData names a longest-run function, hartDataRun, which lets several tags be
// served by one read; HtCmdStr has none, so each of its tags is read on its own.
constexpr ReadService kHartData{readHartData, hartDataRun};
// Board tags: field 3 is the longest run of a digital or analog input read.
constexpr ReadService kBoardDi{readBoardDi, inputCountRun};
constexpr ReadService kBoardAi{readBoardAi, inputCountRun};
// A null write entry means the family takes no writes on that branch; findWriteService skips such
// rows.
constexpr WriteFn kNoWrite = nullptr;

// Per-family services, split by Branch. A null serve or write function makes findReadService or
// findWriteService skip the family on that branch, and ceOnly rows are also skipped in a build
// where kCeLine is false.
struct FamilyRow {
  Family family;
  bool ceOnly;  // boards and panel exist on the CE line only
  ReadService readOnBoard;
  ReadService readRemote;
  WriteFn writeOnBoard;
  WriteFn writeRemote;
};

// Which family serves what on which branch. "ZB" (read) and "ZB-DO" (write)
// are routed to the on-board branch, where nothing serves them: they succeed
// without I/O.
// clang-format off
constexpr FamilyRow kFamilies[] = {
    // family, CE only, read on-board, read remote, write on-board, write remote
    {Family::Di,          false, {readLocalDi, inputCountRun}, {readRemoteDi, inputCountRun}, kNoWrite,   kNoWrite},
    {Family::Do,          false, {readLocalDo},                {readRemoteDo},                writeLocalDo,  writeRemoteDo},
    {Family::Ai,          false, {readLocalAi, inputCountRun}, {readRemoteAi, inputCountRun}, kNoWrite,   kNoWrite},
    {Family::Ao,          false, {readLocalAo},                {readRemoteAo},                writeLocalAo,  writeRemoteAo},
    {Family::Counter,     false, {readLocalCounter},           {readRemoteCounter},           writeLocalCounter, writeRemoteCounter},
    {Family::DiCounter,   false, {readLocalDiCounter},         {readRemoteDiCounter},         writeLocalDiCounter, writeRemoteDiCounter},
    {Family::Th,          false, {readTemperatureHumidity},    kNoRead,                       kNoWrite,        kNoWrite},
    {Family::SendCmd,     false, {readRawCommand},             kNoRead,                       writeRawCommand, kNoWrite},
    {Family::Brg,         false, kNoRead,                      {readGateway},                 kNoWrite,        writeGateway},
    {Family::SmInt,       false, kNoRead,                      kNoRead,                       kNoWrite,        kNoWrite},
    {Family::SmFloat,     false, kNoRead,                      kNoRead,                       kNoWrite,        kNoWrite},
    {Family::HtCmdStr,    false, kHartText,                    kHartText,                     kNoWrite,        kNoWrite},
    {Family::HtCmdData,   false, kHartData,                    kHartData,                     kNoWrite,        kNoWrite},
    {Family::Pwm,         false, {readPwm, inputCountRun},     kNoRead,                       writePwm,        kNoWrite},
    {Family::Qlink,       false, {readQlink, qlinkRun},        kNoRead,                       writeQlink,      kNoWrite},
    // No module takes "Encoder": its writes are refused in both builds.
    {Family::Encoder,     false, kNoRead,                      kNoRead,                       writeEncoder,    kNoWrite},
    {Family::KpBacklight, true,  kNoRead,                      kNoRead,                       kNoWrite,        writeBacklight},
    {Family::KpLed,       true,  kNoRead,                      kNoRead,                       kNoWrite,        writeLed},
    {Family::KpBuzzer,    true,  kNoRead,                      {readBuzzer},                  kNoWrite,        writeBuzzer},
    {Family::ZbRoute,     true,  kNoRead,                      kNoRead,                       kNoWrite,        kNoWrite},
    {Family::ZbDashDo,    true,  kNoRead,                      kNoRead,                       kNoWrite,        kNoWrite},
    {Family::ZbDi,        true,  kBoardDi,                     kNoRead,                       kNoWrite,        kNoWrite},
    {Family::ZbDo,        true,  kNoRead,                      kNoRead,                       writeBoardDo,    kNoWrite},
    {Family::ZbAi,        true,  kBoardAi,                     kNoRead,                       kNoWrite,        kNoWrite},
    {Family::ZbAo,        true,  kNoRead,                      kNoRead,                       writeBoardAo,    kNoWrite},
};
// clang-format on

struct DeliveryRow {
  // Must equal the row's index, as inFamilyOrder checks; deliveryFor indexes kDelivery by the
  // family value.
  Family family;
  std::array<Store, 2> store;  // {CE, x86}; None: CE writes nothing, x86 fails with 33
};

// What the finishing call puts into the value records.
// clang-format off
constexpr DeliveryRow kDelivery[] = {
    // family, store {CE, x86}
    {Family::Di,          {Store::Integers, Store::Integers}},
    {Family::Do,          {Store::Integers, Store::Integers}},
    {Family::Ai,          {Store::Reals, Store::Reals}},
    {Family::Ao,          {Store::Reals, Store::Reals}},
    {Family::Counter,     {Store::Integers, Store::Integers}},
    {Family::DiCounter,   {Store::Integers, Store::Integers}},
    {Family::Th,          {Store::Th, Store::Th}},
    {Family::SendCmd,     {Store::Texts, Store::Texts}},
    {Family::Brg,         {Store::Integers, Store::Integers}},
    {Family::SmInt,       {Store::Integers, Store::None}},
    {Family::SmFloat,     {Store::Reals, Store::None}},
    {Family::HtCmdStr,    {Store::Texts, Store::Texts}},
    {Family::HtCmdData,   {Store::Reals, Store::Reals}},
    {Family::Pwm,         {Store::Integers, Store::Integers}},
    {Family::Qlink,       {Store::Qlink, Store::Qlink}},
    {Family::Encoder,     {Store::Integers, Store::None}},
    {Family::KpBacklight, {Store::None, Store::None}},
    {Family::KpLed,       {Store::None, Store::None}},
    {Family::KpBuzzer,    {Store::Integers, Store::None}},
    {Family::ZbRoute,     {Store::None, Store::None}},
    {Family::ZbDashDo,    {Store::None, Store::None}},
    {Family::ZbDi,        {Store::Integers, Store::None}},
    {Family::ZbDo,        {Store::None, Store::None}},
    {Family::ZbAi,        {Store::Reals, Store::None}},
    {Family::ZbAo,        {Store::None, Store::None}},
};
// clang-format on

template <typename Row, std::size_t N>
constexpr bool inFamilyOrder(const Row (&rows)[N]) {
  // Row i must carry family i; this is what lets familyRow and deliveryFor index the arrays
  // directly by the enum value.
  for (std::size_t i = 0; i < N; ++i) {
    if (rows[i].family != static_cast<Family>(i)) return false;
  }
  // The row count must also be ZbAo + 1, which relies on ZbAo being the last enumerator of Family.
  return N == static_cast<std::size_t>(Family::ZbAo) + 1;
}
static_assert(inFamilyOrder(kFamilies), "kFamilies is indexed by Family");
static_assert(inFamilyOrder(kDelivery), "kDelivery is indexed by Family");

// No bounds check at run time; the static_assert on kFamilies is the only guard on the index.
constexpr const FamilyRow& familyRow(Family family) {
  return kFamilies[static_cast<std::size_t>(family)];
}

// A family applies when the build is for the CE line, or when the family is not marked ceOnly.
constexpr bool inThisBuild(const FamilyRow& row) {
  return kCeLine || !row.ceOnly;
}

}  // namespace

// Is compares the whole keyword; Contains looks for the entry anywhere in it. For example, keyword
// "ZB302DI" against entry "DI" is false with Is but true with Contains.
bool keywordMatches(std::string_view keyword, std::string_view entry, Match match) {
  return match == Match::Is ? keyword == entry : keyword.find(entry) != std::string_view::npos;
}

// A keyword that matches no route row keeps field 2. "ZB" read gives 1, while "ZB" write falls
// through to field2. "BRG" and the three keypad keywords give -1 for both uses.
int routeSlot(std::string_view keyword, Use use, int field2) {
  for (const KeywordRow& row : kKeywords) {
    // Field2 rows never override the slot, and only an exact keyword match counts here, not the
    // table's match kinds.
    if (row.route == Route::Field2 || keyword != row.keyword) continue;
    if (row.route == Route::Remote) return -1;
    if (row.route == Route::Slot1OnRead && use == Use::Read) return 1;
    if (row.route == Route::Slot1OnWrite && use == Use::Write) return 1;
  }
  return field2;
}

// The first row in table order wins. For example, "BRG" on the on-board branch has kNoRead, so its
// row is skipped; no other row matches, and the call returns kNoRead. On the remote branch the
// same keyword gives readGateway.
ReadService findReadService(std::string_view keyword, Branch branch) {
  for (const KeywordRow& row : kKeywords) {
    const FamilyRow& family = familyRow(row.family);
    const ReadService service = branch == Branch::OnBoard ? family.readOnBoard : family.readRemote;
    // Skipping rows without a service before matching is what lets the search go past them to
    // later rows.
    if (service.serve == nullptr || !inThisBuild(family)) continue;
    // forLine chooses the start-call match kind from the {CE, x86} pair. On CE, "TH" uses
    // Contains, so any header that contains "TH" gets the temperature-humidity service.
    if (keywordMatches(keyword, row.keyword, forLine(row.read))) return service;
  }
  return kNoRead;
}

// Same walk as findReadService. The write match kind is shared by both builds, so forLine is not
// applied here.
WriteFn findWriteService(std::string_view keyword, Branch branch) {
  for (const KeywordRow& row : kKeywords) {
    const FamilyRow& family = familyRow(row.family);
    const WriteFn service = branch == Branch::OnBoard ? family.writeOnBoard : family.writeRemote;
    if (service == nullptr || !inThisBuild(family)) continue;
    if (keywordMatches(keyword, row.keyword, row.write)) return service;
  }
  return kNoWrite;
}

// Rows whose family stores nothing on this line are skipped before matching. For example, on x86
// "SMINT" maps to None, its row is passed over, no later row matches it, and the result is
// Store::None.
Store deliveryFor(std::string_view keyword) {
  for (const KeywordRow& row : kKeywords) {
    const Store store = forLine(kDelivery[static_cast<std::size_t>(row.family)].store);
    if (store == Store::None) continue;
    // The delivery match kind can differ from the start-call one. "TH" on x86 is Is when reading
    // but Contains when delivering.
    if (keywordMatches(keyword, row.keyword, forLine(row.delivery))) return store;
  }
  return Store::None;
}

// Exact comparison only; the table's match kinds do not apply to this check.
bool isStoreReadBack(std::string_view keyword) {
  return keyword == "SMINT" || keyword == "SMFLOAT";
}

// The views refer to the table's string literals, which last for the whole program, so the
// returned vector can be kept.
std::vector<std::string_view> allKeywords() {
  std::vector<std::string_view> keywords;
  for (const KeywordRow& row : kKeywords) keywords.push_back(row.keyword);
  return keywords;
}

}  // namespace varn::driver
