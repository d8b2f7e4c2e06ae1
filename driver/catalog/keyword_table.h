// The keyword table: every header keyword the driver acts on, how it is
// matched, how it routes, which family it belongs to; and per family, the
// branches it is served on, the store the finishing call delivers, and how
// its address is read. Both driver builds serve tags by it, and varn-host
// checks host files by it, for either line.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "driver_line.h"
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
inline constexpr std::size_t kFamilyCount = static_cast<std::size_t>(Family::ZbAo) + 1;

enum class Match { Is, Contains };

// How a keyword overrides field 2 in the route decision (matched exactly).
enum class Route { Field2, Remote, Slot1OnRead, Slot1OnWrite };

enum class Branch { OnBoard, Remote };

// What the finishing call delivers; None has no delivery rule.
enum class Store { None, Integers, Reals, Texts, Qlink, Th };

// How the families read a tag's address: numeric fields, numeric fields with
// field 6 a HART request (hex numbers joined by "_"), the whole address as a
// module command, or not at all.
enum class AddressForm { Fields, HartRequest, Command, Unread };

// Where the family takes field 1 as the address of a module on the remote
// line (00 to FF): on the remote branch, on both ("TH" exchanges on the
// remote-line port from the on-board branch), or nowhere (a bus selector, an
// operation, a panel selector).
enum class ModuleField { None, Remote, Both };

// The branches a family is served on, reads and writes.
struct Served {
  bool readOnBoard = false;
  bool readRemote = false;
  bool writeOnBoard = false;
  bool writeRemote = false;

  constexpr bool read(Branch branch) const {
    return branch == Branch::OnBoard ? readOnBoard : readRemote;
  }
  constexpr bool write(Branch branch) const {
    return branch == Branch::OnBoard ? writeOnBoard : writeRemote;
  }
};

struct FamilyRow {
  Family family;
  bool ceOnly;  // boards and panel exist on the CE line only
  Served served;
  std::array<Store, 2> delivered;  // {CE, x86}; None: CE writes nothing, x86 fails with 33
  AddressForm address;
  ModuleField moduleField;
};

