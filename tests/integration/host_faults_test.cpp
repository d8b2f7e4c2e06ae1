// Line faults the simulator injects today, against the tag families of both
// driver builds: a faulted reply gives a named status and no value, never a
// wrong value as good; a healthy reply with the checksum on is read without
// its checksum digits; and the next read after the fault is healthy again.
#include <gtest/gtest.h>
#include <hart_io.h>
#include <qor_errors.h>

#include <string>
#include <tuple>

#include "host_fault_helpers.h"

namespace varn::host::faults {
namespace {

// A late reply inside the time-out, and one long past it.
constexpr int kLongTimeoutMs = 2000;
constexpr int kLateWithinMs = 100;
constexpr int kLatePastMs = 10 * kRowTimeoutMs;

// clang-format off
const FaultRow kRows[] = {
    // Checksum off: the families hold replies to their shapes; "TH" reads
    // the number at index 2 as far as it goes, so only a line without one
    // there fails.
    {"ThGarbage",               Family::Th,       garbage(),       Checksum::Off, failsWith(QOR_ERR_BAD_REPLY)},
    {"ThTruncated",             Family::Th,       truncated(),     Checksum::Off, readsAs(thCutValue())},
    {"ThTrailingDigits",        Family::Th,       wrongChecksum(), Checksum::Off, readsAs(thTrailingDigitsValue())},
    {"ThLatePastTheTimeout",    Family::Th,       late(kLatePastMs), Checksum::Off, failsWith(QOR_ERR_TIMEOUT)},
    {"BrgGarbage",              Family::Brg,      garbage(),       Checksum::Off, failsWith(QOR_ERR_BAD_REPLY)},
    {"BrgTruncated",            Family::Brg,      truncated(),     Checksum::Off, failsWith(QOR_ERR_BAD_REPLY)},
    {"AoTruncated",             Family::Ao,       truncated(),     Checksum::Off, failsWith(QOR_ERR_BAD_REPLY)},
    {"AiTruncated",             Family::Ai,       truncated(),     Checksum::Off, failsWith(QOR_ERR_BAD_REPLY)},
    // The cut of the one-character acknowledgement ">" is a bare carriage
    // return, which the line reader drops as noise: the exchange times out.
    {"HartTruncated",           Family::HartData, truncated(),     Checksum::Off, failsWith(QOR_ERR_TIMEOUT)},
    {"HartTrailingDigits",      Family::HartData, wrongChecksum(), Checksum::Off, failsWith(HART_ERR_FRAME)},
    {"DiNoAnswer",              Family::Di,       noAnswer(),      Checksum::Off, failsWith(QOR_ERR_TIMEOUT)},
    {"CounterLateWithinTimeout", Family::Counter, late(kLateWithinMs), Checksum::Off, delivered(), kLongTimeoutMs},
    // "SendCmd" hands the user the line as it came, whatever it holds.
    {"SendCmdTruncated",        Family::SendCmd,  truncated(),     Checksum::Off, delivered()},
    // Checksum on: the digits are verified and never read as data.
    {"ThHealthy",               Family::Th,       healthy(),       Checksum::On,  delivered()},
    {"BrgHealthy",              Family::Brg,      healthy(),       Checksum::On,  delivered()},
    {"HartHealthy",             Family::HartData, healthy(),       Checksum::On,  delivered()},
    {"SendCmdHealthy",          Family::SendCmd,  healthy(),       Checksum::On,  delivered()},
    {"ThWrongChecksum",         Family::Th,       wrongChecksum(), Checksum::On,  failsWith(QOR_ERR_CHECKSUM)},
    {"BrgTruncated",            Family::Brg,      truncated(),     Checksum::On,  failsWith(QOR_ERR_CHECKSUM)},
    {"AiGarbage",               Family::Ai,       garbage(),       Checksum::On,  failsWith(QOR_ERR_CHECKSUM)},
    {"HartWrongChecksum",       Family::HartData, wrongChecksum(), Checksum::On,  failsWith(QOR_ERR_CHECKSUM)},
    {"SendCmdWrongChecksum",    Family::SendCmd,  wrongChecksum(), Checksum::On,  failsWith(QOR_ERR_CHECKSUM)},
    {"AoNoAnswer",              Family::Ao,       noAnswer(),      Checksum::On,  failsWith(QOR_ERR_TIMEOUT)},
    {"HartNoAnswer",            Family::HartData, noAnswer(),      Checksum::On,  failsWith(QOR_ERR_TIMEOUT)},
    {"DiLateWithinTimeout",     Family::Di,       late(kLateWithinMs), Checksum::On, delivered(), kLongTimeoutMs},
    // Serial slot modules behind the slot bus, whose port keeps the checksum
    // off whatever the remote line's setting.
    {"SlotDiGarbage",           Family::SlotDi,   garbage(),       Checksum::Off, failsWith(QOR_ERR_BAD_REPLY)},
    {"SlotDiTruncated",         Family::SlotDi,   truncated(),     Checksum::Off, failsWith(QOR_ERR_BAD_REPLY)},
    {"SlotDiTrailingDigits",    Family::SlotDi,   wrongChecksum(), Checksum::Off, failsWith(QOR_ERR_BAD_REPLY)},
    {"SlotDiReject",            Family::SlotDi,   reject(),        Checksum::Off, failsWith(QOR_ERR_REJECTED)},
    {"SlotDiNoAnswer",          Family::SlotDi,   noAnswer(),      Checksum::Off, failsWith(QOR_ERR_TIMEOUT)},
    {"SlotDiNoise",             Family::SlotDi,   noise(),         Checksum::Off, delivered()},
    {"SlotDiHealthy",           Family::SlotDi,   healthy(),       Checksum::On,  delivered()},
    {"SlotAiTruncated",         Family::SlotAi,   truncated(),     Checksum::Off, failsWith(QOR_ERR_BAD_REPLY)},
    {"SlotAiGarbage",           Family::SlotAi,   garbage(),       Checksum::Off, failsWith(QOR_ERR_BAD_REPLY)},
    {"SlotAiLatePastTheTimeout", Family::SlotAi,  late(kLatePastMs), Checksum::Off, failsWith(QOR_ERR_TIMEOUT)},
    {"SlotAiHealthy",           Family::SlotAi,   healthy(),       Checksum::On,  delivered()},
};
// clang-format on

class HostFaults : public ::testing::TestWithParam<std::tuple<Build, FaultRow>> {};

TEST_P(HostFaults, NoWrongValueIsDeliveredAsGood) {
  const auto& [build, row] = GetParam();
  expectRow(build, row);
}

std::string rowName(const ::testing::TestParamInfo<std::tuple<Build, FaultRow>>& info) {
  const auto& [build, row] = info.param;
  return std::string(row.name) + (row.checksum == Checksum::On ? "ChecksumOn_" : "ChecksumOff_") +
         std::string(buildName(build));
}

INSTANTIATE_TEST_SUITE_P(Rows, HostFaults,
                         ::testing::Combine(::testing::Values(Build::Ce, Build::X86),
                                            ::testing::ValuesIn(kRows)),
                         rowName);

}  // namespace
}  // namespace varn::host::faults
