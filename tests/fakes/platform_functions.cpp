// The platform functions of the recording fake: record, then answer from the
// script.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>

#include "morvelsdk.h"
#include "os_services.h"
#include "pcuart.h"
#include "platform_fake.h"
#include "qor_k610.h"
#include "qor_k620f.h"
#include "qor_k630.h"
#include "qor_k640.h"
#include "qor_k650.h"
#include "qor_k670.h"
#include "qorsdk.h"
#include "tindarsdk.h"
#include "zbboardsdk.h"

using varn::fake::arg;
using varn::fake::outArg;
using varn::fake::recorder;
using varn::fake::Response;

namespace {

// This adapter lets each fake pass its name as a literal. The recorder logs the name and
// arguments, then answers from that name's queue, or else from the responder or the default.
Response take(const char* name, std::vector<std::string> args) {
  return recorder().take(name, std::move(args));
}

// Floating-point arguments such as volts go through the double overload, and every integer goes
// through long long. As a result, uint8_t slots and register values are recorded as numbers, not
// as characters.
template <typename T>
std::string a(T value) {
  if constexpr (std::is_floating_point_v<T>) {
    return arg(static_cast<double>(value));
  } else {
    return arg(static_cast<long long>(value));
  }
}

// Copies word number index into *out, converted to T. A null pointer or a short words list leaves
// the output untouched: with words {5}, qor_ReadDIO sets diWord to 5 and leaves doWord as the
// caller had it.
template <typename T>
void put(T* out, const std::vector<uint32_t>& words, size_t index) {
  if (out != nullptr && index < words.size()) *out = static_cast<T>(words[index]);
}

// Float outputs take this overload and read from reals, not words; that includes the AO value, the
// k610/k620f readings and others.
void put(float* out, const std::vector<float>& reals, size_t index) {
  if (out != nullptr && index < reals.size()) *out = reals[index];
}

// Copies at most capacity - 1 characters and always terminates: text "ABCDEF" with capacity 4
// gives "ABC". A null buffer or a capacity of 0 writes nothing.
void putText(char* out, const std::string& text, size_t capacity) {
  if (out == nullptr || capacity == 0) return;
  const size_t length = std::min(text.size(), capacity - 1);
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

}  // namespace

extern "C" {

// ---- controller SDK: serial side ----
int uart_Open(const char* portText) {
  return take("uart_Open", {arg(portText)}).result;
}
int uart_Close(int handle) {
  return take("uart_Close", {a(handle)}).result;
}
int uart_SetTimeOut(int handle, int timeoutMs, int kind) {
  return take("uart_SetTimeOut", {a(handle), a(timeoutMs), a(kind)}).result;
}
int uart_EnableCheckSum(int handle, int enable) {
  return take("uart_EnableCheckSum", {a(handle), a(enable)}).result;
}
int uart_SendCmd(int handle, const char* command, char* reply) {
  // The reply buffer is recorded as an out pointer before the scripted text is written into it.
  // The buffer is assumed to hold QOR_REPLY_MAX bytes.
  auto r = take("uart_SendCmd", {a(handle), arg(command), outArg(reply)});
  putText(reply, r.text, QOR_REPLY_MAX);
  return r.result;
}
int uart_Send(int handle, const char* command) {
  return take("uart_Send", {a(handle), arg(command)}).result;
}
int qor_GetLastError(void) {
  // The query itself is recorded. The value is read only after take has run, so it reflects any
  // last-error change made by the response taken for this call.
  take("qor_GetLastError", {});
  return recorder().lastError();
}
void qor_SetLastError(int code) {
  take("qor_SetLastError", {a(code)});
  // The code is set after take, so the argument overrides any last error that this call's response
  // may have applied.
  recorder().setLastError(code);
}
const char* qor_ErrorText(int code) {
  // Error texts are not recorded. The only distinction is zero versus nonzero.
  return code == 0 ? "success" : "fake error";
}

// ---- point operations ----
int qor_ReadDI(int handle, int slot, int diCount, uint32_t* diWord) {
  auto r = take("qor_ReadDI", {a(handle), a(slot), a(diCount), outArg(diWord)});
  put(diWord, r.words, 0);
  return r.result;
}
int qor_ReadDO(int handle, int slot, int doCount, uint32_t* doWord) {
  auto r = take("qor_ReadDO", {a(handle), a(slot), a(doCount), outArg(doWord)});
  put(doWord, r.words, 0);
  return r.result;
}
int qor_ReadDIO(int handle, int slot, int diCount, int doCount, uint32_t* diWord,
                uint32_t* doWord) {
  auto r = take("qor_ReadDIO",
                {a(handle), a(slot), a(diCount), a(doCount), outArg(diWord), outArg(doWord)});
  // When there are two outputs, words[0] fills the DI word and words[1] the DO word; a missing
  // word leaves its output unchanged.
  put(diWord, r.words, 0);
  put(doWord, r.words, 1);
  return r.result;
}
int qor_ReadAIAll(int handle, int slot, float* values) {
  auto r = take("qor_ReadAIAll", {a(handle), a(slot), outArg(values)});
  // At most QOR_AI_CHANNELS reals are copied. If fewer are scripted, the remaining entries keep
  // what the caller had.
  for (size_t i = 0; values != nullptr && i < r.reals.size() && i < QOR_AI_CHANNELS; ++i) {
    values[i] = r.reals[i];
  }
  return r.result;
}
int qor_ReadAO(int handle, int slot, int channel, int aoCount, float* value) {
  auto r = take("qor_ReadAO", {a(handle), a(slot), a(channel), a(aoCount), outArg(value)});
  put(value, r.reals, 0);
  return r.result;
}
int qor_ReadCNT(int handle, int slot, int channel, uint32_t* count) {
  auto r = take("qor_ReadCNT", {a(handle), a(slot), a(channel), outArg(count)});
  put(count, r.words, 0);
  return r.result;
}
int qor_ReadDICNT(int handle, int slot, int channel, int diCount, uint32_t* count) {
  auto r = take("qor_ReadDICNT", {a(handle), a(slot), a(channel), a(diCount), outArg(count)});
  put(count, r.words, 0);
  return r.result;
}
int qor_WriteDOBit(int handle, int slot, int doCount, int channel, int value) {
  return take("qor_WriteDOBit", {a(handle), a(slot), a(doCount), a(channel), a(value)}).result;
}
int qor_WriteAO(int handle, int slot, int channel, int aoCount, float value) {
  return take("qor_WriteAO", {a(handle), a(slot), a(channel), a(aoCount), a(value)}).result;
}
int qor_ClearCNT(int handle, int slot, int channel) {
  return take("qor_ClearCNT", {a(handle), a(slot), a(channel)}).result;
}
int qor_ClearDICNT(int handle, int slot, int channel, int diCount) {
  return take("qor_ClearDICNT", {a(handle), a(slot), a(channel), a(diCount)}).result;
}

// ---- controller: slots, K7502M, panel ----
int qor_GetSlotCount(void) {
  return take("qor_GetSlotCount", {}).result;
}
int qor_GetModuleName(int slot, char* name) {
  auto r = take("qor_GetModuleName", {a(slot), outArg(name)});
  // The scripted name is cut to QOR_MODULE_NAME_SIZE - 1 characters.
  putText(name, r.text, QOR_MODULE_NAME_SIZE);
  return r.result;
}
int qor_ChangeSlot(uint8_t slot) {
  return take("qor_ChangeSlot", {a(slot)}).result;
}
int qor_ReadDIO_MF(int handle, int slot, int diCount, int doCount, uint32_t* diWord,
                   uint32_t* doWord) {
  auto r = take("qor_ReadDIO_MF",
                {a(handle), a(slot), a(diCount), a(doCount), outArg(diWord), outArg(doWord)});
  put(diWord, r.words, 0);
  put(doWord, r.words, 1);
  return r.result;
}
int qor_WriteDO_MF(int handle, int slot, int doCount, uint32_t doWord) {
  return take("qor_WriteDO_MF", {a(handle), a(slot), a(doCount), a(doWord)}).result;
}
int qor_ReadDO_MF(int handle, int slot, int doCount, uint32_t* doWord) {
  auto r = take("qor_ReadDO_MF", {a(handle), a(slot), a(doCount), outArg(doWord)});
  put(doWord, r.words, 0);
  return r.result;
}
int qor_ReadDICNT_MF(int handle, int slot, int channel, int diCount, uint32_t* count) {
  auto r = take("qor_ReadDICNT_MF", {a(handle), a(slot), a(channel), a(diCount), outArg(count)});
  put(count, r.words, 0);
  return r.result;
}
int qor_ClearDICNT_MF(int handle, int slot, int channel, int diCount) {
  return take("qor_ClearDICNT_MF", {a(handle), a(slot), a(channel), a(diCount)}).result;
}
int qor_EnableLEDs(int led, int on) {
  return take("qor_EnableLEDs", {a(led), a(on)}).result;
}
int qor_SetBackLight(int on) {
  return take("qor_SetBackLight", {a(on)}).result;
}
int qor_BuzzerBeep(uint16_t onTimeMs, uint16_t count) {
  return take("qor_BuzzerBeep", {a(onTimeMs), a(count)}).result;
}
int qor_StopBuzzer(void) {
  return take("qor_StopBuzzer", {}).result;
}
int qor_GetBuzzerFreqDuty(int* frequencyHz, int* dutyPercent) {
  auto r = take("qor_GetBuzzerFreqDuty", {outArg(frequencyHz), outArg(dutyPercent)});
  put(frequencyHz, r.words, 0);
  put(dutyPercent, r.words, 1);
  return r.result;
}
int qor_SetBuzzerFreqDuty(int frequencyHz, int dutyPercent) {
  return take("qor_SetBuzzerFreqDuty", {a(frequencyHz), a(dutyPercent)}).result;
}

// ---- controller: I/O space, slot registers, slot interrupts ----
uint8_t _qor_inp(uint32_t offset) {
  // Byte functions keep only the low byte of the scripted result: a result of 0x1A5 reads as 0xA5.
  return static_cast<uint8_t>(take("_qor_inp", {a(offset)}).result);
}
int _qor_outp(uint32_t offset, uint8_t value) {
  return take("_qor_outp", {a(offset), a(value)}).result;
}
uint32_t _qor_get_slot_offset(uint8_t slot) {
  // The int result is converted to uint32_t, so a negative scripted result becomes a large offset.
  return static_cast<uint32_t>(take("_qor_get_slot_offset", {a(slot)}).result);
}
uint8_t _qor_slot_inp(int slot, uint8_t reg) {
  return static_cast<uint8_t>(take("_qor_slot_inp", {a(slot), a(reg)}).result);
}
int _qor_slot_outp(int slot, uint8_t reg, uint8_t value) {
  return take("_qor_slot_outp", {a(slot), a(reg), a(value)}).result;
}
void _qor_refresh_screen(void) {
  take("_qor_refresh_screen", {});
}
int qor_SetTriggerType(uint8_t slot, int triggerType) {
  return take("qor_SetTriggerType", {a(slot), a(triggerType)}).result;
}
int qor_RegisterSlotInterrupt(uint8_t slot, QorSlotInterruptRoutine routine) {
  // The routine is registered before the response is taken, so it stays registered even when the
  // script reports failure. Recorder::raiseInterrupt can then run it. The routine is recorded only
  // as an out pointer.
  recorder().registerInterrupt(slot, routine);
  return take("qor_RegisterSlotInterrupt",
              {a(slot), outArg(reinterpret_cast<const void*>(routine))})
      .result;
}
int qor_SetSlotInterruptPriority(uint8_t slot, int priority) {
  return take("qor_SetSlotInterruptPriority", {a(slot), a(priority)}).result;
}
int qor_EnableSlotInterrupt(uint8_t slot, int enable) {
  return take("qor_EnableSlotInterrupt", {a(slot), a(enable)}).result;
}

// ---- TindarSDK ----
int tindar_SetTimeOut(int handle, int timeoutMs, int kind) {
  return take("tindar_SetTimeOut", {a(handle), a(timeoutMs), a(kind)}).result;
}
int tindar_ChangeSlot(uint8_t slot) {
  return take("tindar_ChangeSlot", {a(slot)}).result;
}
int tindar_SendCmd(int handle, const char* command, char* reply) {
  auto r = take("tindar_SendCmd", {a(handle), arg(command), outArg(reply)});
  putText(reply, r.text, QOR_REPLY_MAX);
  return r.result;
}
int tindar_GetLastError(void) {
  take("tindar_GetLastError", {});
  return recorder().lastError();
}

// ---- PC serial library ----
uint16_t Uart_Open(uint8_t port, const char* lineSettings) {
  // The PC serial functions return 16 bits, so the scripted result is truncated to its low 16
  // bits.
  return static_cast<uint16_t>(take("Uart_Open", {a(port), arg(lineSettings)}).result);
}
uint16_t Uart_Close(uint8_t port) {
  return static_cast<uint16_t>(take("Uart_Close", {a(port)}).result);
}
uint16_t Uart_SendCmd(uint8_t port, const char* command, char* reply, uint16_t timeoutMs,
                      uint16_t checksum, uint16_t* scratch) {
  // The scratch pointer is only recorded; it is never written.
  auto r = take("Uart_SendCmd",
                {a(port), arg(command), outArg(reply), a(timeoutMs), a(checksum), outArg(scratch)});
  putText(reply, r.text, QOR_REPLY_MAX);
  return static_cast<uint16_t>(r.result);
}
const char* Uart_ErrorText(uint16_t code) {
  return code == 0 ? "success" : "fake error";
}

// ---- board SDK ----
int ZBB_Init(int board) {
  return take("ZBB_Init", {a(board)}).result;
}
int ZBB_ReadDI(int diCount, uint32_t* diWord) {
  auto r = take("ZBB_ReadDI", {a(diCount), outArg(diWord)});
  put(diWord, r.words, 0);
  return r.result;
}
int ZBB_WriteDOBit(int doCount, int channel, int value) {
  return take("ZBB_WriteDOBit", {a(doCount), a(channel), a(value)}).result;
}
int ZEE_Init(int clockLine, int dataLine, int deviceCode, int pageWrite) {
  return take("ZEE_Init", {a(clockLine), a(dataLine), a(deviceCode), a(pageWrite)}).result;
}
int ZEE_MultiRead(int block, int address, int count, uint8_t* buffer) {
  auto r = take("ZEE_MultiRead", {a(block), a(address), a(count), outArg(buffer)});
  // At most count bytes are copied, and no more than are scripted; any bytes beyond that keep
  // their old contents.
  for (size_t i = 0; buffer != nullptr && i < r.bytes.size() && i < static_cast<size_t>(count);
       ++i) {
    buffer[i] = r.bytes[i];
  }
  return r.result;
}
int ZEE_RandomRead(int block, int address) {
  // The byte read is returned directly as the scripted result.
  return take("ZEE_RandomRead", {a(block), a(address)}).result;
}
int ZEE_WriteEnable(void) {
  return take("ZEE_WriteEnable", {}).result;
}
int ZEE_MultiWrite(int block, int address, int count, const uint8_t* buffer) {
  // The written data is recorded as a single argument, so tests can check it: count 3 with buffer
  // {1, 2, 3} gives "[1 2 3]", count 0 gives "[]", and a null buffer gives "null".
  std::vector<std::string> args{a(block), a(address), a(count)};
  std::string bytes = "[";
  for (int i = 0; buffer != nullptr && i < count; ++i) bytes += (i ? " " : "") + a(buffer[i]);
  args.push_back(buffer == nullptr ? "null" : bytes + "]");
  return take("ZEE_MultiWrite", std::move(args)).result;
}
int ZEE_WriteProtect(void) {
  return take("ZEE_WriteProtect", {}).result;
}

// ---- outside slot-module libraries ----
int qor_k610_Init(int slot) {
  return take("qor_k610_Init", {a(slot)}).result;
}
int qor_k610_ReadAI(int slot, int channel, int typeCode, float* value) {
  auto r = take("qor_k610_ReadAI", {a(slot), a(channel), a(typeCode), outArg(value)});
  put(value, r.reals, 0);
  return r.result;
}
int qor_k620f_Init(int slot) {
  return take("qor_k620f_Init", {a(slot)}).result;
}
int qor_k620f_ReadAI(int slot, int channel, int typeCode, float* value) {
  auto r = take("qor_k620f_ReadAI", {a(slot), a(channel), a(typeCode), outArg(value)});
  put(value, r.reals, 0);
  return r.result;
}
int qor_k630_Initial(int slot) {
  return take("qor_k630_Initial", {a(slot)}).result;
}
int qor_k630_VoltageOut(int slot, int channel, float volts) {
  return take("qor_k630_VoltageOut", {a(slot), a(channel), a(volts)}).result;
}
int qor_k630_CurrentOut(int slot, int channel, float milliamperes) {
  return take("qor_k630_CurrentOut", {a(slot), a(channel), a(milliamperes)}).result;
}
int qor_k640_InitDriver(int slot) {
  return take("qor_k640_InitDriver", {a(slot)}).result;
}
int qor_k640_SetChannelMode(int slot, int channel, int mode) {
  return take("qor_k640_SetChannelMode", {a(slot), a(channel), a(mode)}).result;
}
// Generates the four counter reads, which all have the same signature. #name makes the recorded
// name equal to the function's name, words[0] fills low and words[1] fills high.
#define VARN_FAKE_K640_COUNT_READ(name)                                     \
  int name(int slot, int channel, uint32_t* low, uint32_t* high) {          \
    auto r = take(#name, {a(slot), a(channel), outArg(low), outArg(high)}); \
    put(low, r.words, 0);                                                   \
    put(high, r.words, 1);                                                  \
    return r.result;                                                        \
  }
VARN_FAKE_K640_COUNT_READ(qor_k640_ReadCntPulseDir)
VARN_FAKE_K640_COUNT_READ(qor_k640_ReadCntUpDown)
VARN_FAKE_K640_COUNT_READ(qor_k640_ReadCntUp)
VARN_FAKE_K640_COUNT_READ(qor_k640_ReadCntABPhase)
#undef VARN_FAKE_K640_COUNT_READ
int qor_k640_ReadFreq(int slot, int channel, uint32_t* hertz) {
  auto r = take("qor_k640_ReadFreq", {a(slot), a(channel), outArg(hertz)});
  put(hertz, r.words, 0);
  return r.result;
}
int qor_k640_ClrCnt(int slot, int channel) {
  return take("qor_k640_ClrCnt", {a(slot), a(channel)}).result;
}
int qor_k650_Init(int slot) {
  return take("qor_k650_Init", {a(slot)}).result;
}
int qor_k650_GetDI(int slot, uint32_t* diWord, uint32_t* runWord) {
  auto r = take("qor_k650_GetDI", {a(slot), outArg(diWord), outArg(runWord)});
  put(diWord, r.words, 0);
  put(runWord, r.words, 1);
  return r.result;
}
int qor_k650_SetPWMDuty_Deci(int slot, int channel, uint32_t frequencyHz, uint32_t dutyDeci) {
  return take("qor_k650_SetPWMDuty_Deci", {a(slot), a(channel), a(frequencyHz), a(dutyDeci)})
      .result;
}
int qor_k650_SetPWMDutyCount(int slot, int channel, uint32_t highCount, uint32_t lowCount) {
  return take("qor_k650_SetPWMDutyCount", {a(slot), a(channel), a(highCount), a(lowCount)}).result;
}
int qor_k650_SetPWMCountMode(int slot, int channel, uint8_t mode) {
  return take("qor_k650_SetPWMCountMode", {a(slot), a(channel), a(mode)}).result;
}
int qor_k650_SetBurstCount(int slot, int channel, uint32_t periods) {
  return take("qor_k650_SetBurstCount", {a(slot), a(channel), a(periods)}).result;
}
int qor_k650_PWM_Start(int slot, int channel) {
  return take("qor_k650_PWM_Start", {a(slot), a(channel)}).result;
}
int qor_k650_PWM_Stop(int slot, int channel) {
  return take("qor_k650_PWM_Stop", {a(slot), a(channel)}).result;
}
int qor_k650_SetSyncChannel(int slot, int channel, uint32_t enable) {
  return take("qor_k650_SetSyncChannel", {a(slot), a(channel), a(enable)}).result;
}
int qor_k650_Sync_Start(int slot) {
  return take("qor_k650_Sync_Start", {a(slot)}).result;
}
int qor_k650_Sync_Stop(int slot) {
  return take("qor_k650_Sync_Stop", {a(slot)}).result;
}
int qor_k650_SetHardwareTrigChannel(int slot, int channel, uint32_t enable) {
  return take("qor_k650_SetHardwareTrigChannel", {a(slot), a(channel), a(enable)}).result;
}
int qor_k670_Init(int slot) {
  return take("qor_k670_Init", {a(slot)}).result;
}
int qor_k670_ReadDIBit(int slot, int part1, int part2, int bit) {
  return take("qor_k670_ReadDIBit", {a(slot), a(part1), a(part2), a(bit)}).result;
}
int qor_k670_WriteDOBit(int slot, int part1, int part2, int bit, int value) {
  return take("qor_k670_WriteDOBit", {a(slot), a(part1), a(part2), a(bit), a(value)}).result;
}

// ---- OS services: fake time, real locks ----
void os_Sleep(uint32_t ms) {
  // The call returns without waiting. According to the recorder, the requested milliseconds count
  // as fake time, which os_GetTickCount then returns.
  take("os_Sleep", {a(ms)});
}
uint32_t os_GetTickCount(void) {
  // The tick count is the total of fake sleeps, so time moves forward only when code calls
  // os_Sleep.
  take("os_GetTickCount", {});
  return recorder().sleptMs();
}
// The mutex is built in place inside the opaque storage, and this check ensures it fits. It is
// recursive, so the same thread can enter a section it already holds.
static_assert(sizeof(std::recursive_mutex) <= OS_CRITICAL_SECTION_SIZE);
void os_InitializeCriticalSection(OsCriticalSection* section) {
  // This must run before Enter, Leave or Delete, because they all assume a mutex already lives in
  // the storage. None of the lock functions are recorded.
  new (section->storage.bytes) std::recursive_mutex();
}
void os_EnterCriticalSection(OsCriticalSection* section) {
  // std::launder is needed because the mutex was created by placement new inside a byte array.
  std::launder(reinterpret_cast<std::recursive_mutex*>(section->storage.bytes))->lock();
}
void os_LeaveCriticalSection(OsCriticalSection* section) {
  std::launder(reinterpret_cast<std::recursive_mutex*>(section->storage.bytes))->unlock();
}
void os_DeleteCriticalSection(OsCriticalSection* section) {
  // The destructor runs in place and the storage itself is not freed. After this, the section
  // needs a new Initialize before it can be used again.
  std::launder(reinterpret_cast<std::recursive_mutex*>(section->storage.bytes))->~recursive_mutex();
}
void os_MessageBox(const char* caption, const char* text) {
  take("os_MessageBox", {arg(caption), arg(text)});
}
// Any handler passed in is dropped and none is ever returned, so os_MessageBox only records its
// caption and text.
OsMessageBoxHandler os_SetMessageBoxHandler(OsMessageBoxHandler) {
  return nullptr;
}
int os_SetGpioLine(uint32_t line) {
  return take("os_SetGpioLine", {a(line)}).result;
}
int os_ClearGpioLine(uint32_t line) {
  return take("os_ClearGpioLine", {a(line)}).result;
}
int os_GetGpioLine(uint32_t line) {
  // The line level is returned directly as the scripted result.
  return take("os_GetGpioLine", {a(line)}).result;
}

}  // extern "C"
