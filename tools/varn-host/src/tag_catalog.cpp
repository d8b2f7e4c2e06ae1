#include "varn/host/tag_catalog.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace varn::host {
namespace {

enum class Match { Is, Has };  // the keyword equals the entry / contains it
enum class AddressForm { Fields, HartRequest, Command, Unread };
// What the finishing call puts into the records: nothing, the values of an
// integer, text or QLINK store, or the reals of a single-precision store
// widened to double.
enum class Delivery { Nothing, Values, Reals };
// How a keyword overrides field 2 in the route decision (matched exactly).
enum class Route { Field2, Remote, Slot1OnRead, Slot1OnWrite };
// Where the families serving the keyword take field 1 as the address of a
// module on the remote line (00 to FF): on the remote branch, on both
// ("TH" exchanges on the remote-line port from the on-board branch), or
// nowhere (a bus selector, an operation, a panel selector, a command).
enum class ModuleField { None, Remote, Both };

constexpr Match Is = Match::Is;
constexpr Match Has = Match::Has;
constexpr Service None = Service::None;
constexpr Service Yes = Service::Served;
constexpr Delivery Nil = Delivery::Nothing;
constexpr Delivery Val = Delivery::Values;
constexpr Delivery Flt = Delivery::Reals;

struct CatalogRow {
  std::string_view keyword;
  bool ceOnly;
  std::array<Match, 2> read;  // {CE, x86}
  Match write;
  std::array<Match, 2> delivery;  // {CE, x86}
  Service readOnBoard;
  Service readRemote;
  Service writeOnBoard;
  Service writeRemote;
  std::array<Delivery, 2> delivered;  // {CE, x86}
  AddressForm address;
  Route route;
  ModuleField module;
};

constexpr AddressForm F = AddressForm::Fields;
constexpr Route R = Route::Field2;
constexpr ModuleField NoModule = ModuleField::None;
constexpr ModuleField RemoteModule = ModuleField::Remote;

// The driver's keyword rows, in its order, each with its family's services
// and delivery.
// clang-format off
constexpr CatalogRow kCatalog[] = {
    // keyword,    CE only, read {CE, x86}, write, delivery {CE, x86}, read on-board, remote, write on-board, remote, delivered {CE, x86}, address, route, field 1 a module
    {"DI",          false, {Is, Is},   Is,  {Is, Is},  Yes,   Yes,   None,  None,  {Val, Val},  F, R, RemoteModule},
    {"DO",          false, {Is, Is},   Is,  {Is, Is},  Yes,   Yes,   Yes,   Yes,   {Val, Val},  F, R, RemoteModule},
    {"AI",          false, {Is, Is},   Is,  {Is, Is},  Yes,   Yes,   None,  None,  {Flt, Flt},  F, R, RemoteModule},
    {"AO",          false, {Is, Is},   Is,  {Is, Is},  Yes,   Yes,   Yes,   Yes,   {Flt, Flt},  F, R, RemoteModule},
    {"Counter",     false, {Is, Is},   Is,  {Is, Is},  Yes,   Yes,   Yes,   Yes,   {Val, Val},  F, R, RemoteModule},
    {"DICounter",   false, {Is, Is},   Is,  {Is, Is},  Yes,   Yes,   Yes,   Yes,   {Val, Val},  F, R, RemoteModule},
    {"TH",          false, {Has, Is},  Is,  {Is, Has}, Yes,   None,  None,  None,  {Flt, Flt},  F, R, ModuleField::Both},
    {"SendCmd",     false, {Has, Has}, Has, {Is, Has}, Yes,   None,  Yes,   None,  {Val, Val},  AddressForm::Command, R, NoModule},
    {"BRG",         false, {Has, Is},  Is,  {Is, Is},  None,  Yes,   None,  Yes,   {Val, Val},  F, Route::Remote, RemoteModule},
    {"SMINT",       false, {Is, Is},   Is,  {Is, Is},  None,  None,  None,  None,  {Val, Nil},  AddressForm::Unread, R, NoModule},
    {"SMFLOAT",     false, {Is, Is},   Is,  {Is, Is},  None,  None,  None,  None,  {Flt, Nil},  AddressForm::Unread, R, NoModule},
    {"HTCmdStr",    false, {Has, Is},  Is,  {Is, Has}, Yes,   Yes,   None,  None,  {Val, Val},  AddressForm::HartRequest, R, RemoteModule},
    {"HTCmdData",   false, {Has, Is},  Is,  {Is, Is},  Yes,   Yes,   None,  None,  {Flt, Flt},  AddressForm::HartRequest, R, RemoteModule},
    {"PWM",         false, {Is, Has},  Is,  {Is, Is},  Yes,   None,  Yes,   None,  {Val, Val},  F, R, NoModule},
    {"QLINK",       false, {Is, Is},   Is,  {Is, Is},  Yes,   None,  Yes,   None,  {Val, Val},  F, R, NoModule},
    {"Encoder",     false, {Is, Is},   Is,  {Is, Is},  None,  None,  Yes,   None,  {Val, Nil},  F, R, NoModule},
    {"KPBACKLIGHT", true,  {Is, Is},   Is,  {Is, Is},  None,  None,  None,  Yes,   {Nil, Nil},  F, Route::Remote, NoModule},
    {"KPLED",       true,  {Is, Is},   Is,  {Is, Is},  None,  None,  None,  Yes,   {Nil, Nil},  F, Route::Remote, NoModule},
    {"KPBUZZER",    true,  {Is, Is},   Is,  {Is, Is},  None,  Yes,   None,  Yes,   {Val, Nil},  F, Route::Remote, NoModule},
    {"ZB",          true,  {Is, Is},   Is,  {Is, Is},  None,  None,  None,  None,  {Nil, Nil},  F, Route::Slot1OnRead, NoModule},
    {"ZB-DO",       true,  {Is, Is},   Is,  {Is, Is},  None,  None,  None,  None,  {Nil, Nil},  F, Route::Slot1OnWrite, NoModule},
    {"ZBDI",        true,  {Is, Is},   Is,  {Is, Is},  Yes,   None,  None,  None,  {Val, Nil},  F, R, NoModule},
    {"ZB201DI",     true,  {Is, Is},   Is,  {Is, Is},  Yes,   None,  None,  None,  {Val, Nil},  F, R, NoModule},
    {"ZB202DI",     true,  {Is, Is},   Is,  {Is, Is},  Yes,   None,  None,  None,  {Val, Nil},  F, R, NoModule},
    {"ZB301DI",     true,  {Is, Is},   Is,  {Is, Is},  Yes,   None,  None,  None,  {Val, Nil},  F, R, NoModule},
    {"ZB302DI",     true,  {Is, Is},   Is,  {Is, Is},  Yes,   None,  None,  None,  {Val, Nil},  F, R, NoModule},
    {"ZB302KDI",    true,  {Is, Is},   Is,  {Is, Is},  Yes,   None,  None,  None,  {Val, Nil},  F, R, NoModule},
    {"ZB401DI",     true,  {Is, Is},   Is,  {Is, Is},  Yes,   None,  None,  None,  {Val, Nil},  F, R, NoModule},
    {"ZB402DI",     true,  {Is, Is},   Is,  {Is, Is},  Yes,   None,  None,  None,  {Val, Nil},  F, R, NoModule},
    {"ZBDO",        true,  {Is, Is},   Is,  {Is, Is},  None,  None,  Yes,   None,  {Nil, Nil},  F, R, NoModule},
    {"ZB201DO",     true,  {Is, Is},   Is,  {Is, Is},  None,  None,  Yes,   None,  {Nil, Nil},  F, R, NoModule},
    {"ZB202DO",     true,  {Is, Is},   Is,  {Is, Is},  None,  None,  Yes,   None,  {Nil, Nil},  F, R, NoModule},
    {"ZB301DO",     true,  {Is, Is},   Is,  {Is, Is},  None,  None,  Yes,   None,  {Nil, Nil},  F, R, NoModule},
    {"ZB302DO",     true,  {Is, Is},   Is,  {Is, Is},  None,  None,  Yes,   None,  {Nil, Nil},  F, R, NoModule},
    {"ZB302KDO",    true,  {Is, Is},   Is,  {Is, Is},  None,  None,  Yes,   None,  {Nil, Nil},  F, R, NoModule},
    {"ZB203DO",     true,  {Is, Is},   Is,  {Is, Is},  None,  None,  Yes,   None,  {Nil, Nil},  F, R, NoModule},
    {"ZB401DO",     true,  {Is, Is},   Is,  {Is, Is},  None,  None,  Yes,   None,  {Nil, Nil},  F, R, NoModule},
    {"ZB402DO",     true,  {Is, Is},   Is,  {Is, Is},  None,  None,  Yes,   None,  {Nil, Nil},  F, R, NoModule},
    {"ZB301AI",     true,  {Is, Is},   Is,  {Is, Is},  Yes,   None,  None,  None,  {Flt, Nil},  F, R, NoModule},
    {"ZB302AI",     true,  {Is, Is},   Is,  {Is, Is},  Yes,   None,  None,  None,  {Flt, Nil},  F, R, NoModule},
    {"ZB302KAI",    true,  {Is, Is},   Is,  {Is, Is},  Yes,   None,  None,  None,  {Flt, Nil},  F, R, NoModule},
    {"ZB301AO",     true,  {Is, Is},   Is,  {Is, Is},  None,  None,  Yes,   None,  {Nil, Nil},  F, R, NoModule},
    {"ZB302AO",     true,  {Is, Is},   Is,  {Is, Is},  None,  None,  Yes,   None,  {Nil, Nil},  F, R, NoModule},
    {"ZB302KAO",    true,  {Is, Is},   Is,  {Is, Is},  None,  None,  Yes,   None,  {Nil, Nil},  F, R, NoModule},
};
// clang-format on

size_t column(Build build) {
  return build == Build::Ce ? 0 : 1;
}

bool matches(std::string_view keyword, std::string_view entry, Match match) {
  return match == Match::Is ? keyword == entry : keyword.find(entry) != std::string_view::npos;
}

bool inBuild(const CatalogRow& row, Build build) {
  return build == Build::Ce || !row.ceOnly;
}

// As the driver looks a service up: the first row that matches and has a
// service on the branch; a row without one there does not match.
template <class Pick>
Service findService(std::string_view keyword, Build build, Pick pick) {
  for (const CatalogRow& row : kCatalog) {
    const auto [service, match] = pick(row);
    if (service == None || !inBuild(row, build)) continue;
    if (matches(keyword, row.keyword, match)) return service;
  }
  return None;
}

const CatalogRow* deliveryRow(std::string_view keyword, Build build) {
  for (const CatalogRow& row : kCatalog) {
    if (row.delivered[column(build)] == Nil) continue;
    if (matches(keyword, row.keyword, row.delivery[column(build)])) return &row;
  }
  return nullptr;
}

// The first row of the build that takes the keyword in a read or a write.
const CatalogRow* takingRow(std::string_view keyword, Build build) {
  for (const CatalogRow& row : kCatalog) {
    if (!inBuild(row, build)) continue;
    if (matches(keyword, row.keyword, row.read[column(build)]) ||
        matches(keyword, row.keyword, row.write)) {
      return &row;
    }
  }
  return nullptr;
}

// The address form the families that serve the header read.
AddressForm addressForm(std::string_view keyword, Build build) {
  const CatalogRow* row = takingRow(keyword, build);
  return row != nullptr ? row->address : AddressForm::Unread;
}

Service better(Service a, Service b) {
  return std::max(a, b);
}

bool isDigitOf(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0' < base;
  if (base == 16) return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  return false;
}

// The number the driver reads from a field: an optional sign, then digits
// up to the first other character; no digits give 0.
struct NumberRead {
  bool whole;  // the field is exactly a number
  int64_t value;
};

NumberRead readNumber(std::string_view text, int base) {
  bool negative = false;
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  uint64_t value = 0;
  size_t used = 0;
  while (used < digits.size() && isDigitOf(digits[used], base)) {
    const char c = digits[used];
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    ++used;
  }
  const int64_t signedValue = static_cast<int64_t>(negative ? 0 - value : value);
  return {used > 0 && used == digits.size(), signedValue};
}

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

std::string numberProblem(std::string_view what, std::string_view text, int base) {
  const NumberRead read = readNumber(text, base);
  if (read.whole) return "";
  return std::string(what) + " " + quoted(text) + " is not a " + (base == 16 ? "hex" : "decimal") +
         " number; the driver reads it as " + std::to_string(read.value);
}

}  // namespace

