/*
 * Models a HART field device that answers requests from a simulated master. addressedBy decides
 * whether a request targets the device, either by its 6-bit polling address or by its 5-byte long
 * address. respond then builds the data for commands 0 to 3, and replyAddress gives the address to
 * echo in the reply frame. When primaryRange is set, the primary variable and the percent of range
 * are derived from loopCurrent; otherwise they come from stored fields. Floats travel as four
 * bytes, most significant first, through appendHartFloat and hartFloatAt.
 */
#include "varn/sim/hart/hart_field_device.h"

#include <bit>
#include <cstddef>

namespace varn::sim {
namespace {

// The first address byte: master bit, burst-mode bit, then the address bits.
constexpr uint8_t kMasterBit = 0x80;
constexpr uint8_t kBurstModeBit = 0x40;
constexpr uint8_t kAddressBitsMask = 0x3F;
constexpr uint8_t kExpansionCode = 254;  // first byte of a command 0 reply

}  // namespace

// Writes the IEEE-754 bits most significant byte first, so 1.0f appends 3F 80 00 00.
void appendHartFloat(std::vector<uint8_t>& out, float value) {
  const auto bits = std::bit_cast<uint32_t>(value);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(bits >> shift));
}

// Bytes past the end of data read as zero, so a short buffer yields a float with its low bytes
// cleared instead of reading out of range.
float hartFloatAt(const std::vector<uint8_t>& data, size_t offset) {
  uint32_t bits = 0;
  for (size_t i = 0; i < 4; ++i) {
    bits = bits << 8 | (offset + i < data.size() ? data[offset + i] : 0u);
  }
  return std::bit_cast<float>(bits);
}

// Only the low 6 bits of manufacturerId are used, followed by the device type and the low three
// bytes of deviceId. For example, deviceId 0x123456 gives 12 34 56.
std::array<uint8_t, 5> HartFieldDevice::longAddress() const {
  return {static_cast<uint8_t>(manufacturerId & kAddressBitsMask), deviceType,
          static_cast<uint8_t>(deviceId >> 16), static_cast<uint8_t>(deviceId >> 8),
          static_cast<uint8_t>(deviceId)};
}

// The reply uses the same address form as the request, copies the request's master bit and sets
// the burst bit while burstMode is on.
std::array<uint8_t, 5> HartFieldDevice::replyAddress(const HartRequest& request) const {
  std::array<uint8_t, 5> address{};
  if (request.longAddress()) {
    address = longAddress();
  } else {
    address[0] = pollingAddress & kAddressBitsMask;
  }
  address[0] = static_cast<uint8_t>(address[0] | (request.address[0] & kMasterBit) |
                                    (burstMode ? kBurstModeBit : 0));
  return address;
}

// A short address compares only the low 6 bits, so the master and burst bits never affect a match.
// A long address masks the first byte and needs the other four bytes to match exactly.
bool HartFieldDevice::addressedBy(const HartRequest& request) const {
  if (!request.longAddress()) {
    return (request.address[0] & kAddressBitsMask) == (pollingAddress & kAddressBitsMask);
  }
  const auto own = longAddress();
  if ((request.address[0] & kAddressBitsMask) != own[0]) return false;
  for (size_t i = 1; i < own.size(); ++i) {
    if (request.address[i] != own[i]) return false;
  }
  return true;
}

float HartFieldDevice::percent() const {
  if (!primaryRange) return percentOfRange;
  // The loop's live span is 4 to 20 mA.
  return (loopCurrent - 4.0f) / 16.0f * 100.0f;
}

float HartFieldDevice::primaryVariable() const {
  if (!primaryRange) return variables[0];
  const auto [lower, upper] = *primaryRange;
  // Maps the current linearly onto the range. For example, range 0 to 200 at 12 mA gives 0 + 0.5 *
  // 200 = 100.
  return lower + (loopCurrent - 4.0f) / 16.0f * (upper - lower);
}

HartResponse HartFieldDevice::respond(const HartRequest& request) const {
  HartResponse response;
  response.deviceStatus = deviceStatus;
  switch (request.command) {
    case 0: {  // read unique identifier
      const auto address = longAddress();
      // Returns 12 bytes. hardwareRevision is shifted into the top five bits of its byte, so bits
      // above the fifth are lost, and the last three bytes are the deviceId bytes of the long
      // address.
      response.data = {kExpansionCode,    manufacturerId,
                       deviceType,        preambles,
                       universalRevision, deviceRevision,
                       softwareRevision,  static_cast<uint8_t>(hardwareRevision << 3),
                       0 /* flags */,     address[2],
                       address[3],        address[4]};
      break;
    }
    case 1:  // primary variable
      // Returns 5 bytes: the unit code, then the float.
      response.data.push_back(units[0]);
      appendHartFloat(response.data, primaryVariable());
      break;
    case 2:  // loop current and percent of range
      // Returns 8 bytes: the loop current and the percent, both as floats.
      appendHartFloat(response.data, loopCurrent);
      appendHartFloat(response.data, percent());
      break;
    case 3:  // loop current and the four dynamic variables
      appendHartFloat(response.data, loopCurrent);
      // Returns 4 bytes plus 5 per variable, and reads units[i] for each one. Slot 0 reports the
      // derived primary variable rather than variables[0].
      for (size_t i = 0; i < variables.size(); ++i) {
        response.data.push_back(units[i]);
        appendHartFloat(response.data, i == 0 ? primaryVariable() : variables[i]);
      }
      break;
    default:
      // An unknown command returns no data but still carries the device status.
      response.responseCode = kCommandNotImplemented;
      break;
  }
  return response;
}

}  // namespace varn::sim
