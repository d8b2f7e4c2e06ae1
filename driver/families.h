// The tag families: what one read tag (or run of tags) or one written item
// hands to its family, and the families' entry points. Each family lives in a
// source unit of its own; keyword_table.cpp says which serves what.
#pragma once

#include <cstddef>
#include <string_view>

#include "driver_state.h"
#include "host_text.h"
#include "outcome.h"

namespace varn::driver {

// One read tag, or a run of tags served by one operation. The parsed fields
// are in state().fields.
struct ReadTag {
  std::size_t position = 0;   // store position of the first tag
  std::size_t runLength = 1;  // tags the run covers, the first included
  std::size_t groupEnd = 1;   // positions of the group that are served (at most the stores')
  HostView header;            // as the host passed it
  HostView address;           // of the first tag
  HostView station;
};

struct WriteTag {
  HostView header;
  HostView address;
  const Value& value;
};

using ReadFn = Outcome (*)(const ReadTag&);
using WriteFn = Outcome (*)(const WriteTag&);
using LongestRunFn = int (*)(const Fields&);  // longest run of a run family

// Remote points (remote_points.cpp).
int inputCountRun(const Fields& fields);
// One qor_ReadAIAll as a run: the k-th tag takes channel field 5 + k (remote
// modules, and serial slot modules with the slot-bus handle).
Outcome readAnalogRun(int handle, int slot, const ReadTag& tag);
Outcome readRemoteDi(const ReadTag& tag);
Outcome readRemoteDo(const ReadTag& tag);
Outcome readRemoteAi(const ReadTag& tag);
Outcome readRemoteAo(const ReadTag& tag);
Outcome readRemoteCounter(const ReadTag& tag);
Outcome readRemoteDiCounter(const ReadTag& tag);
Outcome writeRemoteDo(const WriteTag& tag);
Outcome writeRemoteAo(const WriteTag& tag);
Outcome writeRemoteCounter(const WriteTag& tag);
Outcome writeRemoteDiCounter(const WriteTag& tag);

// Slot modules through the SDK, and through their libraries where field 1 is
// negative (local_points.cpp).
Outcome readLocalDi(const ReadTag& tag);
Outcome readLocalDo(const ReadTag& tag);
Outcome readLocalAi(const ReadTag& tag);
Outcome readLocalAo(const ReadTag& tag);
Outcome readLocalCounter(const ReadTag& tag);
Outcome readLocalDiCounter(const ReadTag& tag);
Outcome writeLocalDo(const WriteTag& tag);
Outcome writeLocalAo(const WriteTag& tag);
Outcome writeLocalCounter(const WriteTag& tag);
Outcome writeLocalDiCounter(const WriteTag& tag);

// PWM module K650 (pwm_module.cpp), QLINK master K670 (qlink_module.cpp), and
// "Encoder", which no module serves (slot_modules.cpp).
Outcome readPwm(const ReadTag& tag);
Outcome writePwm(const WriteTag& tag);
int qlinkRun(const Fields& fields);
Outcome readQlink(const ReadTag& tag);
Outcome writeQlink(const WriteTag& tag);
Outcome writeEncoder(const WriteTag& tag);

// Front-panel devices (panel_devices.cpp).
Outcome writeBacklight(const WriteTag& tag);
Outcome writeLed(const WriteTag& tag);
Outcome readBuzzer(const ReadTag& tag);
Outcome writeBuzzer(const WriteTag& tag);

// Temperature/humidity module (temperature_humidity.cpp).
Outcome readTemperatureHumidity(const ReadTag& tag);

// Raw module commands (raw_command.cpp).
Outcome readRawCommand(const ReadTag& tag);
Outcome writeRawCommand(const WriteTag& tag);

// Gateway (gateway.cpp).
Outcome readGateway(const ReadTag& tag);
Outcome writeGateway(const WriteTag& tag);

// HART tags (hart_tags.cpp).
int hartDataRun(const Fields& fields);
Outcome readHartText(const ReadTag& tag);
Outcome readHartData(const ReadTag& tag);

// Expansion-board tags, CE line (board_tags.cpp).
Outcome readBoardDi(const ReadTag& tag);
Outcome writeBoardDo(const WriteTag& tag);
Outcome readBoardAi(const ReadTag& tag);
Outcome writeBoardAo(const WriteTag& tag);

// Shared by the families (family_support.cpp).

// Sends the command buffer on the port and receives the reply into the reply
// buffer, which always ends up NUL-terminated. The SDK's result, unexamined.
int sendCommand(int handle);

// The reply layer for the families that read replies: sends the command
// buffer, applies the failure rule, then hands back the reply's body (one
// trailing carriage return cut; with checksum on, the two checksum digits
// verified and cut, QOR_ERR_CHECKSUM when they do not hold).
Outcome exchangeForBody(int handle, bool checksum, std::string_view& body);

// A failure found by the driver's own reply checks (QOR_ERR_BAD_REPLY,
// QOR_ERR_REJECTED, QOR_ERR_CHECKSUM), kept as the last error as the SDK's are.
Outcome replyFailure(int32_t code);

// A module's reject: a body that starts with "?".
bool isReject(std::string_view body);

// The failure of a reply body that is not the accepted shape: a "?" reject
// gives QOR_ERR_REJECTED, anything else QOR_ERR_BAD_REPLY.
Outcome unacceptedReply(std::string_view body);

// The stores of a read group. Each marks its position served; the finishing
// call delivers served positions only.
void storeInteger(std::size_t position, int32_t value);
void storeReal(std::size_t position, float value);
void storeTh(std::size_t position, float value);
void storeQlink(std::size_t position, int32_t value);
// Stores a reply of the serial line as the text of a text store position, cut
// to the entry; positions past the text store keep nothing (the finishing
// call reports them missing).
void storeText(std::size_t position, const char* reply);

// The written value as the record's type gives it (integer, real or text); a
// record whose type is not set (0) is read as the family's own type, as hosts
// that leave it unset expect. UDRV_STATUS_BAD_VALUE when the value does not
// convert: a text that is not a decimal number, a non-finite real, a real
// that is not a whole number or not in 32 bits for an integer, another type.
Outcome writtenInteger(const Value& value, int32_t& integer);
Outcome writtenReal(const Value& value, double& real);

// Host double to the single precision of the SDK; values past the float range
// become infinities instead of undefined conversions.
float narrowToFloat(double value);

}  // namespace varn::driver
