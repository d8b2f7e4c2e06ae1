// The command functions, over a handle record. The exports build the record
// (flat exports) or take the caller's and call these. Outputs are written
// only when the reply has passed its checks, except where a function says so.
#pragma once

#include <cstdint>

#include "hart_io.h"

namespace varn::hart {

// identity.cpp: identity, configuration, status and watchdog.
int32_t getModuleName(const Initk780hCP& record, char* text, uint16_t timeout);
int32_t getFirmwareVersion(const Initk780hCP& record, char* text, uint16_t timeout);
int32_t getModuleConfig(const Initk780hCP& record, char* text, uint16_t timeout);
int32_t setModuleConfig(const Initk780hCP& record, uint8_t newAddress, uint8_t baudCode,
                        uint8_t checksumEnable, uint8_t dataFormat, uint16_t timeout);
int32_t getResetStatus(const Initk780hCP& record, uint8_t* status, uint16_t timeout);
int32_t getInitStatus(const Initk780hCP& record, uint8_t* status, uint16_t timeout);
int32_t getDbStatus(const Initk780hCP& record, uint8_t* status, uint16_t timeout);
int32_t getWatchdogStatus(const Initk780hCP& record, uint16_t* status, uint16_t timeout);
int32_t resetWatchdogStatus(const Initk780hCP& record, uint16_t timeout);
int32_t getWatchdogConfig(const Initk780hCP& record, uint8_t* enable, uint8_t* value,
                          uint16_t timeout);
int32_t setWatchdogConfig(const Initk780hCP& record, uint8_t enable, uint8_t value,
                          uint16_t timeout);

// passthrough.cpp: HART requests to field devices and their replies.
int32_t sendHartRequest(const Initk780hCP& record, const HTSndFrame* request, uint8_t channel,
                        uint16_t timeout);
int32_t readHartReply(const Initk780hCP& record, HTRcvFrame* reply, uint8_t channel,
                      uint16_t timeout);

// analog.cpp: calibration, channel values and high/low latches. high selects
// the high latch, otherwise the low one.
int32_t calibrateZero(const Initk780hCP& record, uint8_t channel, uint16_t timeout);
int32_t calibrateFull(const Initk780hCP& record, uint8_t channel, uint16_t timeout);
int32_t clearLatches(const Initk780hCP& record, bool high, uint16_t timeout);
int32_t clearLatch(const Initk780hCP& record, bool high, uint8_t channel, uint16_t timeout);
int32_t readLatchReal(const Initk780hCP& record, bool high, uint8_t channel, float* value,
                      uint16_t timeout);
int32_t readLatchHex(const Initk780hCP& record, bool high, uint8_t channel, uint32_t* value,
                     uint16_t timeout);
int32_t readLatchesReal(const Initk780hCP& record, bool high, float* values, uint16_t timeout);
int32_t readLatchesHex(const Initk780hCP& record, bool high, int16_t* values, uint16_t timeout);
int32_t readChannelReal(const Initk780hCP& record, uint8_t channel, float* value, uint16_t timeout);
int32_t readChannelHex(const Initk780hCP& record, uint8_t channel, int16_t* value,
                       uint16_t timeout);
int32_t readAllReal(const Initk780hCP& record, float* values, uint16_t timeout);
int32_t readAllHex(const Initk780hCP& record, int16_t* values, uint16_t timeout);

}  // namespace varn::hart
