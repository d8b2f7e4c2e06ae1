// The nine exports the host calls: thin C wrappers over the driver's C++
// internals. Each sets its status to 0 first; nothing throws across here.
#include "exports.h"

#include <type_traits>

#include "driver_state.h"
#include "group_loop.h"
#include "host_text.h"
#include "lifecycle.h"
#include "type_classes.h"

namespace {

using varn::driver::HostChar;
using varn::driver::hostView;
using varn::driver::Outcome;
using varn::driver::Settings;
using varn::driver::Value;

// A host that passes no status pointer still gets a well-defined call.
int32_t* statusOrScratch(int32_t* status) {
  // Status writes from hosts that pass a null pointer land here and are never read; one word is
  // enough because the host calls the exports one at a time.
  static int32_t scratch = 0;
  return status != nullptr ? status : &scratch;
}

// Copies the outcome's status to the host and maps failure to 0 and success to 1, the value most
// exports return.
int32_t report(const Outcome& outcome, int32_t* status) {
  *status = outcome.status;
  return outcome.failed ? 0 : 1;
}

// The exports have the shapes the host resolves them to.
template <typename CeFunction, typename X86Function>
using HostFunction = std::conditional_t<varn::driver::kCeLine, CeFunction, X86Function>;
// Each check stops compilation if an export's signature no longer converts to the host's pointer
// type for the active line, CE or x86.
static_assert(
    std::is_convertible_v<decltype(&UDrvOpen), HostFunction<UDrvOpenFnCE, UDrvOpenFnX86>>);
static_assert(
    std::is_convertible_v<decltype(&UDrvClose), HostFunction<UDrvCloseFnCE, UDrvCloseFnX86>>);
static_assert(
    std::is_convertible_v<decltype(&UDrvGetType), HostFunction<UDrvGetTypeFnCE, UDrvGetTypeFnX86>>);
static_assert(std::is_convertible_v<decltype(&UDrvValidHeader),
                                    HostFunction<UDrvValidHeaderFnCE, UDrvValidHeaderFnX86>>);
static_assert(std::is_convertible_v<decltype(&UDrvValidAddress),
                                    HostFunction<UDrvValidAddressFnCE, UDrvValidAddressFnX86>>);
static_assert(std::is_convertible_v<decltype(&UDrvReadGroupStart),
                                    HostFunction<UDrvReadGroupStartFnCE, UDrvReadGroupStartFnX86>>);
static_assert(
    std::is_convertible_v<decltype(&UDrvReadGroupFinish),
                          HostFunction<UDrvReadGroupFinishFnCE, UDrvReadGroupFinishFnX86>>);
static_assert(std::is_convertible_v<decltype(&UDrvWriteItemStart),
                                    HostFunction<UDrvWriteItemStartFnCE, UDrvWriteItemStartFnX86>>);
static_assert(
    std::is_convertible_v<decltype(&UDrvWriteItemFinish),
                          HostFunction<UDrvWriteItemFinishFnCE, UDrvWriteItemFinishFnX86>>);

}  // namespace

int32_t UDrvOpen(void* /*reserved*/, const Settings* settings, HostChar* version,
                 int32_t* status) noexcept {
  // Replaced before the status is written, so that write never goes through a null pointer.
  status = statusOrScratch(status);
  *status = 0;
  return report(varn::driver::openDriver(settings, version), status);
}

// Passes closeDriver's result back unchanged; closing has no status to set.
int32_t UDrvClose(void) noexcept {
  return varn::driver::closeDriver();
}

// Answers the header's type class as typeClassOf gives it, not a success flag.
int32_t UDrvGetType(const HostChar* header) noexcept {
  return varn::driver::typeClassOf(hostView(header));
}

// Works on the read header copy, which the x86 build also uses for writes; the export returns 0
// whatever validateHeader does.
int32_t UDrvValidHeader(HostChar* header) noexcept {
  varn::driver::validateHeader(varn::driver::state().readHeaderCopy(), header);
  return 0;
}

// Returns 0 for any header and address; neither argument is read.
int32_t UDrvValidAddress(const HostChar* /*header*/, const HostChar* /*address*/) noexcept {
  return 0;
}

int32_t UDrvReadGroupStart(const HostChar* station, const HostChar* header,
                           const HostChar* const* addresses, int32_t count,
                           int32_t* status) noexcept {
  status = statusOrScratch(status);
  *status = 0;
  // The address array and count are passed on as the host gave them, together with the station and
  // header.
  return report(varn::driver::startReadGroup(varn::driver::state(), hostView(station),
                                             hostView(header), addresses, count),
                status);
}

int32_t UDrvReadGroupFinish(Value* values, int32_t count, int32_t* status) noexcept {
  status = statusOrScratch(status);
  *status = 0;
  // Works on the same process-wide state whose stores UDrvReadGroupStart fills, so it delivers
  // what the last start call left there.
  return report(varn::driver::finishReadGroup(varn::driver::state(), values, count), status);
}

int32_t UDrvWriteItemStart(const HostChar* /*station*/, const HostChar* header,
                           const HostChar* address, const Value* value, int32_t* status) noexcept {
  status = statusOrScratch(status);
  *status = 0;
  // The station is not read for writes, and the whole write is carried out in this start call.
  return report(varn::driver::startWriteItem(varn::driver::state(), hostView(header),
                                             hostView(address), value),
                status);
}

// Nothing is left to finish, since UDrvWriteItemStart did the write; this only clears the status
// and reports success.
int32_t UDrvWriteItemFinish(int32_t* status) noexcept {
  *statusOrScratch(status) = 0;
  return 1;
}
