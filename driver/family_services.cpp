/*
 * Binds each tag family to the functions that read and write it on the on-board and the remote
 * branch, in kServices, a table indexed by the Family value. findReadService and findWriteService
 * ask the keyword table which family a keyword is on the given branch and build line. They then
 * take that row's column for the branch. Because servicesOf indexes the table directly, rows must
 * stay in Family order, which the compile-time check below enforces.
 */
#include "family_services.h"

#include <array>
#include <cstddef>
#include <optional>

namespace varn::driver {
namespace {

// Both pointers are null, so the read group calls nothing for the tag and moves on by one
// position; its record stays unserved.
constexpr ReadService kNoRead{};
// The HART families serve both branches; the tag's branch picks port and module.
constexpr ReadService kHartText{readHartText};
// hartDataRun sets how many following empty-address tags one HART data read covers; kHartText has
// no run function, so each text tag is served alone.
constexpr ReadService kHartData{readHartData, hartDataRun};
// Board tags: field 3 is the longest run of a digital or analog input read.
constexpr ReadService kBoardDi{readBoardDi, inputCountRun};
constexpr ReadService kBoardAi{readBoardAi, inputCountRun};
// A null write makes startWriteItem return success without calling anything or checking the value.
constexpr WriteFn kNoWrite = nullptr;

// One row per family: the read columns carry an optional run function, the write columns a bare
// function pointer, each null where the branch does not serve the family.
struct FamilyServices {
  Family family;
  ReadService readOnBoard;
  ReadService readRemote;
  WriteFn writeOnBoard;
  WriteFn writeRemote;
};

// clang-format off
constexpr FamilyServices kServices[] = {
    // family, read on-board, read remote, write on-board, write remote
    {Family::Di,          {readLocalDi, inputCountRun}, {readRemoteDi, inputCountRun}, kNoWrite,   kNoWrite},
    {Family::Do,          {readLocalDo},                {readRemoteDo},                writeLocalDo,  writeRemoteDo},
    {Family::Ai,          {readLocalAi, inputCountRun}, {readRemoteAi, inputCountRun}, kNoWrite,   kNoWrite},
    {Family::Ao,          {readLocalAo},                {readRemoteAo},                writeLocalAo,  writeRemoteAo},
    {Family::Counter,     {readLocalCounter},           {readRemoteCounter},           writeLocalCounter, writeRemoteCounter},
    {Family::DiCounter,   {readLocalDiCounter},         {readRemoteDiCounter},         writeLocalDiCounter, writeRemoteDiCounter},
    {Family::Th,          {readTemperatureHumidity},    kNoRead,                       kNoWrite,        kNoWrite},
    {Family::SendCmd,     {readRawCommand},             kNoRead,                       writeRawCommand, kNoWrite},
    {Family::Brg,         kNoRead,                      {readGateway},                 kNoWrite,        writeGateway},
    {Family::SmInt,       kNoRead,                      kNoRead,                       kNoWrite,        kNoWrite},
    {Family::SmFloat,     kNoRead,                      kNoRead,                       kNoWrite,        kNoWrite},
    {Family::HtCmdStr,    kHartText,                    kHartText,                     kNoWrite,        kNoWrite},
    {Family::HtCmdData,   kHartData,                    kHartData,                     kNoWrite,        kNoWrite},
    {Family::Pwm,         {readPwm, inputCountRun},     kNoRead,                       writePwm,        kNoWrite},
    {Family::Qlink,       {readQlink, qlinkRun},        kNoRead,                       writeQlink,      kNoWrite},
    {Family::Encoder,     kNoRead,                      kNoRead,                       writeEncoder,    kNoWrite},
    {Family::KpBacklight, kNoRead,                      kNoRead,                       kNoWrite,        writeBacklight},
    {Family::KpLed,       kNoRead,                      kNoRead,                       kNoWrite,        writeLed},
    {Family::KpBuzzer,    kNoRead,                      {readBuzzer},                  kNoWrite,        writeBuzzer},
    {Family::ZbRoute,     kNoRead,                      kNoRead,                       kNoWrite,        kNoWrite},
    {Family::ZbDashDo,    kNoRead,                      kNoRead,                       kNoWrite,        kNoWrite},
    {Family::ZbDi,        kBoardDi,                     kNoRead,                       kNoWrite,        kNoWrite},
    {Family::ZbDo,        kNoRead,                      kNoRead,                       writeBoardDo,    kNoWrite},
    {Family::ZbAi,        kBoardAi,                     kNoRead,                       kNoWrite,        kNoWrite},
    {Family::ZbAo,        kNoRead,                      kNoRead,                       writeBoardAo,    kNoWrite},
};
// clang-format on

// Every family has its row, in Family order, with an entry point exactly
// where the keyword table says it is served: HostCatalog.AgreesWithTheDriversTables
// checks it for every keyword. (Not a static_assert: under the null-pointer
// sanitizer a function's address is no longer a constant expression.)
constexpr bool rowsInFamilyOrder() {
  // A missing or extra row would shift every later family onto a neighbour's functions.
  if (std::size(kServices) != kFamilyCount) return false;
  for (std::size_t i = 0; i < kFamilyCount; ++i) {
    // Row i must name Family i; for example, swapping the Th and SendCmd rows fails the build
    // here.
    if (kServices[i].family != static_cast<Family>(i)) return false;
  }
  return true;
}
static_assert(rowsInFamilyOrder(), "kServices has one row per family, in Family order");

// No bounds check: the family must come from readFamily or writeFamily, and the static_assert
// guarantees a row for each of the kFamilyCount values.
const FamilyServices& servicesOf(Family family) {
  return kServices[static_cast<std::size_t>(family)];
}

}  // namespace

ReadService findReadService(std::string_view keyword, Branch branch) {
  // No family for the keyword yields kNoRead, so startReadGroup serves no tag of the group on this
  // branch.
  const std::optional<Family> family = readFamily(keyword, branch, kBuild.line);
  if (!family) return kNoRead;
  const FamilyServices& services = servicesOf(*family);
  // The branch here is the one the family was looked up for, so a family served on only one branch
  // gets a null service on the other.
  return branch == Branch::OnBoard ? services.readOnBoard : services.readRemote;
}

WriteFn findWriteService(std::string_view keyword, Branch branch) {
  // No family yields a null write, which startWriteItem treats as nothing to do and reports as
  // success.
  const std::optional<Family> family = writeFamily(keyword, branch, kBuild.line);
  if (!family) return kNoWrite;
  const FamilyServices& services = servicesOf(*family);
  return branch == Branch::OnBoard ? services.writeOnBoard : services.writeRemote;
}

}  // namespace varn::driver
