// Fuzzes the SDK's remote point operations end to end: each operation goes
// through the serial exchange on a real pty, to a peer that answers every
// command line with the next reply the input gives. The address, the channel
// and the count of each operation come from the input too, so replies meet
// every address and every shape of body.
//
// Input: a flags byte (bit 0 checksum on), then per operation an operation
// byte, an address byte, a channel byte and a count byte, then the reply as
// a '\n'-ended line (the peer ends it with a carriage return).
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "fuzz_input.h"
#include "qorsdk.h"
#include "qorsdk_controller.h"

namespace {

using varn::fuzz::FuzzInput;

// Every command is answered at once (see Peer::answer): the time-out is
// reached only when the machine stalls, and its guard only after a reply too
// long for the reader, whose rest the next exchange listens for.
constexpr int kTimeoutMs = 100;
constexpr int kMaxOperations = 16;

// The far end of the line: answers each command (a line up to its carriage
// return) with the next queued reply, or with nothing when none is queued.
class Peer {
 public:
  Peer() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) std::abort();
    std::array<char, 128> name{};
    if (::ptsname_r(master_, name.data(), name.size()) != 0) std::abort();
    termios tio{};
    if (::tcgetattr(master_, &tio) == 0) {
      ::cfmakeraw(&tio);
      ::tcsetattr(master_, TCSANOW, &tio);
    }
    path_ = name.data();
    std::thread([this] { serve(); }).detach();
  }

  const std::string& path() const { return path_; }

  void queue(std::string_view reply) {
    std::lock_guard guard(lock_);
    replies_.clear();
    replies_.emplace_back(reply);
  }
  void clear() {
    std::lock_guard guard(lock_);
    replies_.clear();
  }

 private:
  void serve() {
    std::array<char, 512> chunk{};
    while (true) {
      pollfd pfd{master_, POLLIN, 0};
      if (::poll(&pfd, 1, -1) <= 0) continue;
      const ssize_t n = ::read(master_, chunk.data(), chunk.size());
      if (n <= 0) {
        ::usleep(1000);  // no slave open yet: the pty reports a hang-up
        continue;
      }
      for (ssize_t i = 0; i < n; ++i) {
        if (chunk[static_cast<size_t>(i)] == '\r') answer();
      }
    }
  }
  void answer() {
    std::string reply;
    {
      std::lock_guard guard(lock_);
      if (replies_.empty()) return;
      reply = std::move(replies_.front());
      replies_.pop_front();
    }
    reply.push_back('\r');
    // A reply with nothing printable is all noise to the reader, which would
    // wait its time-out for a line: a stray line after it ends the exchange
    // at once (as a reply the operation refuses), so no input costs a wait.
    if (std::none_of(reply.begin(), reply.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
      reply += "~\r";
    }
    size_t written = 0;
    while (written < reply.size()) {
      const ssize_t n = ::write(master_, reply.data() + written, reply.size() - written);
      if (n <= 0) return;
      written += static_cast<size_t>(n);
    }
  }

  int master_ = -1;
  std::string path_;
  std::mutex lock_;
  std::deque<std::string> replies_;
};

Peer& peer() {
  static Peer instance;
  return instance;
}

// The port, opened once by name through the SDK like any remote line.
int lineHandle() {
  static const int handle = [] {
    ::setenv("VARN_PORT_FUZZLINE", peer().path().c_str(), 1);
    const int opened = uart_Open("FUZZLINE,115200,N,8,1");
    if (opened < 1) std::abort();
    uart_SetTimeOut(opened, kTimeoutMs, QOR_TIMEOUT_KIND_DRIVER);
    return opened;
  }();
  return handle;
}

// One operation with the arguments the input gave.
void runOperation(int handle, uint8_t operation, int slot, int channel, int count) {
  uint32_t word = 0;
  uint32_t other = 0;
  float real = 0;
  std::array<float, QOR_AI_CHANNELS> reals{};
  std::array<char, QOR_REPLY_MAX> reply{};
  switch (operation % 17) {
    case 0:
      qor_ReadDI(handle, slot, count, &word);
      break;
    case 1:
      qor_ReadDO(handle, slot, count, &word);
      break;
    case 2:
      qor_ReadDIO(handle, slot, count, count / 2, &word, &other);
      break;
    case 3:
      qor_ReadAIAll(handle, slot, reals.data());
      break;
    case 4:
      qor_ReadAO(handle, slot, channel, count, &real);
      break;
    case 5:
      qor_ReadCNT(handle, slot, channel, &word);
      break;
    case 6:
      qor_ReadDICNT(handle, slot, channel, count, &word);
      break;
    case 7:
      qor_WriteDOBit(handle, slot, count, channel, count & 1);
      break;
    case 8:
      qor_WriteAO(handle, slot, channel, count, static_cast<float>(count) / 7.0f);
      break;
    case 9:
      qor_ClearCNT(handle, slot, channel);
      break;
    case 10:
      qor_ClearDICNT(handle, slot, channel, count);
      break;
    case 11:
      qor_ReadDIO_MF(handle, slot, count, count / 2, &word, &other);
      break;
    case 12:
      qor_ReadDO_MF(handle, slot, count, &word);
      break;
    case 13:
      qor_WriteDO_MF(handle, slot, count, 0xA5A5A5A5u);
      break;
    case 14:
      qor_ReadDICNT_MF(handle, slot, channel, count, &word);
      break;
    case 15:
      qor_ClearDICNT_MF(handle, slot, channel, count);
      break;
    default:
      uart_SendCmd(handle, "$01M", reply.data());
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int handle = lineHandle();
  FuzzInput input(data, size);
  uart_EnableCheckSum(handle, input.byte() & 1);
  for (int i = 0; i < kMaxOperations && !input.empty(); ++i) {
    const uint8_t operation = input.byte();
    const int slot = QOR_REMOTE | input.byte();
    const int channel = input.byte();
    const int count = input.byte() % 40;
    peer().queue(input.line('\n'));
    runOperation(handle, operation, slot, channel, count);
    peer().clear();
  }
  return 0;
}
