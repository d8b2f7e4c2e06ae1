#include "varn/host/session.h"

#include <qor_errors.h>
#include <udrv_status.h>

#include "varn/tools/diagnosis.h"

namespace varn::host {

Session::Session(Driver& driver, const HostFile& file) : driver_(driver), file_(file) {}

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
  for (const auto& group : file_.groups) {
    std::vector<std::string> addresses;
    addresses.reserve(group.tags.size());
    for (const auto& tag : group.tags) addresses.push_back(tag.address);
    report.groups.push_back({&group, driver_.readGroup(group.station, group.header, addresses)});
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
