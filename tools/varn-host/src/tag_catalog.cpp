/*
 * Answers, for one build, what the driver does with a tag's header and address by asking the
 * driver's keyword tables. headerService reduces a header to its keyword and records, for each
 * direction and each branch (on-board or remote), whether a family serves it, along with the store
 * that delivers its value. addressProblems and routeProblems turn an address into readable
 * complaints: numbers the driver reads only in part, fields past the last one read, slots on a
 * line without a controller, and module addresses outside 00 to FF. readTagFields pulls fields 1
 * and 2 out of an address for routeProblems.
 */
#include "varn/host/tag_catalog.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "keyword_table.h"
#include "tag_grammar.h"

namespace varn::host {
namespace {

using driver::Branch;
using driver::Family;
using driver::Line;

// Every build but Ce uses the X86 keyword tables.
Line lineOf(Build build) {
  return build == Build::Ce ? Line::Ce : Line::X86;
}

Service served(bool yes) {
  return yes ? Service::Served : Service::None;
}

Service readService(std::string_view keyword, Branch branch, Line line) {
  return served(driver::readFamily(keyword, branch, line).has_value());
}

Service writeService(std::string_view keyword, Branch branch, Line line) {
  return served(driver::writeFamily(keyword, branch, line).has_value());
}

// The row of the family that takes the keyword in a read or a write.
const driver::FamilyRow* takingRow(std::string_view keyword, Line line) {
  const std::optional<Family> family = driver::takingFamily(keyword, line);
  return family ? &driver::familyRow(*family) : nullptr;
}

// The larger of the two in Service's declared order; read() and write() use it to combine the
// on-board and remote branches.
Service better(Service a, Service b) {
  return std::max(a, b);
}

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// Empty when the driver reads the whole text as a number; otherwise the message names the value
// the driver takes from it instead.
std::string numberProblem(std::string_view what, std::string_view text, int base) {
  const driver::NumberRead read = driver::readNumber(text, base);
  if (read.whole) return "";
  return std::string(what) + " " + quoted(text) + " is not a " + (base == 16 ? "hex" : "decimal") +
         " number; the driver reads it as " + std::to_string(read.value);
}

driver::Use useOf(bool forWrite) {
  return forWrite ? driver::Use::Write : driver::Use::Read;
}

}  // namespace

Service HeaderService::read() const {
  return better(readOnBoard, readRemote);
}

Service HeaderService::write() const {
  return better(writeOnBoard, writeRemote);
}

std::string_view headerKeyword(std::string_view header) {
  return driver::headerKeyword(header);
}

HeaderService headerService(Build build, std::string_view header) {
  const std::string_view keyword = headerKeyword(header);
  const Line line = lineOf(build);
  HeaderService service;
  service.readOnBoard = readService(keyword, Branch::OnBoard, line);
  service.readRemote = readService(keyword, Branch::Remote, line);
  service.writeOnBoard = writeService(keyword, Branch::OnBoard, line);
  service.writeRemote = writeService(keyword, Branch::Remote, line);
  // Whether any value reaches the tag, and whether its reals are singles, both come from this
  // store; Session uses singleReals to mark reals.
  const driver::Store store = driver::deliveryFor(keyword, line);
  service.delivered = store != driver::Store::None;
  service.singleReals = driver::holdsSingleReals(store);
  service.readBack = driver::isStoreReadBack(keyword);
  return service;
}

// The list is also empty when no family takes the keyword, or when the taking family's address
// form is Command or Unread, which are not checked.
std::vector<std::string> addressProblems(Build build, std::string_view header,
                                         std::string_view address, bool forWrite) {
  std::vector<std::string> problems;
  const driver::FamilyRow* row = takingRow(headerKeyword(header), lineOf(build));
  const driver::AddressForm form = row != nullptr ? row->address : driver::AddressForm::Unread;
  if (form == driver::AddressForm::Command || form == driver::AddressForm::Unread) return problems;
  // Fields past lastField are reported once, at the first of them; returning false there ends the
  // walk.
  const int lastField = driver::lastFieldOf(useOf(forWrite));
  driver::forEachField(address, [&](int number, std::string_view field) {
    if (number > lastField) {
      problems.push_back("fields past the " + std::to_string(lastField) +
                         "th are not read (field " + std::to_string(number) + " " + quoted(field) +
                         ")");
      return false;
    }
    if (number == 6) {
      if (form != driver::AddressForm::HartRequest)
        return true;  // kept as text, read by no other family
      // The HART request: hex numbers joined by '_', empty tokens skipped.
      size_t tokenStart = 0;
      // The <= bound also visits the empty tail after a trailing '_': "01_0A_" gives the tokens 01
      // and 0A, then an empty one, which is skipped.
      while (tokenStart <= field.size()) {
        const size_t tokenEnd = std::min(field.find('_', tokenStart), field.size());
        const std::string_view token = field.substr(tokenStart, tokenEnd - tokenStart);
        tokenStart = tokenEnd + 1;
        if (token.empty()) continue;
        const std::string problem = numberProblem("HART request token", token, 16);
        if (!problem.empty()) problems.push_back(problem);
      }
      return true;
    }
    // Field 1 is the module address in hex; the others are decimal.
    const std::string problem =
        numberProblem("field " + std::to_string(number), field, number == 1 ? 16 : 10);
    if (!problem.empty()) problems.push_back(problem);
    return true;
  });
  return problems;
}

bool knownHeader(Build build, std::string_view header) {
  return driver::isKnownKeyword(headerKeyword(header), lineOf(build));
}

std::vector<std::string_view> buildKeywords(Build build) {
  return driver::keywordsOf(lineOf(build));
}

int routeSlot(std::string_view header, bool forWrite, int field2) {
  return driver::routeSlot(headerKeyword(header), useOf(forWrite), field2);
}

// A write starts from empty fields, while a read starts from previous, so a read address without
// field 2 keeps the earlier slot; returning number < 2 ends the walk after field 2.
TagFields readTagFields(std::string_view address, bool forWrite, TagFields previous) {
  TagFields fields = forWrite ? TagFields{} : previous;
  driver::forEachField(address, [&](int number, std::string_view field) {
    if (number == 1) {
      fields.moduleText = std::string(field);
      fields.moduleAddress = driver::readNumber(field, 16).value;
    } else {
      // Only the low 16 bits of field 2 are kept as the slot.
      fields.slot = driver::low16(driver::parseNumber(field, 10));
    }
    return number < 2;
  });
  return fields;
}

std::vector<std::string> routeProblems(Build build, std::string_view header,
                                       const TagFields& fields, bool forWrite, bool hasSlots) {
  std::vector<std::string> problems;
  const HeaderService service = headerService(build, header);
  const Service onBoard = forWrite ? service.writeOnBoard : service.readOnBoard;
  const Service remote = forWrite ? service.writeRemote : service.readRemote;
  if (onBoard == Service::None && remote == Service::None) {
    return problems;  // said of the header as a whole
  }
  const int slot = routeSlot(header, forWrite, fields.slot);
  // A slot route counts as on-board only where the line has a controller with slots; without one,
  // the driver falls back to the remote line if the header is served there.
  const bool onBoardBranch = slot >= 0 && hasSlots;
  if (slot >= 0 && !hasSlots) {
    if (remote == Service::None) {
      problems.push_back("header " + quoted(header) +
                         " is served only in a controller's slots (the on-board branch), and "
                         "this line has no controller with slots (no [controller] in its plant): " +
                         (forWrite ? "the write does nothing" : "the tag gets no value"));
      return problems;
    }
    std::string where = "the remote line";
    // The module is named only when field 1 is a one-byte address, e.g. 0x1A gives "remote module
    // 1A".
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
  const driver::FamilyRow* row = takingRow(headerKeyword(header), lineOf(build));
  // Field 1 must be a module address for families that read it on both branches, and for
  // remote-only ones unless the on-board branch is taken.
  const bool moduleField =
      row != nullptr && (row->moduleField == driver::ModuleField::Both ||
                         (row->moduleField == driver::ModuleField::Remote && !onBoardBranch));
  if (moduleField && (fields.moduleAddress < 0 || fields.moduleAddress > 0xFF)) {
    problems.push_back("field 1 " + quoted(fields.moduleText) +
                       " is not a module address: remote modules are 00 to FF");
  }
  return problems;
}

}  // namespace varn::host