Service HeaderService::read() const {
  return better(readOnBoard, readRemote);
}

Service HeaderService::write() const {
  return better(writeOnBoard, writeRemote);
}

std::string_view headerKeyword(std::string_view header) {
  return header.substr(0, header.find(':'));
}

HeaderService headerService(Build build, std::string_view header) {
  const std::string_view keyword = headerKeyword(header);
  const size_t c = column(build);
  HeaderService service;
  service.readOnBoard = findService(keyword, build, [c](const CatalogRow& row) {
    return std::pair{row.readOnBoard, row.read[c]};
  });
  service.readRemote = findService(keyword, build, [c](const CatalogRow& row) {
    return std::pair{row.readRemote, row.read[c]};
  });
  service.writeOnBoard = findService(keyword, build, [](const CatalogRow& row) {
    return std::pair{row.writeOnBoard, row.write};
  });
  service.writeRemote = findService(keyword, build, [](const CatalogRow& row) {
    return std::pair{row.writeRemote, row.write};
  });
  const CatalogRow* delivery = deliveryRow(keyword, build);
  service.delivered = delivery != nullptr;
  service.singleReals = delivery != nullptr && delivery->delivered[c] == Flt;
  service.readBack = keyword == "SMINT" || keyword == "SMFLOAT";
  return service;
}

