// The library's exports: thin wrappers that check the slot, the channel and
// that Init has set the slot up, then act on the module at the stored base.
#include <cstring>

#include "edges.h"
#include "morvelsdk.h"

using namespace varn::k710;

namespace {

constexpr char kLibraryDate[] = "Mar 28 2012";
static_assert(sizeof kLibraryDate == QOR_K710_LIB_DATE_SIZE);

// The base Init stored for a checked slot and channel, or the refusal.
int baseFor(int slot, int channel, uint32_t& base) {
  if (!validSlot(slot)) return QOR_K710_ERR_SLOT;
  if (!validChannel(channel)) return QOR_K710_ERR_CHANNEL;
  base = library().base[static_cast<size_t>(slot)].load(std::memory_order_relaxed);
  return base == 0 ? QOR_K710_ERR_NOT_STARTED : QOR_K710_OK;
}

// Runs operation on the module of a checked slot and channel; the refusal
// otherwise.
template <class Operation>
int onModule(int slot, int channel, Operation operation) {
  uint32_t base = 0;
  if (const int rc = baseFor(slot, channel, base); rc != QOR_K710_OK) return rc;
  return operation(base);
}

// For the single-bit and event reads, which callers test as truth values:
// operation's result on a checked slot and channel, else 0 (a bit that is
// not set, no edge), never a negative code.
template <class Operation>
int bitOnModule(int slot, int channel, Operation operation) {
  uint32_t base = 0;
  if (baseFor(slot, channel, base) != QOR_K710_OK) return 0;
  return operation(base);
}

int readEventCount(EdgeDirection& edges, int slot, int channel) {
  if (!validSlot(slot)) return QOR_K710_ERR_SLOT;
  if (!validChannel(channel)) return QOR_K710_ERR_CHANNEL;
  return static_cast<int>(edges.read(slot, channel));
}

void clearEventCount(EdgeDirection& edges, int slot, int channel) {
  if (validSlot(slot) && validChannel(channel)) edges.clear(slot, channel);
}

void setEnable(EdgeDirection& edges, const EdgeRegisters& registers, int slot, int channel,
               int on) {
  onModule(slot, channel, [&](uint32_t base) {
    setEdgeEnable(base, edges, registers, channel, on != 0);
    return QOR_K710_OK;
  });
}

}  // namespace

extern "C" {

int qor_k710_Init(int slot) {
  if (!validSlot(slot)) return QOR_K710_ERR_SLOT;
  const uint32_t base = _qor_get_slot_offset(static_cast<uint8_t>(slot));
  // Stored before the check: a slot whose module does not answer stays
  // addressed, as the application asked for it.
  library().base[static_cast<size_t>(slot)].store(base, std::memory_order_relaxed);
  // No base: a slot the controller does not have. Offset 0 is another
  // device's, so nothing is read there.
  if (base == 0) return QOR_K710_ERR_SLOT;
  return initModule(base, slot);
}

int qor_k710_InstallISR(int slot, QorSlotInterruptRoutine routine, int priority) {
  if (!validSlot(slot)) return 0;  // the SDK's failure, as for a refused enable
  const auto sdkSlot = static_cast<uint8_t>(slot);
  qor_SetTriggerType(sdkSlot, QOR_TRIGGER_EDGE);
  qor_RegisterSlotInterrupt(sdkSlot, routine);
  qor_SetSlotInterruptPriority(sdkSlot, priority);
  return qor_EnableSlotInterrupt(sdkSlot, 1);
}

void qor_k710_Set_RisingReg(int slot, int channel, int on) {
  setEnable(library().rising, kRising, slot, channel, on);
}

void qor_k710_Set_FallingReg(int slot, int channel, int on) {
  setEnable(library().falling, kFalling, slot, channel, on);
}

int qor_k710_Read_RisingEvent(int slot, int channel) {
  return bitOnModule(slot, channel, [&](uint32_t base) {
    return readEvent(base, library().rising, kRising, slot, channel);
  });
}

int qor_k710_Read_FallingEvent(int slot, int channel) {
  return bitOnModule(slot, channel, [&](uint32_t base) {
    return readEvent(base, library().falling, kFalling, slot, channel);
  });
}

int qor_k710_Read_RisingEventCount(int slot, int channel) {
  return readEventCount(library().rising, slot, channel);
}

int qor_k710_Read_FallingEventCount(int slot, int channel) {
  return readEventCount(library().falling, slot, channel);
}

void qor_k710_Clear_RisingEventCount(int slot, int channel) {
  clearEventCount(library().rising, slot, channel);
}

void qor_k710_Clear_FallingEventCount(int slot, int channel) {
  clearEventCount(library().falling, slot, channel);
}

void qor_k710_UnFreezeINT(int slot, int channel) {
  onModule(slot, channel, [&](uint32_t base) {
    rearm(base, channel);
    return QOR_K710_OK;
  });
}

int qor_k710_Read_RisingReg(int slot, int channel) {
  return bitOnModule(slot, channel,
                     [&](uint32_t base) { return readBit(base, kRising.latch, channel); });
}

int qor_k710_Read_FallingReg(int slot, int channel) {
  return bitOnModule(slot, channel,
                     [&](uint32_t base) { return readBit(base, kFalling.latch, channel); });
}

int qor_k710_DI_Ch(int slot, int channel) {
  return bitOnModule(slot, channel,
                     [&](uint32_t base) { return readBit(base, kRegInputs, channel); });
}

int qor_k710_DI_ALL(int slot) {
  uint32_t base = 0;
  if (baseFor(slot, 0, base) != QOR_K710_OK) return 0;
  return static_cast<int>(~uint32_t{_qor_inp(base + kRegInputs)});
}

int qor_k710_GetLibVersion(void) {
  return QOR_K710_LIB_VERSION;
}

char* qor_k710_GetLibDate(char* buffer) {
  if (buffer == nullptr) return nullptr;
  std::memcpy(buffer, kLibraryDate, sizeof kLibraryDate);
  return buffer;
}

}  // extern "C"
