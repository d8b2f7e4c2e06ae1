// varnhart's transport: the PC serial library's exchange (Uart ordinal 7).
#include "pcuart.h"
#include "transport.h"

namespace varn::hart::transport {

int32_t sendCommand(const Initk780hCP& record, const char* command, char* reply, uint16_t timeout) {
  uint16_t unused = 0;  // an output the exchange fills and nobody reads
  return Uart_SendCmd(record.port, command, reply, timeout, record.checksum, &unused);
}

}  // namespace varn::hart::transport
