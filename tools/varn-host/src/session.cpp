#include "varn/host/session.h"

#include <host_driver.h>
#include <qor_errors.h>
#include <udrv_status.h>

#include <cfloat>
#include <cmath>

#include "varn/host/tag_catalog.h"
#include "varn/tools/diagnosis.h"

namespace varn::host {
namespace {

// A double that a float widens to exactly. A real of a single-precision store
// that is not one did not come from that store as the driver documents it,
// and is shown exactly as it came.
bool isWidenedSingle(double real) {
  if (std::isnan(real)) return false;
  if (std::isinf(real)) return true;
  return std::fabs(real) <= FLT_MAX && static_cast<double>(static_cast<float>(real)) == real;
}

void markSingleReals(std::vector<Value>& values) {
  for (Value& value : values) {
    value.single = value.type == UDRV_TYPE_REAL && isWidenedSingle(value.real);
  }
}

}  // namespace

Session::Session(Driver& driver, const HostFile& file) : driver_(driver), file_(file) {
  for (const auto& group : file_.groups) {
    singleReals_.push_back(headerService(driver_.build(), group.header).singleReals);
  }
}

OpenResult Session::open() {
  return driver_.open(file_.settings);
}

CycleReport Session::runCycle() {
  CycleReport report;
  report.cycle = ++cycles_;
  for (const auto& write : file_.writes) {
    const bool due = write.when == WriteWhen::EveryCycle || report.cycle == 1;
    if (!due) continue;
    report.writes.push_back(
        {&write, driver_.writeItem(write.station, write.header, write.address, write.value)});
  }
  for (size_t g = 0; g < file_.groups.size(); ++g) {
    const GroupConfig& group = file_.groups[g];
    std::vector<std::string> addresses;
    addresses.reserve(group.tags.size());
    for (const auto& tag : group.tags) addresses.push_back(tag.address);
    GroupResult result = driver_.readGroup(group.station, group.header, addresses);
    if (singleReals_[g]) markSingleReals(result.values);
    report.groups.push_back({&group, std::move(result)});
  }
  return report;
}

int32_t Session::close() {
  return driver_.close();
}

std::string statusText(int32_t status) {
  if (const char* text = UDrvStatusText(status)) return text;
  // Module libraries report an SDK code in 16 bits, its low bits.
  constexpr int32_t kSdkCodeBits = 0x10000;
  const int32_t low = status & 0xFFFF;
  if (status == low && low >= (QOR_ERR_TIMEOUT & 0xFFFF) &&
      low <= (QOR_ERR_CONTROL_CHARACTER & 0xFFFF)) {
    return std::string(qor_ErrorText(kSdkCodeBits | low)) + " (module library)";
  }
  return qor_ErrorText(status);
}

std::string statusCode(int32_t status) {
  return tools::codeText(status);
}

}  // namespace varn::host
