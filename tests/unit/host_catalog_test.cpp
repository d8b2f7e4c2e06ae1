// What varn-host says a driver build serves (tag_catalog.h), read from the
// driver's keyword table for either line, held against what the build this
// binary is compiled with serves: the entry points it finds per branch, the
// store its finishing call delivers, the slot it routes by. The host picks
// the line's columns and cuts the keyword itself; this fails when it reads
// the table otherwise than the driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "driver_state.h"
#include "family_services.h"
#include "hart_library.h"
#include "varn/host/tag_catalog.h"

// The driver's HART tags call these; the tables under test never do.
int32_t hart_Send(int32_t, int16_t, const HTSndFrame*, uint8_t, uint16_t, uint16_t) {
  return -1;
}
int32_t hart_Recv(int32_t, int16_t, HTRcvFrame*, uint8_t, uint16_t, uint16_t) {
  return -1;
}

namespace {

using varn::host::HeaderService;
using varn::host::Service;

constexpr varn::host::Build kBuild =
    VARN_DRIVER_LINE_X86 ? varn::host::Build::X86 : varn::host::Build::Ce;

// The host shows the reals of these stores as single-precision values.
static_assert(std::is_same_v<decltype(varn::driver::Stores::reals)::value_type, float>);
static_assert(std::is_same_v<decltype(varn::driver::Stores::th)::value_type, float>);

Service readService(varn::driver::ReadService service) {
  return service.serve == nullptr ? Service::None : Service::Served;
}

Service writeService(varn::driver::WriteFn service) {
  return service == nullptr ? Service::None : Service::Served;
}

// Every keyword, with a suffix, inside a longer header (the contains-matches),
// and headers no row takes.
std::vector<std::string> probeHeaders() {
  std::vector<std::string> headers{"",           "NOPE",  "ai",           "DI ",         "SendCmdX",
                                   "XSendCmd:2", "xTHx",  "HTCmdStrData", "XHTCmdDataX", "MyPWM",
                                   "BRG2",       "ZB302K"};
  for (const auto keyword : varn::driver::allKeywords()) {
    headers.emplace_back(keyword);
    headers.push_back(std::string(keyword) + ":4");
    headers.push_back("X" + std::string(keyword) + "X");
  }
  return headers;
}

// The keywords the host offers as the build's (for "did you mean"): every
// keyword that this build serves somewhere is among them.
TEST(HostCatalog, ListsTheBuildsServedKeywords) {
  using varn::driver::Branch;
  const auto offered = varn::host::buildKeywords(kBuild);
  for (const auto keyword : varn::driver::allKeywords()) {
    const bool served = varn::driver::findReadService(keyword, Branch::OnBoard).serve != nullptr ||
                        varn::driver::findReadService(keyword, Branch::Remote).serve != nullptr ||
                        varn::driver::findWriteService(keyword, Branch::OnBoard) != nullptr ||
                        varn::driver::findWriteService(keyword, Branch::Remote) != nullptr;
    if (!served) continue;
    EXPECT_NE(std::find(offered.begin(), offered.end(), keyword), offered.end()) << keyword;
  }
}

// The slot each keyword routes by, reads and writes, for a negative, a zero
// and a positive field 2.
TEST(HostCatalog, RoutesAsTheDriver) {
  for (const auto& header : probeHeaders()) {
    const std::string keyword(varn::host::headerKeyword(header));
    for (const int field2 : {-1, 0, 6}) {
      EXPECT_EQ(varn::host::routeSlot(header, false, field2),
                varn::driver::routeSlot(keyword, varn::driver::Use::Read, field2))
          << header << " read, field 2 = " << field2;
      EXPECT_EQ(varn::host::routeSlot(header, true, field2),
                varn::driver::routeSlot(keyword, varn::driver::Use::Write, field2))
          << header << " write, field 2 = " << field2;
    }
  }
}

TEST(HostCatalog, AgreesWithTheDriversTables) {
  using varn::driver::Branch;
  for (const auto& header : probeHeaders()) {
    const std::string keyword(varn::host::headerKeyword(header));
    const HeaderService host = varn::host::headerService(kBuild, header);
    EXPECT_EQ(host.readOnBoard,
              readService(varn::driver::findReadService(keyword, Branch::OnBoard)))
        << header;
    EXPECT_EQ(host.readRemote, readService(varn::driver::findReadService(keyword, Branch::Remote)))
        << header;
    EXPECT_EQ(host.writeOnBoard,
              writeService(varn::driver::findWriteService(keyword, Branch::OnBoard)))
        << header;
    EXPECT_EQ(host.writeRemote,
              writeService(varn::driver::findWriteService(keyword, Branch::Remote)))
        << header;
    const varn::driver::Store store = varn::driver::deliveryFor(keyword, varn::driver::kBuild.line);
    EXPECT_EQ(host.delivered, store != varn::driver::Store::None) << header;
    EXPECT_EQ(host.singleReals,
              store == varn::driver::Store::Reals || store == varn::driver::Store::Th)
        << header;
    EXPECT_EQ(host.readBack, varn::driver::isStoreReadBack(keyword)) << header;
  }
}

}  // namespace
