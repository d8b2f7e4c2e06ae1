// The library's exports: thin wrappers that build the handle record from the
// flat arguments (or take the caller's) and run the command functions. Their
// linkage and symbol names come from the build's export header.
#include "commands.h"
#include "this_build.h"

// Places the assembler directives from VARN_HART_SYMBOL_VERSIONS at file scope, so that they apply
// to the export symbols defined below.
__asm__(VARN_HART_SYMBOL_VERSIONS);

using namespace varn::hart;

namespace {

// The record of a flat export; false when a controller build's code names no
// module (only 0 to 255 and 256 + slot 0 to 17 do).
bool recordFor(Port port, int16_t code, uint16_t checksum, Initk780hCP& record) {
  // Controller builds keep a port handle and decode the code into an address or a slot; varnhart
  // keeps the port number and takes the code as an address as it stands.
  if constexpr (kBuild.controller) {
    record.portHandle = static_cast<int32_t>(port);
    // The caller's port setting: with the checksum on, replies carry digits
    // that must come off before anything is read.
    record.checksum = checksum;
    // Example: code 12 gives address 12 and slot -1, so the remote form "$0CM" goes out; code 258
    // gives address 0 and slot 2.
    if (code >= 0 && code <= 255) {
      record.address = code;
      record.slot = -1;
    } else if (code >= HART_SLOT_CODE_BASE && code <= HART_SLOT_CODE_LAST) {
      // The slot form writes "00" itself, so the address is unused there; slot 0 or more is what
      // makes usesSlotForm choose that form.
      record.address = 0;
      record.slot = static_cast<int16_t>(code - HART_SLOT_CODE_BASE);
    } else {
      // Negative codes and codes past the slot range stop here, before any port traffic; flat
      // turns this into HART_ERR_MODULE_CODE.
      return false;
    }
  } else {
    record.port = static_cast<uint8_t>(port);
    // Any code goes to the remote form, negatives included, which CommandText::format prints as
    // their 32-bit pattern. Slot -1 keeps usesSlotForm false.
    record.address = code;  // always a remote module on a PC
    record.slot = -1;
    record.checksum = checksum;
  }
  return true;
}

template <typename Run>
int32_t flat(Port port, int16_t code, uint16_t checksum, Run run) {
  // The record starts zeroed on every call, so the fields this build does not set (port on
  // controllers, portHandle on varnhart) stay zero and nothing carries over between calls.
  Initk780hCP record{};
  // A rejected code returns before run, so the command function never runs and no output is
  // written.
  if (!recordFor(port, code, checksum, record)) return HART_ERR_MODULE_CODE;
  return run(record);
}

}  // namespace

// The lambda captures the output pointer and time-out by reference; that holds because flat calls
// run before it returns.
int32_t hart_GetModuleName(Port port, int16_t code, char* text, uint16_t checksum,
                           uint16_t timeout) {
  return flat(port, code, checksum,
              [&](const Initk780hCP& r) { return getModuleName(r, text, timeout); });
}

int32_t hart_GetFwVersion(Port port, int16_t code, char* text, uint16_t checksum,
                          uint16_t timeout) {
  return flat(port, code, checksum,
              [&](const Initk780hCP& r) { return getFirmwareVersion(r, text, timeout); });
}

int32_t hart_SetModuleConfig(const Initk780hCP* record, uint8_t newAddress, uint8_t baudCode,
                             uint8_t checksumEnable, uint8_t dataFormat, uint16_t timeout) {
  // Record-taking exports use the caller's record as it is, with none of recordFor's code checks,
  // and record must point to a record. The checks on dataFormat and checksumEnable happen only for
  // a remote-form record.
  return setModuleConfig(*record, newAddress, baudCode, checksumEnable, dataFormat, timeout);
}

int32_t hart_GetModuleConfig(const Initk780hCP* record, char* text, uint16_t timeout) {
  return getModuleConfig(*record, text, timeout);
}

int32_t hart_GetModRstSta(Port port, int16_t code, uint8_t* status, uint16_t checksum,
                          uint16_t timeout) {
  return flat(port, code, checksum,
              [&](const Initk780hCP& r) { return getResetStatus(r, status, timeout); });
}

int32_t hart_GetModInitSta(Port port, int16_t code, uint8_t* status, uint16_t checksum,
                           uint16_t timeout) {
  return flat(port, code, checksum,
              [&](const Initk780hCP& r) { return getInitStatus(r, status, timeout); });
}

int32_t hart_GetModDBSta(Port port, int16_t code, uint8_t* status, uint16_t checksum,
                         uint16_t timeout) {
  return flat(port, code, checksum,
              [&](const Initk780hCP& r) { return getDbStatus(r, status, timeout); });
}

int32_t hart_GetWDTStatus(Port port, int16_t code, uint16_t* status, uint16_t checksum,
                          uint16_t timeout) {
  return flat(port, code, checksum,
              [&](const Initk780hCP& r) { return getWatchdogStatus(r, status, timeout); });
}

int32_t hart_RstWDTStatus(Port port, int16_t code, uint16_t checksum, uint16_t timeout) {
  return flat(port, code, checksum,
              [&](const Initk780hCP& r) { return resetWatchdogStatus(r, timeout); });
}

