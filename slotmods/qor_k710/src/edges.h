// The K710's registers, the library's process-wide state, and what the
// library does with a module once a call has been checked.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "os_services.h"
#include "qor_k710.h"

namespace varn::k710 {

inline constexpr int kSlots = 8;
inline constexpr int kChannels = 8;
inline constexpr uint8_t kModuleId = 0x6B;

// Register offsets from the slot base.
inline constexpr uint32_t kRegId = 0x00;       // read: 0x6B
inline constexpr uint32_t kRegRearm0 = 0x00;   // write 0 at 2n: re-arm channel n
inline constexpr uint32_t kRegControl = 0x14;  // written 0 at start
inline constexpr uint32_t kRegInputs = 0x1A;

// The registers of one edge direction.
struct EdgeRegisters {
  uint32_t enableMask;  // write: bit n enables latching on channel n
  uint32_t latch;       // read: bit n = an edge latched on channel n
};
inline constexpr EdgeRegisters kRising{0x10, 0x16};
inline constexpr EdgeRegisters kFalling{0x12, 0x18};

inline constexpr std::array<uint8_t, kChannels> kChannelMasks{1, 2, 4, 8, 16, 32, 64, 128};

// The counts of one edge direction, for every slot and channel, under their
// own lock, and the enable mask shared by all slots.
class EdgeDirection {
 public:
  EdgeDirection() { os_InitializeCriticalSection(&lock_); }
  ~EdgeDirection() { os_DeleteCriticalSection(&lock_); }
  EdgeDirection(const EdgeDirection&) = delete;
  EdgeDirection& operator=(const EdgeDirection&) = delete;

  // Each takes the lock around the one count it touches.
  void count(int slot, int channel);
  uint32_t read(int slot, int channel);
  void clear(int slot, int channel);

  uint8_t mask = 0;  // as last written to any slot

 private:
  OsCriticalSection lock_;
  std::array<std::array<uint32_t, kChannels>, kSlots> counts_{};
};

// The library's process-wide state, set up when the library is loaded.
struct Library {
  // Slot bases as Init stored them, 0 for a slot not set up; read by the
  // interrupt routine on the service thread.
  std::array<std::atomic<uint32_t>, kSlots> base{};
  EdgeDirection rising;
  EdgeDirection falling;
};
Library& library();

inline bool validSlot(int slot) {
  return slot >= 0 && slot < kSlots;
}
inline bool validChannel(int channel) {
  return channel >= 0 && channel < kChannels;
}

// The module at base: checks it and re-arms its channels.
int initModule(uint32_t base, int slot);
void setEdgeEnable(uint32_t base, EdgeDirection& edges, const EdgeRegisters& registers, int channel,
                   bool on);
// Counts and re-arms the channel when its edge is latched; the channel's
// mask then, else 0.
int readEvent(uint32_t base, EdgeDirection& edges, const EdgeRegisters& registers, int slot,
              int channel);
void rearm(uint32_t base, int channel);
// The channel's bit of the byte at base + offset.
int readBit(uint32_t base, uint32_t offset, int channel);

}  // namespace varn::k710
