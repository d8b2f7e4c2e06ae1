// Which headers a driver build serves, and how it reads a tag's address, as
// varn-host asks it: answered from the driver's own keyword table and
// address grammar (driver/catalog), which varn-host links. The driver's
// exports have no call that reports either (UDrvValidAddress reads nothing,
// and the CE build's UDrvValidHeader accepts every header), so varn-host
// reads the table itself to warn at load time about tags that would read
// nothing or an address that reads as something else.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "varn/host/driver.h"

namespace varn::host {

enum class Service { None, Served };

// How the build treats one header.
struct HeaderService {
  Service readOnBoard = Service::None;
  Service readRemote = Service::None;
  Service writeOnBoard = Service::None;
  Service writeRemote = Service::None;
  bool delivered = false;  // the finishing call fills the records
  // Its reals come from a single-precision store, widened to double.
  bool singleReals = false;
  bool readBack = false;  // no I/O: the finishing call delivers the stores as they are

  Service read() const;  // the better of the two branches
  Service write() const;
};

HeaderService headerService(Build build, std::string_view header);

// The header's keyword: the part before its first ':'.
std::string_view headerKeyword(std::string_view header);

// How the build would misread an address for this header: one text per
// field that is not the number it is read as ("field 1 \"zz\" is not a hex
// number; the driver reads it as 0"), and for fields past those it reads.
// Empty when it reads as written, and for headers whose address is a module
// command ("SendCmd") or is not read.
std::vector<std::string> addressProblems(Build build, std::string_view header,
                                         std::string_view address, bool forWrite);

// The keywords the build knows (the CE-only ones are left out of the x86
// build's), in the driver's order.
std::vector<std::string_view> buildKeywords(Build build);

// Some read, write or delivery rule of the driver's keyword table takes the
// header (a CE-only one too, which the x86 build accepts and serves not).
// The CE driver's UDrvValidHeader accepts every header, and one that no rule
// takes is read and written as nothing at all.
bool knownHeader(Build build, std::string_view header);

// The slot the driver routes a tag by: field 2, or the one the keyword
// forces ("BRG" and the panel: -1; "ZB" reads and "ZB-DO" writes: 1). The
// tag takes the on-board branch when it is 0 or more and the controller has
// slots.
int routeSlot(std::string_view header, bool forWrite, int field2);

// Fields 1 and 2 of a tag's address as the driver reads them. A read's
// absent fields keep the previous tag's values in the group; a write's are 0.
struct TagFields {
  std::string moduleText;     // field 1 as written
  int64_t moduleAddress = 0;  // field 1 as hexadecimal, before the driver keeps its low 16 bits
  int16_t slot = 0;           // field 2
};
TagFields readTagFields(std::string_view address, bool forWrite, TagFields previous);

// Where the tag goes that its address does not say: a slot (field 2 of 0 or
// more, or a forced one) on a line whose controller has no slots, which
// sends the tag to the remote branch; a module address outside 00 to FF
// where field 1 addresses a module on the remote line. Empty for a header
// the build serves on neither branch (said of the header as a whole).
std::vector<std::string> routeProblems(Build build, std::string_view header,
                                       const TagFields& fields, bool forWrite, bool hasSlots);

}  // namespace varn::host