int32_t hart_GetWDTConfig(Port port, int16_t code, uint8_t* enable, uint8_t* value,
                          uint16_t checksum, uint16_t timeout) {
  return flat(port, code, checksum,
              [&](const Initk780hCP& r) { return getWatchdogConfig(r, enable, value, timeout); });
}

int32_t hart_SetWDTConfig(Port port, int16_t code, uint8_t enable, uint8_t value, uint16_t checksum,
                          uint16_t timeout) {
  return flat(port, code, checksum,
              [&](const Initk780hCP& r) { return setWatchdogConfig(r, enable, value, timeout); });
}

int32_t hart_Send(Port port, int16_t code, const HTSndFrame* request, uint8_t channel,
                  uint16_t checksum, uint16_t timeout) {
  return flat(port, code, checksum,
              [&](const Initk780hCP& r) { return sendHartRequest(r, request, channel, timeout); });
}

int32_t hart_Recv(Port port, int16_t code, HTRcvFrame* reply, uint8_t channel, uint16_t checksum,
                  uint16_t timeout) {
  return flat(port, code, checksum,
              [&](const Initk780hCP& r) { return readHartReply(r, reply, channel, timeout); });
}

// Same command as hart_Recv, but over the caller's record instead of one built from a code.
int32_t ReadHARTslvInfo(const Initk780hCP* record, HTRcvFrame* reply, uint8_t channel,
                        uint16_t timeout) {
  return readHartReply(*record, reply, channel, timeout);
}

int32_t hart_SetZeroCal(Port port, int16_t code, uint8_t channel, uint16_t checksum,
                        uint16_t timeout) {
  return flat(port, code, checksum,
              [&](const Initk780hCP& r) { return calibrateZero(r, channel, timeout); });
}

int32_t hart_SetFullCal(Port port, int16_t code, uint8_t channel, uint16_t checksum,
                        uint16_t timeout) {
  return flat(port, code, checksum,
              [&](const Initk780hCP& r) { return calibrateFull(r, channel, timeout); });
}

int32_t hart_ClrAllChHLVal(Port port, int16_t code, uint8_t highLow, uint16_t checksum,
                           uint16_t timeout) {
  // Any nonzero highLow selects the high latch; 0 selects the low one.
  return flat(port, code, checksum,
              [&](const Initk780hCP& r) { return clearLatches(r, highLow != 0, timeout); });
}

int32_t hart_ClrChHLVal(Port port, int16_t code, uint8_t highLow, uint8_t channel,
                        uint16_t checksum, uint16_t timeout) {
  return flat(port, code, checksum,
              [&](const Initk780hCP& r) { return clearLatch(r, highLow != 0, channel, timeout); });
}

int32_t hart_ReadChHLfVal(Port port, int16_t code, uint8_t highLow, uint8_t channel, float* value,
                          uint16_t checksum, uint16_t timeout) {
  return flat(port, code, checksum, [&](const Initk780hCP& r) {
    return readLatchReal(r, highLow != 0, channel, value, timeout);
  });
}

int32_t hart_ReadChHLhVal(Port port, int16_t code, uint8_t highLow, uint8_t channel,
                          uint32_t* value, uint16_t checksum, uint16_t timeout) {
  return flat(port, code, checksum, [&](const Initk780hCP& r) {
    return readLatchHex(r, highLow != 0, channel, value, timeout);
  });
}

int32_t hart_ReadAllChHLfVal(Port port, int16_t code, uint8_t highLow, float* values,
                             uint16_t checksum, uint16_t timeout) {
  return flat(port, code, checksum, [&](const Initk780hCP& r) {
    return readLatchesReal(r, highLow != 0, values, timeout);
  });
}

int32_t hart_ReadAllChHLhVal(Port port, int16_t code, uint8_t highLow, int16_t* values,
                             uint16_t checksum, uint16_t timeout) {
  return flat(port, code, checksum, [&](const Initk780hCP& r) {
    return readLatchesHex(r, highLow != 0, values, timeout);
  });
}

int32_t hart_ReadChfVal(Port port, int16_t code, uint8_t channel, float* value, uint16_t checksum,
                        uint16_t timeout) {
  return flat(port, code, checksum,
              [&](const Initk780hCP& r) { return readChannelReal(r, channel, value, timeout); });
}

int32_t hart_ReadChhVal(Port port, int16_t code, uint8_t channel, int16_t* value, uint16_t checksum,
                        uint16_t timeout) {
  return flat(port, code, checksum,
              [&](const Initk780hCP& r) { return readChannelHex(r, channel, value, timeout); });
}

int32_t hart_ReadAllfVal(Port port, int16_t code, float* values, uint16_t checksum,
                         uint16_t timeout) {
  return flat(port, code, checksum,
              [&](const Initk780hCP& r) { return readAllReal(r, values, timeout); });
}

int32_t hart_ReadAllhVal(Port port, int16_t code, int16_t* values, uint16_t checksum,
                         uint16_t timeout) {
  return flat(port, code, checksum,
              [&](const Initk780hCP& r) { return readAllHex(r, values, timeout); });
}

// Returns the compile-time HART_LIB_VERSION without touching any port.
int32_t hart_GetLibVer(void) {
  return HART_LIB_VERSION;
}
