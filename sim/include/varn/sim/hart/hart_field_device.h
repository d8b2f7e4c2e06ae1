// A HART field device on a channel of the simulated HART module: its
// identity, addresses and variables, and its answers to the universal
// commands 0 to 3. A plain value: the module that owns it guards it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "varn/sim/export.h"

namespace varn::sim {

// A HART request as the module assembles it from its "HT" and "HTS" commands.
struct HartRequest {
  static constexpr uint8_t kLongAddress = 0x80;  // delimiter bit: five address bytes

  uint8_t preambles = 5;
  uint8_t delimiter = 0x02;          // 0x02 short frame, 0x82 long frame (master to slave)
  std::array<uint8_t, 5> address{};  // short frame: address[0] only
  uint8_t command = 0;
  std::vector<uint8_t> data;

  bool longAddress() const { return (delimiter & kLongAddress) != 0; }
};

// A device's answer before the module frames it.
struct HartResponse {
  uint8_t responseCode = 0;
  uint8_t deviceStatus = 0;
  std::vector<uint8_t> data;
};

struct VARN_SIM_API HartFieldDevice {
  static constexpr int kNeverReplies = -1;  // replyDelayPolls: the reply never comes
  // HART response code for a command the device does not implement.
  static constexpr uint8_t kCommandNotImplemented = 64;
  // HART unit codes used as defaults.
  static constexpr uint8_t kUnitMilliampere = 39;
  static constexpr uint8_t kUnitDegreesCelsius = 32;
  static constexpr uint8_t kUnitBar = 7;
  static constexpr uint8_t kUnitPercent = 57;

  // Identity; the long address is built from the first three.
  uint8_t manufacturerId = 0x26;
  uint8_t deviceType = 0x06;
  uint32_t deviceId = 0x0A1B2C;  // low 24 bits used
  uint8_t pollingAddress = 0;    // short-frame address, 0 to 63
  uint8_t preambles = 5;         // preambles in its replies (and asked for, command 0)
  uint8_t universalRevision = 5;
  uint8_t deviceRevision = 1;
  uint8_t softwareRevision = 3;
  uint8_t hardwareRevision = 2;
  uint8_t deviceStatus = 0;  // second status byte of every reply
  bool burstMode = false;    // shown in bit 6 of the first address byte of its replies

  // Primary, secondary, tertiary and quaternary variables with their units.
  std::array<float, 4> variables{25.0f, 1.5f, 0.0f, 50.0f};
  std::array<uint8_t, 4> units{kUnitDegreesCelsius, kUnitDegreesCelsius, kUnitBar, kUnitPercent};
  float loopCurrent = 12.0f;  // milliamperes
  float percentOfRange = 50.0f;
  // The primary variable's values at 4 mA and 20 mA. When set, the primary
  // variable and the percent of range follow the loop current instead of
  // holding variables[0] and percentOfRange.
  std::optional<std::array<float, 2>> primaryRange;

  // "HTR" polls the module answers "not ready" before this device's reply is
  // there; kNeverReplies: always "not ready".
  int replyDelayPolls = 0;

  // The five bytes of its long address (master and burst bits clear).
  std::array<uint8_t, 5> longAddress() const;
  // The address bytes of its reply to a request (short frame: the first byte
  // only, the rest 0): its own address and burst-mode bit, and the request's
  // master bit, which names the master the reply goes to.
  std::array<uint8_t, 5> replyAddress(const HartRequest& request) const;
  // True when the request's address names this device (the master and burst
  // bits of the first address byte are not compared).
  bool addressedBy(const HartRequest& request) const;
  // The answer to a request addressed to it: commands 0 to 3, anything else
  // "command not implemented".
  HartResponse respond(const HartRequest& request) const;
  // The primary variable and the percent of range the device reports now.
  float primaryVariable() const;
  float percent() const;
};

// Big-endian IEEE-754 single precision, as HART carries reals.
void appendHartFloat(std::vector<uint8_t>& out, float value);
VARN_SIM_API float hartFloatAt(const std::vector<uint8_t>& data, size_t offset);

}  // namespace varn::sim