std::vector<std::string> addressProblems(Build build, std::string_view header,
                                         std::string_view address, bool forWrite) {
  std::vector<std::string> problems;
  const AddressForm form = addressForm(headerKeyword(header), build);
  if (form == AddressForm::Command || form == AddressForm::Unread) return problems;
  // Fields are separated by ':'; empty fields are skipped, as the driver does.
  const int lastField = forWrite ? 5 : 7;
  int number = 0;
  size_t start = 0;
  while (start <= address.size()) {
    const size_t end = std::min(address.find(':', start), address.size());
    const std::string_view field = address.substr(start, end - start);
    start = end + 1;
    if (field.empty()) continue;
    if (++number > lastField) {
      problems.push_back("fields past the " + std::to_string(lastField) +
                         "th are not read (field " + std::to_string(number) + " " + quoted(field) +
                         ")");
      break;
    }
    const std::string what = "field " + std::to_string(number);
    if (number == 6) {
      if (form != AddressForm::HartRequest) continue;  // kept as text, read by no other family
      // The HART request: hex numbers joined by '_', empty tokens skipped.
      size_t tokenStart = 0;
      while (tokenStart <= field.size()) {
        const size_t tokenEnd = std::min(field.find('_', tokenStart), field.size());
        const std::string_view token = field.substr(tokenStart, tokenEnd - tokenStart);
        tokenStart = tokenEnd + 1;
        if (token.empty()) continue;
        const std::string problem = numberProblem("HART request token", token, 16);
        if (!problem.empty()) problems.push_back(problem);
      }
      continue;
    }
    // Field 1 is the module address in hex; the others are decimal.
    const std::string problem = numberProblem(what, field, number == 1 ? 16 : 10);
    if (!problem.empty()) problems.push_back(problem);
  }
  return problems;
}

