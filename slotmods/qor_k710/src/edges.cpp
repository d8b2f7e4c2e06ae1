/*
 * Carries out the K710 operations once the exported wrappers have checked slot, channel and base.
 * Edge counts per direction live in one EdgeDirection each, every access under its lock, so the
 * interrupt routine's counting and other threads' reads and clears don't interleave. Each edge's
 * enable mask is one byte shared by all slots.
 */
#include "edges.h"

#include "morvelsdk.h"

namespace varn::k710 {

// Constructed when the library is loaded, which sets up the two locks; they
// go when it is unloaded.
Library gLibrary;

Library& library() {
  return gLibrary;
}

void EdgeDirection::count(int slot, int channel) {
  os_EnterCriticalSection(&lock_);
  // No bounds check here; callers validate slot and channel first.
  ++counts_[static_cast<size_t>(slot)][static_cast<size_t>(channel)];
  os_LeaveCriticalSection(&lock_);
}

uint32_t EdgeDirection::read(int slot, int channel) {
  os_EnterCriticalSection(&lock_);
  const uint32_t value = counts_[static_cast<size_t>(slot)][static_cast<size_t>(channel)];
  os_LeaveCriticalSection(&lock_);
  return value;
}

void EdgeDirection::clear(int slot, int channel) {
  os_EnterCriticalSection(&lock_);
  counts_[static_cast<size_t>(slot)][static_cast<size_t>(channel)] = 0;
  os_LeaveCriticalSection(&lock_);
}

namespace {
constexpr uint32_t kStartSleepMs = 1;
}

int initModule(uint32_t base, int slot) {
  if (_qor_inp(base + kRegId) != kModuleId) return QOR_K710_ERR_MODULE;
  // Offset 0 is read as the module ID but written to re-arm channel 0.
  for (int channel = 0; channel < kChannels; ++channel) rearm(base, channel);
  os_Sleep(kStartSleepMs);
  _qor_outp(base + kRegControl, 0);
  // The slot's interrupt stays off until qor_k710_InstallISR enables it.
  qor_EnableSlotInterrupt(static_cast<uint8_t>(slot), 0);
  return QOR_K710_OK;
}

void setEdgeEnable(uint32_t base, EdgeDirection& edges, const EdgeRegisters& registers, int channel,
                   bool on) {
  const uint8_t bit = kChannelMasks[static_cast<size_t>(channel)];
  // The whole shared mask is written, so a channel enabled earlier for another slot is enabled
  // here too.
  edges.mask =
      on ? static_cast<uint8_t>(edges.mask | bit) : static_cast<uint8_t>(edges.mask & ~bit);
  _qor_outp(base + registers.enableMask, edges.mask);
  rearm(base, channel);
}

// The lock is held around the count alone, never across an SDK call.
int readEvent(uint32_t base, EdgeDirection& edges, const EdgeRegisters& registers, int slot,
              int channel) {
  const int latched =
      _qor_inp(base + registers.latch) & kChannelMasks[static_cast<size_t>(channel)];
  // For channel 2 with its edge latched, latched is 4.
  if (latched == 0) return 0;
  edges.count(slot, channel);
  rearm(base, channel);
  return latched;
}

void rearm(uint32_t base, int channel) {
  // Channel n's re-arm register sits at offset 2n, so channel 3 is at base + 6.
  _qor_outp(base + kRegRearm0 + 2 * static_cast<uint32_t>(channel), 0);
}

int readBit(uint32_t base, uint32_t offset, int channel) {
  return (_qor_inp(base + offset) >> channel) & 1;
}

}  // namespace varn::k710
