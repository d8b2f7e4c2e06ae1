// The library's exports: thin wrappers that check the arguments and the
// module, then run the operation on the slot's state.
//
// Every call that writes to a module first checks that the slot holds a
// K690: the EEPROM lines and the other registers of this module are outputs
// or configuration on other modules.
#include <cstring>
#include <initializer_list>

#include "counters.h"
#include "eeprom.h"
#include "settings.h"

using namespace varn::k690;

namespace {

constexpr char kLibraryDate[] = "Jan  7 2009";
// The assert ties the array, terminator included, to QOR_K690_LIB_DATE_SIZE, the buffer size
// callers of qor_k690_GetLibDate must provide, since the whole array is copied.
static_assert(sizeof kLibraryDate == QOR_K690_LIB_DATE_SIZE);

// An empty list gives false, so calls that take no result pointers always pass this check.
bool anyNull(std::initializer_list<const void*> results) {
  for (const void* result : results) {
    if (result == nullptr) return true;
  }
  return false;
}

// Runs operation on the slot's module: slot 0 to 7, result pointers, then
// the module check with channel.
template <class Operation>
int onModule(int slot, int channel, std::initializer_list<const void*> results,
             Operation operation) {
  // The checks run in order: slot number (QOR_K690_ERR_SLOT), then null results
  // (QOR_K690_ERR_ARGUMENT) before the SDK is asked anything, then checkModule, which also tests
  // the channel after the module ID.
  SlotState* state = slotState(slot);
  if (state == nullptr) return QOR_K690_ERR_SLOT;
  if (anyNull(results)) return QOR_K690_ERR_ARGUMENT;
  if (const int rc = checkModule(slot, channel, *state); rc != QOR_K690_OK) return rc;
  // The Module is built from the base that checkModule has just stored, so the operation always
  // uses the SDK's latest answer for the slot.
  return operation(Module(state->base), *state);
}

// The library's own record of a slot and channel, without touching the
// module: slot and channel 0 to 7, result pointers.
template <class Operation>
int onRecord(int slot, int channel, std::initializer_list<const void*> results,
             Operation operation) {
  // Nothing here reaches the module or the SDK, so the answer comes from the slot's stored state,
  // which is zero until initDriver or a setter fills it.
  SlotState* state = slotState(slot);
  if (state == nullptr) return QOR_K690_ERR_SLOT;
  if (!validChannel(channel)) return QOR_K690_ERR_CHANNEL;
  if (anyNull(results)) return QOR_K690_ERR_ARGUMENT;
  return operation(*state, static_cast<size_t>(channel));
}

// The three pair reads are one function.
int readPair(int slot, int channel, int* count, int* overflow) {
  // Both out-parameters are checked for null before readCountPair dereferences them.
  return onModule(slot, channel, {count, overflow}, [&](const Module& module, SlotState& state) {
    return readCountPair(module, state, channel, *count, *overflow);
  });
}

}  // namespace