bool knownHeader(Build build, std::string_view header) {
  const std::string_view keyword = headerKeyword(header);
  const size_t c = column(build);
  // The CE-only rows too: the x86 driver accepts their headers and serves none.
  return std::any_of(std::begin(kCatalog), std::end(kCatalog), [&](const CatalogRow& row) {
    return matches(keyword, row.keyword, row.read[c]) || matches(keyword, row.keyword, row.write) ||
           matches(keyword, row.keyword, row.delivery[c]);
  });
}

std::vector<std::string_view> buildKeywords(Build build) {
  std::vector<std::string_view> keywords;
  for (const CatalogRow& row : kCatalog) {
    if (inBuild(row, build)) keywords.push_back(row.keyword);
  }
  return keywords;
}

int routeSlot(std::string_view header, bool forWrite, int field2) {
  const std::string_view keyword = headerKeyword(header);
  for (const CatalogRow& row : kCatalog) {
    if (row.route == Route::Field2 || keyword != row.keyword) continue;
    if (row.route == Route::Remote) return -1;
    if (row.route == Route::Slot1OnRead && !forWrite) return 1;
    if (row.route == Route::Slot1OnWrite && forWrite) return 1;
  }
  return field2;
}

TagFields readTagFields(std::string_view address, bool forWrite, TagFields previous) {
  TagFields fields = forWrite ? TagFields{} : previous;
  int number = 0;
  size_t start = 0;
  while (start <= address.size() && number < 2) {
    const size_t end = std::min(address.find(':', start), address.size());
    const std::string_view field = address.substr(start, end - start);
    start = end + 1;
    if (field.empty()) continue;
    if (++number == 1) {
      fields.moduleText = std::string(field);
      fields.moduleAddress = readNumber(field, 16).value;
    } else {
      fields.slot = static_cast<int16_t>(readNumber(field, 10).value);
    }
  }
  return fields;
}

