/*
 * Simulates an edge-latching input board. Each input level change whose direction is enabled in
 * that direction's mask sets the channel's bit in the rising or falling latch. An edge on a
 * channel already latched in either direction is counted as lost instead. Writing 0 to a channel's
 * rearm offset clears its bit in both latches and wakes waitRearmed once no bits remain. Input
 * changes run under mutex_, and the interrupts for the edges they latched are raised after the
 * lock scope closes, one per edge.
 */
#include "varn/sim/controller/edge_latch_model.h"

#include <stdexcept>
#include <string>

namespace varn::sim {
namespace {

// Rearm offsets are the even offsets 0x00 to 0x0E, one per channel at offset / 2, so offset 0x06
// rearms channel 3. Offset 0 also reads back the id.
constexpr uint32_t kLastRearm = 0x0E;
constexpr uint8_t kIdleByte = 0xFF;

void checkChannel(int channel) {
  if (channel < 0 || channel >= EdgeLatchModel::kChannels) {
    throw std::out_of_range("K710 channel " + std::to_string(channel) + " outside 0 to 7");
  }
}

}  // namespace

EdgeLatchModel::EdgeLatchModel(uint8_t id) : id_(id) {}

// A channel latched in either direction ignores further edges until it is rearmed.
bool EdgeLatchModel::frozen(int channel) const {
  const uint8_t bit = static_cast<uint8_t>(1u << channel);
  return ((rising_.latch | falling_.latch) & bit) != 0;
}

// changed is a bit mask of channels whose level changed. The method returns how many new latches
// it set, so the caller can raise that many interrupts.
int EdgeLatchModel::latchEdges(uint32_t changed) {
  int latches = 0;
  for (int c = 0; c < kChannels; ++c) {
    const uint8_t bit = static_cast<uint8_t>(1u << c);
    if ((changed & bit) == 0) continue;
    // The new level picks the direction: a channel that is now high had a rising edge.
    Direction& edge = direction(inputs_.level(c) ? Edge::Rising : Edge::Falling);
    if ((edge.mask & bit) == 0) continue;
    const auto index = static_cast<size_t>(c);
    // Only edges enabled in the mask get this far, so lost counts only enabled edges.
    if (frozen(c)) {
      ++edge.lost[index];
      continue;
    }
    edge.latch = static_cast<uint8_t>(edge.latch | bit);
    ++edge.latched[index];
    ++latches;
  }
  return latches;
}

void EdgeLatchModel::raise(int latches) {
  // Calls raiseInterrupt once per latched edge; every caller does this only after releasing
  // mutex_.
  for (int i = 0; i < latches; ++i) raiseInterrupt();
}

uint8_t EdgeLatchModel::read(uint32_t offset) {
  std::lock_guard lock(mutex_);
  switch (offset) {
    case 0x00:
      return id_;
    case kRegRisingLatch:
      return rising_.latch;
    case kRegFallingLatch:
      return falling_.latch;
    case kRegInputs:
      return static_cast<uint8_t>(inputs_.levels());
    default:
      return kIdleByte;
  }
}

void EdgeLatchModel::write(uint32_t offset, uint8_t value) {
  std::lock_guard lock(mutex_);
  if (offset <= kLastRearm && offset % 2 == 0) {
    // Only a written 0 rearms; any other value leaves both latches alone.
    if (value != 0) return;
    const uint8_t bit = static_cast<uint8_t>(1u << (offset / 2));
    rising_.latch = static_cast<uint8_t>(rising_.latch & ~bit);
    falling_.latch = static_cast<uint8_t>(falling_.latch & ~bit);
    // Waiters are woken only once every channel is rearmed, which matches waitRearmed's predicate.
    if ((rising_.latch | falling_.latch) == 0) rearmed_.notify_all();
    return;
  }
  switch (offset) {
    case kRegRisingMask:
      rising_.mask = value;
      break;
    case kRegFallingMask:
      falling_.mask = value;
      break;
    case kRegControl:
      control_ = value;
      break;
    default:
      break;
  }
}

std::chrono::nanoseconds EdgeLatchModel::now() const {
  std::lock_guard lock(mutex_);
  return std::chrono::nanoseconds(inputs_.now());
}

void EdgeLatchModel::setInput(int channel, bool level) {
  int latches = 0;
  {
    std::lock_guard lock(mutex_);
    if (inputs_.setLevel(channel, level)) latches = latchEdges(1u << channel);
  }
  raise(latches);
}

void EdgeLatchModel::setInputs(uint8_t levels) {
  int latches = 0;
  {
    std::lock_guard lock(mutex_);
    uint32_t changed = 0;
    for (int c = 0; c < kChannels; ++c) {
      if (inputs_.setLevel(c, ((levels >> c) & 1) != 0)) changed |= 1u << c;
    }
    latches = latchEdges(changed);
  }
  raise(latches);
}

void EdgeLatchModel::startWave(int channel, double hertz, double phaseDegrees) {
  int latches = 0;
  {
    std::lock_guard lock(mutex_);
    if (inputs_.startWave(channel, hertz, phaseDegrees)) latches = latchEdges(1u << channel);
  }
  raise(latches);
}

void EdgeLatchModel::advance(std::chrono::nanoseconds duration) {
  if (duration.count() < 0) throw std::invalid_argument("K710: time cannot go back");
  int latches = 0;
  {
    std::lock_guard lock(mutex_);
    const uint64_t target = inputs_.now() + static_cast<uint64_t>(duration.count());
    // Edges are latched one at a time in time order, so a second edge on a channel within the same
    // advance is counted as lost, not latched.
    for (uint64_t next = inputs_.nextEdge(); next <= target; next = inputs_.nextEdge()) {
      latches += latchEdges(inputs_.stepTo(next));
    }
    // The clock ends at target even when no edge falls there.
    inputs_.stepTo(target);
  }
  raise(latches);
}

uint8_t EdgeLatchModel::inputs() const {
  std::lock_guard lock(mutex_);
  return static_cast<uint8_t>(inputs_.levels());
}

uint8_t EdgeLatchModel::id() const {
  std::lock_guard lock(mutex_);
  return id_;
}

void EdgeLatchModel::setId(uint8_t id) {
  std::lock_guard lock(mutex_);
  id_ = id;
}

uint8_t EdgeLatchModel::mask(Edge edge) const {
  std::lock_guard lock(mutex_);
  return direction(edge).mask;
}

uint8_t EdgeLatchModel::latch(Edge edge) const {
  std::lock_guard lock(mutex_);
  return direction(edge).latch;
}

uint8_t EdgeLatchModel::control() const {
  std::lock_guard lock(mutex_);
  return control_;
}

uint64_t EdgeLatchModel::latchedEdges(Edge edge, int channel) const {
  checkChannel(channel);
  std::lock_guard lock(mutex_);
  return direction(edge).latched[static_cast<size_t>(channel)];
}

uint64_t EdgeLatchModel::lostEdges(Edge edge, int channel) const {
  checkChannel(channel);
  std::lock_guard lock(mutex_);
  return direction(edge).lost[static_cast<size_t>(channel)];
}

bool EdgeLatchModel::waitRearmed(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Returns false if the timeout passes while any latch bit is still set.
  return rearmed_.wait_for(lock, timeout, [&] { return (rising_.latch | falling_.latch) == 0; });
}

}  // namespace varn::sim
