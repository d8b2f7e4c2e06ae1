// The descriptor of a serial line and what every handle on it shares: in this
// process a device is open once, however many ports name it, so that handles
// on one wire take turns and see one another's late replies. Another process
// that opens the device is refused while this one holds it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "port_text.h"

namespace varn::serial {

using Clock = std::chrono::steady_clock;

struct Wire {
  Wire() = default;
  ~Wire();
  Wire(const Wire&) = delete;
  Wire& operator=(const Wire&) = delete;

  int fd = -1;
  std::string path;               // the device path, for messages; empty for an adopted descriptor
  bool socket = false;            // a stream socket: written with send, never raising SIGPIPE
  std::atomic<bool> lost{false};  // hung up (device gone, peer closed): the descriptor is dead

  // One exchange at a time on the wire, whichever handle it comes through.
  // Guards what follows.
  std::mutex exchangeLock;
  PortSettings settings;  // last applied (devices only)
  // An exchange ended without its whole reply: a reply may still be on its
  // way. Since when, and how long the next exchange listens for it.
  bool unsettled = false;
  Clock::time_point unsettledSince{};
  Clock::duration guard{};

  // Bookkeeping of the held-device table, under its lock.
  bool held = false;  // in the table: a device opened by path
  dev_t device = 0;
  ino_t inode = 0;
  int holders = 0;
};

// Opens the device at path (following links) for reading and writing, or
// shares the wire this process already holds on the same device (same device
// and inode, not lost). A new open takes an exclusive advisory lock, which
// root does not bypass. QOR_OK; QOR_ERR_PORT_IN_USE when another process holds
// the device; QOR_ERR_DEVICE when it cannot be opened. shared is true when the
// wire was already held.
int holdDevice(const std::string& path, std::shared_ptr<Wire>& wire, bool& shared);

// A wire of its own around an already connected descriptor (a socket pair end,
// a pty master), taking ownership of it.
std::shared_ptr<Wire> adoptDescriptor(int fd);

// Gives up this holder's share; the last holder closes the descriptor, which
// drops the lock. Resets wire.
void releaseWire(std::shared_ptr<Wire>& wire);

}  // namespace varn::serial
