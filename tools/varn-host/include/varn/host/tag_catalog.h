// Which headers a driver build serves, and how it reads a tag's address: the
// host's copy of the driver's keyword, family and delivery tables
// (driver/keyword_table.cpp) and of its address grammar
// (driver/tag_grammar.cpp). The driver's exports have no call that reports
// either (UDrvValidAddress reads nothing, and the CE build's UDrvValidHeader
// accepts every header), so varn-host keeps this copy to warn at load time
// about tags that would read nothing or an address that reads as something
// else. host_catalog_test holds the copy against the driver's own tables.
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

// Every keyword of the catalog, in the driver's order.
std::vector<std::string_view> catalogKeywords();

}  // namespace varn::host
