// Message texts of the platform error codes, one row per code.
#include <array>

#include "qor_errors.h"

namespace {

// One row of the table: a code and a string literal that lives for the whole process.
struct ErrorText {
  int code;
  const char* text;
};

// The size, 32, must equal the row count. More rows fail to compile; fewer leave trailing rows
// with code 0 and a null text. A code listed twice always yields its first row.
constexpr std::array<ErrorText, 32> kErrorTexts{{
    {QOR_OK, "success"},
    {QOR_ERR_TIMEOUT, "no reply within the port's time-out"},
    {QOR_ERR_CHECKSUM, "reply checksum does not match"},
    {QOR_ERR_REPLY_TOO_LONG, "reply longer than the reply buffer"},
    {QOR_ERR_AI_UNDER_RANGE, "analog input under range"},
    {QOR_ERR_AI_OVER_RANGE, "analog input over range"},
    {QOR_ERR_REJECTED, "the module rejected the command"},
    {QOR_ERR_BAD_REPLY, "malformed reply"},
    {QOR_ERR_PORT_NOT_OPEN, "port handle is not open"},
    {QOR_ERR_PORT_TEXT, "malformed port-open text"},
    {QOR_ERR_UNKNOWN_PORT, "no device for the port name"},
    {QOR_ERR_DEVICE, "serial device error"},
    {QOR_ERR_ARGUMENT, "invalid argument"},
    {QOR_ERR_CHANNEL_RANGE, "channel out of range"},
    {QOR_ERR_ADDRESS_RANGE, "module address out of range"},
    {QOR_ERR_SLOT_RANGE, "slot out of range"},
    {QOR_ERR_NO_MODULE, "no module in the slot"},
    {QOR_ERR_WRONG_MODULE, "wrong kind of module in the slot"},
    {QOR_ERR_TOO_MANY_PORTS, "too many open ports"},
    {QOR_ERR_PORT_IN_USE, "the device is already open through another handle"},
    {QOR_ERR_COMMAND_TOO_LONG, "command too long"},
    {QOR_ERR_NOT_SLOT_BUS, "the port is not the slot-bus port"},
    {QOR_ERR_IO_OFFSET, "I/O offset outside the I/O space"},
    {QOR_ERR_CHANNEL_MODE, "the channel is not in the mode this operation needs"},
    {QOR_ERR_NOT_STARTED, "not started: its Init call has not run"},
    {QOR_ERR_BAUD_RATE, "baud rate not supported by the port"},
    {QOR_ERR_DEVICE_LOST, "the device went away; the port reopens it when it is back"},
    {QOR_ERR_NO_CONTROLLER, "no controller: no slots, registers, panel or board"},
    {QOR_ERR_CONTROL_CHARACTER, "control character inside the reply"},
    {QOR_ERR_BACKEND_LOAD, "the controller backend did not load"},
    {QOR_ERR_BACKEND_OLD, "the controller backend is of an older version"},
    {QOR_ERR_BACKEND_FOREIGN, "the controller backend's table is foreign"},
}};

}  // namespace

// A linear scan over the rows. The returned pointer is a string literal, so the caller never frees
// it and may keep it. C linkage lets C callers reach it by this plain name.
extern "C" const char* qor_ErrorText(int code) {
  for (const auto& entry : kErrorTexts) {
    if (entry.code == code) return entry.text;
  }
  // Any code without a row, such as a negative one, gets this fixed text rather than null.
  return "unknown error";
}