// Which family is served on which branch and what its finishing call
// delivers. "ZB" (read) and "ZB-DO" (write) are routed to the on-board
// branch, where nothing serves them: they succeed without I/O. Indexed by
// Family.
constexpr std::array<FamilyRow, kFamilyCount> familyTable() {
  constexpr Served None{};
  constexpr Served ReadBoth{true, true, false, false};
  constexpr Served AllFour{true, true, true, true};
  constexpr Served ReadOnBoard{true, false, false, false};
  constexpr Served OnBoard{true, false, true, false};
  constexpr Served WriteOnBoard{false, false, true, false};
  constexpr Served Remote{false, true, false, true};
  constexpr Served WriteRemote{false, false, false, true};
  constexpr Store Nil = Store::None;
  constexpr Store Int = Store::Integers;
  constexpr Store Flt = Store::Reals;
  constexpr Store Txt = Store::Texts;
  constexpr AddressForm Num = AddressForm::Fields;
  constexpr AddressForm Hart = AddressForm::HartRequest;
  constexpr ModuleField NoModule = ModuleField::None;
  constexpr ModuleField RemoteModule = ModuleField::Remote;
  // clang-format off
  return {{
      // family,          CE only, served on,  delivered {CE, x86}, address, field 1 a remote module
      {Family::Di,          false, ReadBoth,     {Int, Int},               Num,  RemoteModule},
      {Family::Do,          false, AllFour,      {Int, Int},               Num,  RemoteModule},
      {Family::Ai,          false, ReadBoth,     {Flt, Flt},               Num,  RemoteModule},
      {Family::Ao,          false, AllFour,      {Flt, Flt},               Num,  RemoteModule},
      {Family::Counter,     false, AllFour,      {Int, Int},               Num,  RemoteModule},
      {Family::DiCounter,   false, AllFour,      {Int, Int},               Num,  RemoteModule},
      {Family::Th,          false, ReadOnBoard,  {Store::Th, Store::Th},   Num,  ModuleField::Both},
      {Family::SendCmd,     false, OnBoard,      {Txt, Txt},               AddressForm::Command, NoModule},
      {Family::Brg,         false, Remote,       {Int, Int},               Num,  RemoteModule},
      {Family::SmInt,       false, None,         {Int, Nil},               AddressForm::Unread, NoModule},
      {Family::SmFloat,     false, None,         {Flt, Nil},               AddressForm::Unread, NoModule},
      {Family::HtCmdStr,    false, ReadBoth,     {Txt, Txt},               Hart, RemoteModule},
      {Family::HtCmdData,   false, ReadBoth,     {Flt, Flt},               Hart, RemoteModule},
      {Family::Pwm,         false, OnBoard,      {Int, Int},               Num,  NoModule},
      {Family::Qlink,       false, OnBoard,      {Store::Qlink, Store::Qlink}, Num, NoModule},
      // No module takes "Encoder": its writes are refused in both builds.
      {Family::Encoder,     false, WriteOnBoard, {Int, Nil},               Num,  NoModule},
      {Family::KpBacklight, true,  WriteRemote,  {Nil, Nil},               Num,  NoModule},
      {Family::KpLed,       true,  WriteRemote,  {Nil, Nil},               Num,  NoModule},
      {Family::KpBuzzer,    true,  Remote,       {Int, Nil},               Num,  NoModule},
      {Family::ZbRoute,     true,  None,         {Nil, Nil},               Num,  NoModule},
      {Family::ZbDashDo,    true,  None,         {Nil, Nil},               Num,  NoModule},
      {Family::ZbDi,        true,  ReadOnBoard,  {Int, Nil},               Num,  NoModule},
      {Family::ZbDo,        true,  WriteOnBoard, {Nil, Nil},               Num,  NoModule},
      {Family::ZbAi,        true,  ReadOnBoard,  {Flt, Nil},               Num,  NoModule},
      {Family::ZbAo,        true,  WriteOnBoard, {Nil, Nil},               Num,  NoModule},
  }};
  // clang-format on
}
inline constexpr std::array<FamilyRow, kFamilyCount> kFamilies = familyTable();

constexpr bool inFamilyOrder() {
  for (std::size_t i = 0; i < kFamilies.size(); ++i) {
    if (kFamilies[i].family != static_cast<Family>(i)) return false;
  }
  return true;
}
static_assert(inFamilyOrder(), "kFamilies is indexed by Family");

constexpr const FamilyRow& familyRow(Family family) {
  return kFamilies[static_cast<std::size_t>(family)];
}

constexpr bool inLine(const FamilyRow& row, Line line) {
  return line == Line::Ce || !row.ceOnly;
}

// The stores whose reals are single precision, delivered widened to double.
constexpr bool holdsSingleReals(Store store) {
  return store == Store::Reals || store == Store::Th;
}

bool keywordMatches(std::string_view keyword, std::string_view entry, Match match);

// Route slot of the tag: field 2, or the slot a keyword forces.
int routeSlot(std::string_view keyword, Use use, int field2);

// The family of the first keyword row that matches and whose family the line
// serves on the branch; a row without a service there does not match, so the
// search goes on past it.
std::optional<Family> readFamily(std::string_view keyword, Branch branch, Line line);
std::optional<Family> writeFamily(std::string_view keyword, Branch branch, Line line);

// The store the finishing call delivers for a read header copy.
Store deliveryFor(std::string_view keyword, Line line);

// "SMINT" and "SMFLOAT": the start calls serve nothing for them.
bool isStoreReadBack(std::string_view keyword);

// The family of the first row of the line that takes the keyword in a read
// or a write.
std::optional<Family> takingFamily(std::string_view keyword, Line line);

// Some read, write or delivery rule takes the keyword (a CE-only one too,
// which the x86 build accepts and serves not).
bool isKnownKeyword(std::string_view keyword, Line line);

// Every keyword of the table, in the order they are tried.
std::vector<std::string_view> allKeywords();
// The keywords of the line (the CE-only ones are left out of the x86 line's).
std::vector<std::string_view> keywordsOf(Line line);

}  // namespace varn::driver
