#include "group_loop.h"

#include <algorithm>
#include <iterator>

#include "driver_state.h"
#include "keyword_table.h"
#include "tag_grammar.h"
#include "udrv_status.h"

namespace varn::driver {
namespace {

// Route decision: the tag takes the on-board branch when its route slot is not
// negative and the controller has slots.
Branch decideRoute(std::string_view keyword, Use use) {
  DriverState& st = state();
  const int slot = routeSlot(keyword, use, st.fields.slot);
  st.onBoard = slot >= 0 && !st.noSlots;
  return st.onBoard ? Branch::OnBoard : Branch::Remote;
}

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

void deliver(Store store, std::size_t position, Value& record, DeliveryReport& report) {
  const DriverState& st = state();
  switch (store) {
    case Store::Integers:
    case Store::Qlink:
      record.type = UDRV_TYPE_INTEGER;
      record.value.integer = store == Store::Integers ? st.integers[position] : st.qlink[position];
      break;
    case Store::Reals:
    case Store::Th:
      record.type = UDRV_TYPE_REAL;
      record.value.real = store == Store::Reals ? st.reals[position] : st.th[position];
      break;
    case Store::Texts: {
      if (position >= st.texts.size()) {
        report.missing = true;
        break;
      }
      const TextEntry& entry = st.texts[position];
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

}  // namespace

Outcome startReadGroup(HostView station, HostView header, const HostChar* const* addresses,
                       int32_t count) {
  DriverState& st = state();
  // A new group: nothing is served until its families store values, so a tag
  // this group does not serve never shows what an earlier group left.
  st.served.fill(false);
  HeaderCopy& copy = st.readHeaderCopy();
  const bool fits = copyKeyword(header, copy);
  st.suffixDigit = suffixDigit(header, Use::Read);
  if (!fits) return Outcome::failure(UDRV_STATUS_HEADER_TOO_LONG);
  const std::string_view keyword = copy.keyword();
  if (isStoreReadBack(keyword) || count <= 0) return Outcome::success();
  if (addresses == nullptr) return Outcome::failure(UDRV_STATUS_BAD_ARGUMENT);

  // The keyword is the same for every tag; only the branch changes per tag.
  const ReadService onBoard = findReadService(keyword, Branch::OnBoard);
  const ReadService remote = findReadService(keyword, Branch::Remote);

  st.fields = Fields{};
  // Positions past the stores are not served; the finishing call reports them.
  const std::size_t end = std::min(static_cast<std::size_t>(count), kStoreSize);
  for (std::size_t position = 0; position < end;) {
    const HostChar* address = addresses[position];
    if (isEmptyAddress(address)) {  // no run covers it
      ++position;
      continue;
    }
    const HostView addressText = hostView(address);
    if (!parseAddress(addressText, st.fields, Use::Read)) {
      return Outcome::failure(UDRV_STATUS_ADDRESS_TOO_LONG);
    }
    const ReadService& service =
        decideRoute(keyword, Use::Read) == Branch::OnBoard ? onBoard : remote;
    std::size_t length = 1;
    if (service.longestRun != nullptr) {
      length = runLength(addresses, position, end, service.longestRun(st.fields));
    }
    if (service.serve != nullptr) {
      const Outcome outcome =
          service.serve(ReadTag{position, length, end, header, addressText, station});
      if (outcome.failed) return outcome;
    }
    position += length;
  }
  return Outcome::success();
}

Outcome finishReadGroup(Value* values, int32_t count) {
  DriverState& st = state();
  const std::string_view keyword = st.readHeaderCopy().keyword();
  const Store store = deliveryFor(keyword);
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
    if (!readBack && !st.served[position]) {
      report.unserved = true;
      continue;
    }
    deliver(store, position, values[position], report);
  }
  if (report.missing) return Outcome::failure(UDRV_STATUS_VALUES_MISSING);
  if (report.unserved) return Outcome::failure(UDRV_STATUS_VALUES_UNSERVED);
  if (report.cut) return Outcome::failure(UDRV_STATUS_TEXT_CUT);
  return Outcome::success();
}

Outcome startWriteItem(HostView header, HostView address, const Value* value) {
  DriverState& st = state();
  HeaderCopy& copy = st.writeHeaderCopy();
  const bool fits = copyKeyword(header, copy);
  st.suffixDigit = suffixDigit(header, Use::Write);
  if (!fits) return Outcome::failure(UDRV_STATUS_HEADER_TOO_LONG);
  const std::string_view keyword = copy.keyword();
  if (isStoreReadBack(keyword)) return Outcome::success();

  st.fields = Fields{};
  if (!parseAddress(address, st.fields, Use::Write)) {
    return Outcome::failure(UDRV_STATUS_ADDRESS_TOO_LONG);
  }
  const WriteFn write = findWriteService(keyword, decideRoute(keyword, Use::Write));
  if (write == nullptr) return Outcome::success();
  if (value == nullptr) return Outcome::failure(UDRV_STATUS_BAD_ARGUMENT);
  return write(WriteTag{header, address, *value});
}

}  // namespace varn::driver
