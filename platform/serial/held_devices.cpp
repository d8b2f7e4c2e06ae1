#include "held_devices.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <utility>

#include "os_failure.h"
#include "qor_errors.h"

namespace varn::serial {
namespace {

using DeviceKey = std::pair<dev_t, ino_t>;

// The devices this process holds, by device and inode, so that a second open
// through another name or handle shares the first.
struct HeldDevices {
  std::mutex lock;
  std::map<DeviceKey, std::shared_ptr<Wire>> wires;
  // A child forked from the holder inherits this table but is another
  // process: it must not share the holder's wires.
  pid_t owner = ::getpid();
};

HeldDevices& heldDevices() {
  static HeldDevices table;
  return table;
}

void setNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

Wire::~Wire() {
  if (fd >= 0) ::close(fd);
}

int holdDevice(const std::string& path, std::shared_ptr<Wire>& wire, bool& shared) {
  HeldDevices& table = heldDevices();
  std::lock_guard guard(table.lock);
  if (table.owner != ::getpid()) {
    table.wires.clear();
    table.owner = ::getpid();
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    recordOsFailure(QOR_ERR_DEVICE, "open " + path, errno);
    return QOR_ERR_DEVICE;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    recordOsFailure(QOR_ERR_DEVICE, "fstat " + path, errno);
    ::close(fd);
    return QOR_ERR_DEVICE;
  }
  const DeviceKey key{info.st_dev, info.st_ino};
  if (auto found = table.wires.find(key); found != table.wires.end()) {
    if (!found->second->lost) {
      ::close(fd);
      ++found->second->holders;
      wire = found->second;
      shared = true;
      return QOR_OK;
    }
    // A dead descriptor on the same node that another handle has yet to let
    // go of: its lock must not keep the device from being opened again.
    ::flock(found->second->fd, LOCK_UN);
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    recordOsFailure(QOR_ERR_PORT_IN_USE, path + " is held by another process (flock)", 0);
    ::close(fd);
    return QOR_ERR_PORT_IN_USE;
  }
  // Any other flock failure is a file system without advisory locks: open unlocked.
  auto opened = std::make_shared<Wire>();
  opened->fd = fd;
  opened->path = path;
  opened->held = true;
  opened->device = info.st_dev;
  opened->inode = info.st_ino;
  opened->holders = 1;
  table.wires[key] = opened;
  wire = std::move(opened);
  shared = false;
  return QOR_OK;
}

std::shared_ptr<Wire> adoptDescriptor(int fd) {
  auto wire = std::make_shared<Wire>();
  wire->fd = fd;
  struct stat info {};
  wire->socket = ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
  wire->holders = 1;
  setNonBlocking(fd);
  return wire;
}

void releaseWire(std::shared_ptr<Wire>& wire) {
  if (!wire) return;
  HeldDevices& table = heldDevices();
  std::lock_guard guard(table.lock);
  if (--wire->holders == 0) {
    if (wire->held) {
      const auto found = table.wires.find(DeviceKey{wire->device, wire->inode});
      if (found != table.wires.end() && found->second == wire) table.wires.erase(found);
    }
    // Closed here, under the table's lock, so that an open of the same device
    // never finds it still locked by a holder that is already gone.
    if (wire->fd >= 0) ::close(wire->fd);
    wire->fd = -1;
  }
  wire.reset();
}

}  // namespace varn::serial