extern "C" {

int qor_k690_InitDriver(int slot) {
  // Channel 0 always passes the channel check, so only the slot and the module ID can fail here.
  return onModule(slot, 0, {}, initDriver);
}

void qor_k690_RecoverDefaultSetting(int slot) {
  // A failed slot or module check is swallowed: the void export gives the caller no error, and
  // recoverDefaults simply does not run.
  onModule(slot, 0, {}, [](const Module& module, SlotState& state) {
    recoverDefaults(module, state);
    return QOR_K690_OK;
  });
}

int qor_k690_SetChannelMode(int slot, int channel, int mode) {
  return onModule(slot, channel, {}, [&](const Module& module, SlotState& state) {
    return setChannelMode(module, state, channel, mode);
  });
}

int qor_k690_ReadChannelMode(int slot, int channel, int* mode) {
  // The mode comes from the slot's state, yet this still requires a K690 in the slot, unlike the
  // reads that use onRecord.
  return onModule(slot, channel, {mode}, [&](const Module&, SlotState& state) {
    *mode = state.channelMode[static_cast<size_t>(channel)];
    return QOR_K690_OK;
  });
}

int qor_k690_ReadCntUp(int slot, int channel, uint32_t* count, int* overflow) {
  return onModule(slot, channel, {count, overflow}, [&](const Module& module, SlotState& state) {
    return readCountUp(module, state, channel, *count, *overflow);
  });
}

int qor_k690_ReadCntUpDown(int slot, int channel, int* count, int* overflow) {
  // All three pair modes share readPair, and the channel's current mode is not checked here.
  return readPair(slot, channel, count, overflow);
}

int qor_k690_ReadCntPulseDir(int slot, int channel, int* count, int* overflow) {
  return readPair(slot, channel, count, overflow);
}

int qor_k690_ReadCntABPhase(int slot, int channel, int* count, int* overflow) {
  return readPair(slot, channel, count, overflow);
}

int qor_k690_ClrCnt(int slot, int channel) {
  return onModule(slot, channel, {}, [&](const Module& module, SlotState& state) {
    return clearChannel(module, state, channel);
  });
}

int qor_k690_ReadFreq(int slot, int channel, uint32_t* hertz) {
  return onModule(slot, channel, {hertz}, [&](const Module& module, SlotState& state) {
    double frequency = 0;
    // The result is written whatever rc is; frequency starts at 0, so the output is 0 unless
    // readFrequency sets it.
    const int rc = readFrequency(module, state, channel, frequency);
    // At most 1.1e9 (a period of one count in mode 1): it fits.
    *hertz = static_cast<uint32_t>(frequency);
    return rc;
  });
}

int qor_k690_ReadFreq_Float(int slot, int channel, float* hertz) {
  return onModule(slot, channel, {hertz}, [&](const Module& module, SlotState& state) {
    double frequency = 0;
    const int rc = readFrequency(module, state, channel, frequency);
    *hertz = static_cast<float>(frequency);
    return rc;
  });
}

void qor_k690_SetFreqMode(int slot, int channel, int mode) {
  onModule(slot, channel, {}, [&](const Module& module, SlotState& state) {
    setFreqMode(module, state, channel, mode);
    return QOR_K690_OK;
  });
}

void qor_k690_ReadFreqMode(int slot, int channel, int* mode) {
  // On a bad slot, bad channel or null pointer, *mode is left unwritten and the void export cannot
  // report it.
  onRecord(slot, channel, {mode}, [&](SlotState& state, size_t c) {
    *mode = state.freqMode[c];
    return QOR_K690_OK;
  });
}

int qor_k690_SetFreqTimeoutValue(int slot, int channel, int milliseconds) {
  return onModule(slot, channel, {}, [&](const Module& module, SlotState& state) {
    return setFreqTimeout(module, state, channel, milliseconds);
  });
}

int qor_k690_ReadFreqTimeoutValue(int slot, int channel) {
  // The time-out, 0 to 65535, and the error codes share one return value.
  return onRecord(slot, channel, {},
                  [](SlotState& state, size_t c) { return int{state.freqTimeoutMs[c]}; });
}

int qor_k690_SetLowPassFilter_Us(int slot, int channel, unsigned int microseconds) {
  return onModule(slot, channel, {}, [&](const Module& module, SlotState& state) {
    return setFilterWidth(module, state, channel, microseconds);
  });
}

int qor_k690_ReadLowPassFilter_Us(int slot, int channel, int* microseconds) {
  return onModule(slot, channel, {microseconds}, [&](const Module&, SlotState& state) {
    *microseconds = state.lpfWidthUs[static_cast<size_t>(filterGroup(channel))];
    return QOR_K690_OK;
  });
}

void qor_k690_SetLowPassFilter_Status(int slot, int channel, int on) {
  onModule(slot, channel, {}, [&](const Module& module, SlotState& state) {
    setFilterStatus(module, state, channel, on != 0);
    return QOR_K690_OK;
  });
}

void qor_k690_ReadLowPassFilter_Status(int slot, int channel, int* on) {
  onRecord(slot, channel, {on}, [&](SlotState& state, size_t c) {
    *on = (state.lpfEnable >> c) & 1;
    return QOR_K690_OK;
  });
}

int qor_k690_SetXorRegister(int slot, int channel, int on) {
  return onModule(slot, channel, {}, [&](const Module& module, SlotState& state) {
    return setXor(module, state, channel, on != 0);
  });
}

int qor_k690_ReadXorRegister(int slot, int channel, int* on) {
  return onRecord(slot, channel, {on}, [&](SlotState& state, size_t c) {
    *on = (state.xorShadow >> c) & 1;
    return QOR_K690_OK;
  });
}

int qor_k690_ReadDI_Xor(int slot, int* inputs) {
  // Channel 0 is passed only so that the module check's channel test passes; all eight inputs come
  // back in one int.
  return onModule(slot, 0, {inputs}, [&](const Module& module, SlotState&) {
    return readInputs(module, kDiXorLow, kDiXorHigh, *inputs);
  });
}

int qor_k690_ReadDI_XorLPF(int slot, int* inputs) {
  return onModule(slot, 0, {inputs}, [&](const Module& module, SlotState&) {
    return readInputs(module, kDiFilteredLow, kDiFilteredHigh, *inputs);
  });
}

int qor_k690_EepReadWord(int slot, int address, int* value) {
  // A null pointer is refused before anything else, and *value is zeroed so every later failure
  // returns 0.
  if (value == nullptr) return QOR_K690_ERR_ARGUMENT;
  *value = 0;
  // The address is tested only for a valid slot number, so a bad slot reports QOR_K690_ERR_SLOT,
  // while a bad address reports QOR_K690_ERR_RANGE before any module check.
  if (slotState(slot) != nullptr && !validAddress(address)) return QOR_K690_ERR_RANGE;
  return onModule(slot, 0, {}, [&](const Module& module, SlotState&) {
    *value = readWord(module, address);
    return QOR_K690_OK;
  });
}

int qor_k690_EepWriteWord(int slot, int address, int value) {
  return onModule(slot, 0, {}, [&](const Module& module, SlotState&) {
    // storeWord tests the address after write enable, so a bad address still runs the settling
    // sleep and write disable.
    return storeWord(module, address, value);
  });
}

int qor_k690_EepWriteEnable(int slot) {
  return onModule(slot, 0, {}, [](const Module& module, SlotState&) {
    writeEnable(module);
    return QOR_K690_OK;
  });
}

int qor_k690_EepWriteDisable(int slot) {
  return onModule(slot, 0, {}, [](const Module& module, SlotState&) {
    writeDisable(module);
    return QOR_K690_OK;
  });
}

int qor_k690_GetLibVersion(void) {
  return QOR_K690_LIB_VERSION;
}

char* qor_k690_GetLibDate(char* buffer) {
  if (buffer == nullptr) return nullptr;
  // Copies QOR_K690_LIB_DATE_SIZE bytes including the terminator; the caller's buffer must hold
  // that many.
  std::memcpy(buffer, kLibraryDate, sizeof kLibraryDate);
  return buffer;
}

}  // extern "C"

int k690_ClrCnt_All(int slot) {
  return onModule(slot, 0, {}, clearAll);
}

// Stores the three values unchecked, with no module check; initDriver overwrites them with its
// defaults.
int k690_SetFreqUpdateTime(int slot, int first, int second, int third) {
  SlotState* state = slotState(slot);
  if (state == nullptr) return QOR_K690_ERR_SLOT;
  state->updateTime = {first, second, third};
  return QOR_K690_OK;
}

void k690_ReadFreqUpdateTime(int slot, int* first, int* second, int* third) {
  const SlotState* state = slotState(slot);
  // A bad slot or any null pointer leaves all three outputs unwritten, with no error returned.
  if (state == nullptr || anyNull({first, second, third})) return;
  *first = state->updateTime[0];
  *second = state->updateTime[1];
  *third = state->updateTime[2];
}

int qor_k690_AutoScan() {
  // Reports success without scanning any slot.
  return QOR_K690_OK;
}