std::vector<std::string> routeProblems(Build build, std::string_view header,
                                       const TagFields& fields, bool forWrite, bool hasSlots) {
  std::vector<std::string> problems;
  const HeaderService service = headerService(build, header);
  const Service onBoard = forWrite ? service.writeOnBoard : service.readOnBoard;
  const Service remote = forWrite ? service.writeRemote : service.readRemote;
  if (onBoard == None && remote == None) return problems;  // said of the header as a whole
  const int slot = routeSlot(header, forWrite, fields.slot);
  const bool onBoardBranch = slot >= 0 && hasSlots;
  if (slot >= 0 && !hasSlots) {
    if (remote == None) {
      problems.push_back("header " + quoted(header) +
                         " is served only in a controller's slots (the on-board branch), and "
                         "this line has no controller with slots (no [controller] in its plant): " +
                         (forWrite ? "the write does nothing" : "the tag gets no value"));
      return problems;
    }
    std::string where = "the remote line";
    if (fields.moduleAddress >= 0 && fields.moduleAddress <= 0xFF) {
      char module[32];
      std::snprintf(module, sizeof module, "remote module %02X",
                    static_cast<unsigned>(fields.moduleAddress));
      where = module;
    }
    problems.push_back("field 2 = " + std::to_string(slot) +
                       " names a slot, but this line has no controller with slots (no "
                       "[controller] in its plant): the driver " +
                       (forWrite ? "writes to " : "reads from ") + where + " instead");
  }
  const CatalogRow* row = takingRow(headerKeyword(header), build);
  const bool moduleField =
      row != nullptr &&
      (row->module == ModuleField::Both || (row->module == ModuleField::Remote && !onBoardBranch));
  if (moduleField && (fields.moduleAddress < 0 || fields.moduleAddress > 0xFF)) {
    problems.push_back("field 1 " + quoted(fields.moduleText) +
                       " is not a module address: remote modules are 00 to FF");
  }
  return problems;
}

std::vector<std::string_view> catalogKeywords() {
  std::vector<std::string_view> keywords;
  for (const CatalogRow& row : kCatalog) keywords.push_back(row.keyword);
  return keywords;
}

}  // namespace varn::host
