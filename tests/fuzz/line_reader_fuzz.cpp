// Fuzzes the line reader and the checksum check as a reply meets them: the
// input's bytes arrive on a real descriptor (one end of a socket pair, the
// other end closed after them), the port reads its lines one after the
// other and checks and cuts each one's checksum digits.
//
// Input: a flags byte (bit 0 a reply buffer of 16 bytes instead of the full
// reply size, so that long lines are cut), then the bytes on the wire.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "line_framing.h"
#include "qor_errors.h"
#include "serial_port.h"

namespace {

constexpr size_t kFullReply = 1024;
constexpr size_t kShortReply = 16;
// More than this would fill the socket's buffer before the reader starts.
constexpr size_t kMaxWireBytes = 64 * 1024;

// What the reader hands back, and the checksum check on it.
void checkLine(std::string_view line) {
  // Nothing the reader hands back holds a control character.
  for (const char c : line) {
    if (varn::protocol::isControlCharacter(static_cast<unsigned char>(c))) std::abort();
  }
  std::string_view text;
  const bool matches = varn::protocol::checksumMatches(line);
  if (varn::protocol::stripChecksum(line, text) != matches) std::abort();
  // A line whose checksum holds is exactly what framing its text gives.
  if (matches && varn::protocol::frameLine(text, true) != std::string(line) + '\r') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  varn::fuzz::FuzzInput input(data, size);
  const uint8_t flags = input.byte();
  std::string_view wire = input.rest();
  if (wire.size() > kMaxWireBytes) wire = wire.substr(0, kMaxWireBytes);

  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
  size_t written = 0;
  while (written < wire.size()) {
    const ssize_t n = ::write(ends[1], wire.data() + written, wire.size() - written);
    if (n <= 0) std::abort();
    written += static_cast<size_t>(n);
  }
  // After the input the peer is gone: the reader ends at a carriage return or
  // at the hang-up, never at its deadline.
  ::close(ends[1]);

  varn::serial::SerialPort port;
  port.adopt(ends[0]);
  std::vector<char> reply((flags & 1) != 0 ? kShortReply : kFullReply);
  const auto deadline = varn::serial::Clock::now() + std::chrono::seconds(10);
  // Line after line until the reader stops: at the hang-up, or at a line it
  // refuses. Never at the deadline: everything had arrived.
  int rc = QOR_OK;
  for (size_t lines = 0; rc == QOR_OK && lines <= wire.size(); ++lines) {
    rc = port.readLine(reply.data(), reply.size(), deadline);
    if (rc == QOR_OK) checkLine(reply.data());
  }
  if (rc != QOR_ERR_DEVICE_LOST && rc != QOR_ERR_REPLY_TOO_LONG &&
      rc != QOR_ERR_CONTROL_CHARACTER) {
    std::abort();
  }
  return 0;
}
