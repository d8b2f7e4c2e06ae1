// Module identity, configuration, status and watchdog: one command, one reply
// whose data start at index 3 (after "!" and the module's address).
#include <algorithm>
#include <cstring>

#include "commands.h"
#include "exchange.h"

namespace varn::hart {
namespace {

constexpr size_t kDataStart = 3;

// Copies text into a caller's text output, cut to what the output holds.
void copyText(char* out, std::string_view text) {
  const size_t length = std::min(text.size(), static_cast<size_t>(HART_TEXT_SIZE - 1));
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

int32_t readText(const Initk780hCP& record, Command command, char* text, uint16_t timeout) {
  const CommandText line = CommandText::format(command, record);
  Reply reply;
  if (const int32_t result = transact(record, command, line, reply, timeout); result != HART_OK) {
    return result;  // a transport code, even one that equals a library code
  }
  if (!leadMatches(reply, line)) {
    copyText(text, reply.view());  // the caller still gets the reply it had
    return HART_ERR_FIRST_CHARACTER;
  }
  copyText(text, reply.from(kDataStart));
  return HART_OK;
}

template <typename Number>
int32_t readNumber(const Initk780hCP& record, Command command, Number* number, uint16_t timeout) {
  const CommandText line = CommandText::format(command, record);
  Reply reply;
  if (const int32_t result = exchange(record, command, line, reply, timeout); result != HART_OK) {
    return result;
  }
  *number = static_cast<Number>(decimalAt(reply, kDataStart));  // truncated to the output's width
  return HART_OK;
}

int32_t acknowledge(const Initk780hCP& record, const CommandText& line, Command command,
                    uint16_t timeout) {
  Reply reply;
  return exchange(record, command, line, reply, timeout);
}

}  // namespace

int32_t getModuleName(const Initk780hCP& record, char* text, uint16_t timeout) {
  return readText(record, Command::ModuleName, text, timeout);
}

int32_t getFirmwareVersion(const Initk780hCP& record, char* text, uint16_t timeout) {
  return readText(record, Command::FirmwareVersion, text, timeout);
}

int32_t getModuleConfig(const Initk780hCP& record, char* text, uint16_t timeout) {
  return readText(record, Command::GetConfig, text, timeout);
}

int32_t setModuleConfig(const Initk780hCP& record, uint8_t newAddress, uint8_t baudCode,
                        uint8_t checksumEnable, uint8_t dataFormat, uint16_t timeout) {
  uint8_t configuration = 0;  // the slot form sends 0 and tests nothing
  if (!usesSlotForm(record)) {
    if (dataFormat > 3) return HART_ERR_DATA_FORMAT;
    if (checksumEnable > 1) return HART_ERR_CHECKSUM_ENABLE;
    configuration = static_cast<uint8_t>(checksumEnable << 6 | dataFormat);
  }
  const CommandText line =
      CommandText::format(Command::SetConfig, record, newAddress, baudCode, configuration);
  Reply reply;
  return exchange(record, Command::SetConfig, line, reply, timeout, SlotSteps::ConfigTimeout);
}

int32_t getResetStatus(const Initk780hCP& record, uint8_t* status, uint16_t timeout) {
  return readNumber(record, Command::ResetStatus, status, timeout);
}

int32_t getInitStatus(const Initk780hCP& record, uint8_t* status, uint16_t timeout) {
  return readNumber(record, Command::InitStatus, status, timeout);
}

int32_t getDbStatus(const Initk780hCP& record, uint8_t* status, uint16_t timeout) {
  return readNumber(record, Command::DbStatus, status, timeout);
}

int32_t getWatchdogStatus(const Initk780hCP& record, uint16_t* status, uint16_t timeout) {
  return readNumber(record, Command::WatchdogStatus, status, timeout);
}

int32_t resetWatchdogStatus(const Initk780hCP& record, uint16_t timeout) {
  return acknowledge(record, CommandText::format(Command::WatchdogReset, record),
                     Command::WatchdogReset, timeout);
}

int32_t getWatchdogConfig(const Initk780hCP& record, uint8_t* enable, uint8_t* value,
                          uint16_t timeout) {
  const CommandText line = CommandText::format(Command::WatchdogGetConfig, record);
  Reply reply;
  if (const int32_t result = exchange(record, Command::WatchdogGetConfig, line, reply, timeout);
      result != HART_OK) {
    return result;
  }
  *enable = reply.at(kDataStart) == '0' ? 0 : 1;
  // Read with the decimal conversion although the set command writes it as hex
  // digits (1E reads back as 1): that is the interface.
  *value = static_cast<uint8_t>(decimalAt(reply, kDataStart + 1));
  return HART_OK;
}

int32_t setWatchdogConfig(const Initk780hCP& record, uint8_t enable, uint8_t value,
                          uint16_t timeout) {
  return acknowledge(record, CommandText::format(Command::WatchdogSetConfig, record, enable, value),
                     Command::WatchdogSetConfig, timeout);
}

}  // namespace varn::hart
