// The tag families: what one call hands its family (the call's context, and
// the read tag or run of tags, or the written item), and the families'
// entry points. Each family lives in a source unit of its own;
// keyword_table.h says which family serves what, family_services.cpp which
// entry point that is.
#pragma once

#include <cstddef>
#include <string_view>

#include "driver_state.h"
#include "exchange.h"
#include "host_text.h"
#include "outcome.h"
#include "written_values.h"

namespace varn::driver {

// What one start call hands its families: the parsed address fields of the
// tag being served, the header's suffix digit and keyword, the ports and
// settings they may use, what modules keep between tags, the stores they
// fill, the last error they record and the call's serial buffers. Built by
// the group loop and the write path from the process-wide state.
struct TagContext {
  const Fields& fields;
  int suffixDigit;
  std::string_view keyword;  // the header copy's keyword
  const LineSettings& line;
  const Ports& ports;
  const SlotTables& slots;
  ModuleMemory& modules;
  Stores& stores;
  ErrorRecord& errors;
  SerialBuffers& buffers;
};

// One read tag, or a run of tags served by one operation.
struct ReadTag {
  std::size_t position = 0;   // store position of the first tag
  std::size_t runLength = 1;  // tags the run covers, the first included
  std::size_t groupEnd = 1;   // positions of the group that are served (at most the stores')
  bool onBoard = false;       // the branch the route decision took
  HostView header;            // as the host passed it
  HostView address;           // of the first tag
  HostView station;
};

struct WriteTag {
  HostView header;
  HostView address;
  const Value& value;
};

using ReadFn = Outcome (*)(TagContext& call, const ReadTag& tag);
using WriteFn = Outcome (*)(TagContext& call, const WriteTag& tag);
using LongestRunFn = int (*)(const Fields&);  // longest run of a run family

// Remote points (remote_points.cpp).
int inputCountRun(const Fields& fields);
// One qor_ReadAIAll as a run: the k-th tag takes channel field 5 + k (remote
// modules, and serial slot modules with the slot-bus handle).
Outcome readAnalogRun(TagContext& call, int handle, int slot, const ReadTag& tag);
Outcome readRemoteDi(TagContext& call, const ReadTag& tag);
Outcome readRemoteDo(TagContext& call, const ReadTag& tag);
Outcome readRemoteAi(TagContext& call, const ReadTag& tag);
Outcome readRemoteAo(TagContext& call, const ReadTag& tag);
Outcome readRemoteCounter(TagContext& call, const ReadTag& tag);
Outcome readRemoteDiCounter(TagContext& call, const ReadTag& tag);
Outcome writeRemoteDo(TagContext& call, const WriteTag& tag);
Outcome writeRemoteAo(TagContext& call, const WriteTag& tag);
Outcome writeRemoteCounter(TagContext& call, const WriteTag& tag);
Outcome writeRemoteDiCounter(TagContext& call, const WriteTag& tag);

// Slot modules through the SDK, and through their libraries where field 1 is
// negative (local_points.cpp).
Outcome readLocalDi(TagContext& call, const ReadTag& tag);
Outcome readLocalDo(TagContext& call, const ReadTag& tag);
Outcome readLocalAi(TagContext& call, const ReadTag& tag);
Outcome readLocalAo(TagContext& call, const ReadTag& tag);
Outcome readLocalCounter(TagContext& call, const ReadTag& tag);
Outcome readLocalDiCounter(TagContext& call, const ReadTag& tag);
Outcome writeLocalDo(TagContext& call, const WriteTag& tag);
Outcome writeLocalAo(TagContext& call, const WriteTag& tag);
Outcome writeLocalCounter(TagContext& call, const WriteTag& tag);
Outcome writeLocalDiCounter(TagContext& call, const WriteTag& tag);

// PWM module K650 (pwm_module.cpp), QLINK master K670 (qlink_module.cpp), and
// "Encoder", which no module serves (slot_modules.cpp).
Outcome readPwm(TagContext& call, const ReadTag& tag);
Outcome writePwm(TagContext& call, const WriteTag& tag);
int qlinkRun(const Fields& fields);
Outcome readQlink(TagContext& call, const ReadTag& tag);
Outcome writeQlink(TagContext& call, const WriteTag& tag);
Outcome writeEncoder(TagContext& call, const WriteTag& tag);

// Front-panel devices (panel_devices.cpp).
Outcome writeBacklight(TagContext& call, const WriteTag& tag);
Outcome writeLed(TagContext& call, const WriteTag& tag);
Outcome readBuzzer(TagContext& call, const ReadTag& tag);
Outcome writeBuzzer(TagContext& call, const WriteTag& tag);

// Temperature/humidity module (temperature_humidity.cpp).
Outcome readTemperatureHumidity(TagContext& call, const ReadTag& tag);

// Raw module commands (raw_command.cpp).
Outcome readRawCommand(TagContext& call, const ReadTag& tag);
Outcome writeRawCommand(TagContext& call, const WriteTag& tag);

// Gateway (gateway.cpp).
Outcome readGateway(TagContext& call, const ReadTag& tag);
Outcome writeGateway(TagContext& call, const WriteTag& tag);

// HART tags (hart_tags.cpp).
int hartDataRun(const Fields& fields);
Outcome readHartText(TagContext& call, const ReadTag& tag);
Outcome readHartData(TagContext& call, const ReadTag& tag);

// Expansion-board tags, CE line (board_tags.cpp).
Outcome readBoardDi(TagContext& call, const ReadTag& tag);
Outcome writeBoardDo(TagContext& call, const WriteTag& tag);
Outcome readBoardAi(TagContext& call, const ReadTag& tag);
Outcome writeBoardAo(TagContext& call, const WriteTag& tag);

}  // namespace varn::driver
