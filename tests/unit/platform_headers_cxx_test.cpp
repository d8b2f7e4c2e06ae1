// The platform headers compile as C++20 with C linkage, and the interfaces
// that promise to mirror each other really do. Compile-time only: this unit
// is linked into platform_headers_test, whose main lives in the C unit.
#include "zbboardsdk.h"

#include <cstddef>
#include <type_traits>

#include "host_driver.h"
#include "morvelsdk.h"
#include "os_services.h"
#include "pcuart.h"
#include "qor_errors.h"
#include "qor_k610.h"
#include "qor_k620f.h"
#include "qor_k630.h"
#include "qor_k640.h"
#include "qor_k650.h"
#include "qor_k670.h"
#include "qorsdk.h"
#include "qorsdk_controller.h"
#include "tindarsdk.h"

namespace {

template <typename A, typename B>
constexpr bool kSame = std::is_same_v<A, B>;

// The x86 controller SDK's four calls behave like their QORSDK twins, so they
// have their shapes.
static_assert(kSame<decltype(tindar_SetTimeOut), decltype(uart_SetTimeOut)>);
static_assert(kSame<decltype(tindar_ChangeSlot), decltype(qor_ChangeSlot)>);
static_assert(kSame<decltype(tindar_SendCmd), decltype(uart_SendCmd)>);
static_assert(kSame<decltype(tindar_GetLastError), decltype(qor_GetLastError)>);

// The K7502M variants take the arguments of the plain point operations.
static_assert(kSame<decltype(qor_ReadDIO_MF), decltype(qor_ReadDIO)>);
static_assert(kSame<decltype(qor_ReadDO_MF), decltype(qor_ReadDO)>);
static_assert(kSame<decltype(qor_ReadDICNT_MF), decltype(qor_ReadDICNT)>);
static_assert(kSame<decltype(qor_ClearDICNT_MF), decltype(qor_ClearDICNT)>);

// The driver picks the analog library per slot and calls both alike.
static_assert(kSame<decltype(qor_k610_ReadAI), decltype(qor_k620f_ReadAI)>);
static_assert(kSame<decltype(qor_k640_ReadCntPulseDir), decltype(qor_k640_ReadCntUpDown)>);
static_assert(kSame<decltype(qor_k640_ReadCntUp), decltype(qor_k640_ReadCntABPhase)>);

// CE host text is char16_t in C++ too (never wchar_t, 32-bit on Linux).
static_assert(kSame<std::remove_extent_t<decltype(UDrvValueCE::value.text)>, char16_t>);
static_assert(kSame<std::remove_extent_t<decltype(UDrvSettingsCE::portPrefix)>, char16_t>);
static_assert(kSame<decltype(UDrvSettingsCE::checksumFlag), char16_t>);
static_assert(kSame<UDrvOpenFnCE, int32_t (*)(void*, const UDrvSettingsCE*, char16_t*, int32_t*)>);
static_assert(
    kSame<UDrvWriteItemStartFnCE, int32_t (*)(const char16_t*, const char16_t*, const char16_t*,
                                              const UDrvValueCE*, int32_t*)>);
static_assert(kSame<UDrvReadGroupFinishFnX86, int32_t (*)(UDrvValueX86*, int32_t, int32_t*)>);

// Records cross the boundary as plain bytes: arrays of them must step by the
// stride the host uses.
static_assert(std::is_standard_layout_v<UDrvSettingsCE> &&
              std::is_trivially_copyable_v<UDrvSettingsCE>);
static_assert(std::is_standard_layout_v<UDrvSettingsX86> &&
              std::is_trivially_copyable_v<UDrvSettingsX86>);
static_assert(std::is_standard_layout_v<UDrvValueCE> && std::is_trivially_copyable_v<UDrvValueCE>);
static_assert(std::is_standard_layout_v<UDrvValueX86> &&
              std::is_trivially_copyable_v<UDrvValueX86>);
static_assert(sizeof(UDrvValueCE[3]) == 3 * UDRV_VALUE_STRIDE_CE);
static_assert(sizeof(UDrvValueX86[3]) == 3 * UDRV_VALUE_STRIDE_X86);
static_assert(sizeof(UDrvValueCE::value.text) / sizeof(char16_t) == UDRV_TEXT_CHARS_CE + 1);
static_assert(sizeof(UDrvValueX86::value.text) == UDRV_TEXT_CHARS_X86 + 1);

// Callers pass the module name buffer and the EEPROM geometry by these numbers.
static_assert(QOR_MODULE_NAME_SIZE == 20);
static_assert(ZEE_BLOCK_COUNT * ZEE_BLOCK_SIZE == 2048);

// The critical-section storage is suitably aligned for the lock inside it.
static_assert(alignof(OsCriticalSection) >= alignof(void*));
static_assert(alignof(OsCriticalSection) >= alignof(uint64_t));

// The interrupt routine type is what qor_RegisterSlotInterrupt takes.
static_assert(kSame<decltype(qor_RegisterSlotInterrupt), int(uint8_t, QorSlotInterruptRoutine)>);

// Every controller SDK error code maps to a distinct, non-zero Uart result.
constexpr bool uartCodesDistinct() {
  for (int a = QOR_ERR_TIMEOUT; a <= QOR_ERR_CONTROL_CHARACTER; ++a) {
    if (UART_ERROR_CODE(a) == UART_OK || UART_QOR_CODE(UART_ERROR_CODE(a)) != a) return false;
  }
  return true;
}
static_assert(uartCodesDistinct());

}  // namespace
