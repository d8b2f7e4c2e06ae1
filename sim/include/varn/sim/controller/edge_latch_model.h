// The K710 eight-channel digital-input module at register level: it latches
// the rising and falling edges its masks enable, one per channel until the
// channel is re-armed, and raises its slot's interrupt for each edge it
// latches.
//
//   offset      read                        write
//   0x00        module ID (0x6B)
//   0x00-0x0E                               0 at 2n re-arms channel n: clears its
//                                           latched edges, so it latches again
//   0x10                                    rising-edge enable mask, bit n = channel n
//   0x12                                    falling-edge enable mask
//   0x14                                    a control byte, kept
//   0x16        rising-edge latch
//   0x18        falling-edge latch
//   0x1A        input levels
//
// A channel that has latched an edge (either way) latches nothing more until
// it is re-armed; an enabled edge that comes meanwhile is lost, and counted
// as lost.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "varn/sim/controller/input_signals.h"
#include "varn/sim/controller/io_space.h"
#include "varn/sim/export.h"

namespace varn::sim {

class VARN_SIM_API EdgeLatchModel : public RegisterModel, public ScriptedInputs {
 public:
  static constexpr int kChannels = 8;
  static constexpr uint8_t kModuleId = 0x6B;
  static constexpr uint32_t kRegRisingMask = 0x10;
  static constexpr uint32_t kRegFallingMask = 0x12;
  static constexpr uint32_t kRegControl = 0x14;
  static constexpr uint32_t kRegRisingLatch = 0x16;
  static constexpr uint32_t kRegFallingLatch = 0x18;
  static constexpr uint32_t kRegInputs = 0x1A;

  enum class Edge { Rising, Falling };

  explicit EdgeLatchModel(uint8_t id = kModuleId);

  uint8_t read(uint32_t offset) override;
  void write(uint32_t offset, uint8_t value) override;

  // ---- inputs (ScriptedInputs) ----
  std::chrono::nanoseconds now() const override;
  void setInput(int channel, bool level) override;
  void startWave(int channel, double hertz, double phaseDegrees) override;
  void advance(std::chrono::nanoseconds duration) override;
  void setInputs(uint8_t levels);
  uint8_t inputs() const;

  // ---- what the module holds ----
  uint8_t id() const;
  void setId(uint8_t id);
  uint8_t mask(Edge edge) const;
  uint8_t latch(Edge edge) const;
  uint8_t control() const;
  // Edges latched and edges lost (enabled, but the channel was frozen) so far.
  uint64_t latchedEdges(Edge edge, int channel) const;
  uint64_t lostEdges(Edge edge, int channel) const;
  // Waits until no channel holds a latched edge; false on time-out.
  bool waitRearmed(std::chrono::milliseconds timeout) const;

 private:
  struct Direction {
    uint8_t mask = 0;
    uint8_t latch = 0;
    std::array<uint64_t, kChannels> latched{};
    std::array<uint64_t, kChannels> lost{};
  };
  Direction& direction(Edge edge) { return edge == Edge::Rising ? rising_ : falling_; }
  const Direction& direction(Edge edge) const { return edge == Edge::Rising ? rising_ : falling_; }
  // Latches the edges of the channels in changed; the number of new latches.
  int latchEdges(uint32_t changed);
  bool frozen(int channel) const;
  // Raises the slot interrupt once per new latch (outside the model's lock).
  void raise(int latches);

  mutable std::mutex mutex_;
  mutable std::condition_variable rearmed_;
  uint8_t id_;
  InputSignals inputs_{kChannels};
  Direction rising_;
  Direction falling_;
  uint8_t control_ = 0;
};

}  // namespace varn::sim
