#include "group_loop.h"

#include <algorithm>
#include <iterator>

#include "family_services.h"
#include "tag_grammar.h"
#include "udrv_status.h"

namespace varn::driver {
namespace {

// Tags of the run that starts at first: the tag itself and the empty-address
// tags after it, at most longest of them and none at or past end.
std::size_t runLength(const HostChar* const* addresses, std::size_t first, std::size_t end,
                      int longest) {
  const std::size_t limit = longest > 1 ? static_cast<std::size_t>(longest) : 1;
  std::size_t length = 1;
  while (length < limit && first + length < end && isEmptyAddress(addresses[first + length])) {
    ++length;
  }
  return length;
}

HostChar sameHostChar(HostChar c) {
  return c;
}

struct DeliveryReport {
  bool missing = false;   // records past the stores
  bool unserved = false;  // records of tags the group did not serve
  bool cut = false;       // texts that were cut
};

void deliver(const Stores& stores, Store store, std::size_t position, Value& record,
             DeliveryReport& report) {
  switch (store) {
    case Store::Integers:
    case Store::Qlink:
      record.type = UDRV_TYPE_INTEGER;
      record.value.integer =
          store == Store::Integers ? stores.integers[position] : stores.qlink[position];
      break;
    case Store::Reals:
    case Store::Th:
      record.type = UDRV_TYPE_REAL;
      record.value.real = store == Store::Reals ? stores.reals[position] : stores.th[position];
      break;
    case Store::Texts: {
      if (position >= stores.texts.size()) {
        report.missing = true;
        break;
      }
      const TextEntry& entry = stores.texts[position];
      record.type = UDRV_TYPE_TEXT;
      const bool cut = copyBounded(HostView(entry.text.data()), record.value.text,
                                   std::size(record.value.text), sameHostChar);
      report.cut = report.cut || entry.cut || cut;
      break;
    }
    case Store::None:
      break;
  }
}

// The context of one start call, over the driver's state and the call's own
// fields and buffers.
TagContext contextOf(DriverState& driver, const Fields& fields, int suffix,
                     std::string_view keyword, SerialBuffers& buffers) {
  return TagContext{fields,       suffix,         keyword,       driver.line,   driver.ports,
                    driver.slots, driver.modules, driver.stores, driver.errors, buffers};
}

}  // namespace

Branch branchOf(std::string_view keyword, Use use, int field2, bool noSlots) {
  const int slot = routeSlot(keyword, use, field2);
  return slot >= 0 && !noSlots ? Branch::OnBoard : Branch::Remote;
}

Outcome startReadGroup(DriverState& driver, HostView station, HostView header,
                       const HostChar* const* addresses, int32_t count) {
  // A new group: nothing is served until its families store values, so a tag
  // this group does not serve never shows what an earlier group left.
  driver.stores.served.fill(false);
  HeaderCopy& copy = driver.readHeaderCopy();
  if (!copy.take(header)) return Outcome::failure(UDRV_STATUS_HEADER_TOO_LONG);
  const std::string_view keyword = copy.keyword();
  if (isStoreReadBack(keyword) || count <= 0) return Outcome::success();
  if (addresses == nullptr) return Outcome::failure(UDRV_STATUS_BAD_ARGUMENT);

  // The keyword is the same for every tag; only the branch changes per tag.
  const ReadService onBoard = findReadService(keyword, Branch::OnBoard);
  const ReadService remote = findReadService(keyword, Branch::Remote);

  // Fields absent from a tag's address keep the values of the tag before it.
  Fields fields;
  SerialBuffers buffers;
  TagContext call = contextOf(driver, fields, suffixDigit(header, Use::Read), keyword, buffers);
  // Positions past the stores are not served; the finishing call reports them.
  const std::size_t end = std::min(static_cast<std::size_t>(count), kStoreSize);
  for (std::size_t position = 0; position < end;) {
    const HostChar* address = addresses[position];
    if (isEmptyAddress(address)) {  // no run covers it
      ++position;
      continue;
    }
    const HostView addressText = hostView(address);
    if (!parseAddress(addressText, fields, Use::Read, kBuild.line)) {
      return Outcome::failure(UDRV_STATUS_ADDRESS_TOO_LONG);
    }
    const bool onBoardBranch =
        branchOf(keyword, Use::Read, fields.slot, driver.slots.noSlots) == Branch::OnBoard;
    const ReadService& service = onBoardBranch ? onBoard : remote;
    std::size_t length = 1;
    if (service.longestRun != nullptr) {
      length = runLength(addresses, position, end, service.longestRun(fields));
    }
    if (service.serve != nullptr) {
      const Outcome outcome = service.serve(
          call, ReadTag{position, length, end, onBoardBranch, header, addressText, station});
      if (outcome.failed) return outcome;
    }
    position += length;
  }
  return Outcome::success();
}

Outcome finishReadGroup(DriverState& driver, Value* values, int32_t count) {
  const std::string_view keyword = driver.readHeaderCopy().keyword();
  const Store store = deliveryFor(keyword, kBuild.line);
  // The read-back headers deliver the stores as earlier groups left them;
  // every other header only the positions its group served.
  const bool readBack = isStoreReadBack(keyword);
  if (store == Store::None) {
    if constexpr (kBuild.failsWithoutDeliveryRule) {
      return Outcome::failure(UDRV_STATUS_NO_DELIVERY_RULE);
    } else {
      return Outcome::success();
    }
  }
  if (count <= 0) return Outcome::success();
  if (values == nullptr) return Outcome::failure(UDRV_STATUS_BAD_ARGUMENT);

  const std::size_t wanted = static_cast<std::size_t>(count);
  const std::size_t end = std::min(wanted, kStoreSize);
  DeliveryReport report{wanted > end, false, false};
  for (std::size_t position = 0; position < end; ++position) {
    if (!readBack && !driver.stores.served[position]) {
      report.unserved = true;
      continue;
    }
    deliver(driver.stores, store, position, values[position], report);
  }
  if (report.missing) return Outcome::failure(UDRV_STATUS_VALUES_MISSING);
  if (report.unserved) return Outcome::failure(UDRV_STATUS_VALUES_UNSERVED);
  if (report.cut) return Outcome::failure(UDRV_STATUS_TEXT_CUT);
  return Outcome::success();
}

Outcome startWriteItem(DriverState& driver, HostView header, HostView address, const Value* value) {
  HeaderCopy& copy = driver.writeHeaderCopy();
  if (!copy.take(header)) return Outcome::failure(UDRV_STATUS_HEADER_TOO_LONG);
  const std::string_view keyword = copy.keyword();
  if (isStoreReadBack(keyword)) return Outcome::success();

  Fields fields;
  if (!parseAddress(address, fields, Use::Write, kBuild.line)) {
    return Outcome::failure(UDRV_STATUS_ADDRESS_TOO_LONG);
  }
  const WriteFn write =
      findWriteService(keyword, branchOf(keyword, Use::Write, fields.slot, driver.slots.noSlots));
  if (write == nullptr) return Outcome::success();
  if (value == nullptr) return Outcome::failure(UDRV_STATUS_BAD_ARGUMENT);
  SerialBuffers buffers;
  TagContext call = contextOf(driver, fields, suffixDigit(header, Use::Write), keyword, buffers);
  return write(call, WriteTag{header, address, *value});
}

}  // namespace varn::driver
