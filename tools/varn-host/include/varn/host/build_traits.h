// What differs between the two driver builds, in one place: the host
// character type, the settings and value records (offsets and strides), the
// export signatures and the store sizes.
#pragma once

#include <host_driver.h>

#include "varn/host/driver.h"

namespace varn::host {

template <Build B>
struct BuildTraits;

template <>
struct BuildTraits<Build::Ce> {
  using HostChar = char16_t;
  using SettingsRecord = UDrvSettingsCE;
  using ValueRecord = UDrvValueCE;
  using OpenFn = UDrvOpenFnCE;
  using CloseFn = UDrvCloseFnCE;
  using GetTypeFn = UDrvGetTypeFnCE;
  using ValidHeaderFn = UDrvValidHeaderFnCE;
  using ValidAddressFn = UDrvValidAddressFnCE;
  using ReadGroupStartFn = UDrvReadGroupStartFnCE;
  using ReadGroupFinishFn = UDrvReadGroupFinishFnCE;
  using WriteItemStartFn = UDrvWriteItemStartFnCE;
  using WriteItemFinishFn = UDrvWriteItemFinishFnCE;
  static constexpr bool kHasPortPrefix = true;
  static constexpr BuildLimits kLimits{19, 49, UDRV_TEXT_CHARS_CE, 100, 10};
};

template <>
struct BuildTraits<Build::X86> {
  using HostChar = char;
  using SettingsRecord = UDrvSettingsX86;
  using ValueRecord = UDrvValueX86;
  using OpenFn = UDrvOpenFnX86;
  using CloseFn = UDrvCloseFnX86;
  using GetTypeFn = UDrvGetTypeFnX86;
  using ValidHeaderFn = UDrvValidHeaderFnX86;
  using ValidAddressFn = UDrvValidAddressFnX86;
  using ReadGroupStartFn = UDrvReadGroupStartFnX86;
  using ReadGroupFinishFn = UDrvReadGroupFinishFnX86;
  using WriteItemStartFn = UDrvWriteItemStartFnX86;
  using WriteItemFinishFn = UDrvWriteItemFinishFnX86;
  static constexpr bool kHasPortPrefix = false;
  static constexpr BuildLimits kLimits{51, 49, UDRV_TEXT_CHARS_X86, 100, 100};
};

}  // namespace varn::host
