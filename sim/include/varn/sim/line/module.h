// A simulated Varn protocol module: answers one command line (text only,
// without checksum and carriage return) with one reply text, or stays silent.
// docs/varn-protocol.md is the command table the models answer.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "varn/sim/export.h"
#include "varn/sim/line/plant_clock.h"

namespace varn::sim {

class VARN_SIM_API Module {
 public:
  explicit Module(uint8_t address);
  virtual ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  uint8_t address() const { return address_; }

  // Text of one command WITHOUT checksum and carriage return. Returns the
  // reply text WITHOUT checksum and carriage return, or std::nullopt for
  // silence (the address is not ours, or the line is not a command). An
  // unknown command or a bad argument gives "?AA".
  virtual std::optional<std::string> answer(std::string_view command) = 0;

  // Kind name as used in plant files: "dio", "ai", "ao", "counter", "th", "gateway".
  virtual std::string_view kind() const = 0;

  // Brings the inputs that follow a behaviour to plant time now: the line
  // calls it before every command to the module. Counters and DI counters
  // count what happened since the previous call; a time before it counts
  // nothing. Models without behaviours have nothing to do.
  virtual void settle(PlantTime now);

 protected:
  struct Command {
    char lead;              // one of $ # @ ~ %
    std::string_view body;  // text after the two address digits
  };
  // The command split into lead and body when it is addressed to this module
  // (lead character, then the address as two upper-case hex digits).
  std::optional<Command> parse(std::string_view command) const;
  // "?AA".
  std::string reject() const;
  // Start of an accepted reply: ">" after '#', "!AA" after the other leads.
  std::string accept(char lead) const;

  // Guards the model's values: the serving thread answers while tests set values.
  mutable std::mutex mutex_;

 private:
  uint8_t address_;
};

// Protocol text helpers shared by the models.
namespace protocol {
// Two upper-case hex digits; lower case and anything else fail.
bool parseHexByte(std::string_view text, uint8_t& value);
// A channel as two upper-case hex digits below channels.
bool parseChannel(std::string_view text, int channels, int& channel);
// A signed decimal real: sign, digits, optionally '.' and digits ("+1.2500", "-3", "+.5").
bool parseReal(std::string_view text, float& value);
// "%+.4f".
std::string formatReal(double value);
// "%08X".
std::string formatWord(uint32_t word);
// "%010u".
std::string formatCount(uint32_t count);
// "%02X".
VARN_SIM_API std::string formatByte(uint8_t byte);
}  // namespace protocol

}  // namespace varn::sim
