// HART analog input module ("hart"): eight analog channels with high/low
// latches and calibration, its identity, configuration, status values and
// watchdog, and a HART master on every channel that forwards requests to the
// field device there and holds its reply until it is fetched. A module in a
// controller slot is the same model with address 0 (the slot form of every
// command carries "00"). docs/hart-module.md is the command table.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>

#include "varn/sim/export.h"
#include "varn/sim/hart/hart_field_device.h"
#include "varn/sim/line/behaviour.h"
#include "varn/sim/line/module.h"

namespace varn::sim {

class VARN_SIM_API HartModule : public Module {
 public:
  static constexpr int kChannels = 8;

  // Data format: bits 1 and 0 of the configuration byte.
  enum DataFormat : uint8_t {
    kEngineering = 0,        // decimal "+dd.ddd"
    kPercentOfRange = 1,     // decimal "+ddd.dd"
    kTwosComplement = 2,     // four hex digits, full scale 7FFF
    kTwosComplementAlt = 3,  // as 2
  };

  // Texts written in place of a value outside its channel's range.
  struct Markers {
    std::string decimalOver = "+9999.9";
    std::string decimalUnder = "-9999.9";
    std::string hexOver = "7FFF";
    std::string hexUnder = "8000";
  };

  // Negative numbers of an "HTR" answer (docs/hart-module.md).
  static constexpr int kNoDeviceAnswer = -1;
  static constexpr int kNoRequest = -2;

  explicit HartModule(uint8_t address);

  std::optional<std::string> answer(std::string_view command) override;
  std::string_view kind() const override { return "hart"; }

  // ---- analog channels (channels outside 0 to 7: setters ignore, getters give 0) ----
  float value(int channel) const;
  // Sets the input value (milliamperes); the latches follow it.
  void setValue(int channel, float value);
  // Range of a channel: values outside [low, high] read as markers. Default -20 to +20.
  void setRange(int channel, float low, float high);
  float latch(int channel, bool high) const;
  int dataFormat() const;
  void setDataFormat(int format);  // low two bits used
  Markers markers() const;
  void setMarkers(Markers markers);

  // The current of a channel's loop over plant time (nullopt: the value stays
  // as set): the channel reads it, and the field device on the channel
  // reports it as its loop current. Channels outside 0 to 7: ignored.
  void setLoopBehaviour(int channel, std::optional<AnalogBehaviour> behaviour);
  bool hasLoopBehaviour(int channel) const;
  void settle(PlantTime now) override;

  // ---- identity and configuration ----
  std::string name() const;
  void setName(std::string name);
  std::string firmware() const;
  void setFirmware(std::string firmware);
  // Last configuration command: the new address and baud-rate code are kept
  // (the model keeps answering at the address it was created with), the data
  // format takes effect, the checksum bit is kept (the line owns the checksum).
  uint8_t configuredAddress() const;
  uint8_t baudCode() const;
  bool checksumEnabled() const;

  // ---- status values and watchdog ----
  // Reset status: reading it ("$AA5") clears it. 1 after creation.
  int resetStatus() const;
  void setResetStatus(int status);
  int initStatus() const;
  void setInitStatus(int status);
  int dbStatus() const;
  void setDbStatus(int status);
  int watchdogStatus() const;
  void setWatchdogStatus(int status);
  bool watchdogEnabled() const;
  uint8_t watchdogValue() const;

  // ---- calibration ----
  bool calibrationEnabled() const;
  int zeroCalibrations(int channel) const;
  int fullCalibrations(int channel) const;

  // ---- HART ----
  void attachDevice(int channel, HartFieldDevice device);
  void detachDevice(int channel);
  std::optional<HartFieldDevice> device(int channel) const;
  // The request last sent on a channel (after its "HTS"), if any.
  std::optional<HartRequest> lastRequest(int channel) const;
  // "HTR" polls answered on a channel so far.
  int replyPolls(int channel) const;
  // Whether "HTR" answers carry the field device's HART checksum byte after
  // the data (the default) or end after the data. Applies to requests sent
  // after the change.
  bool passesDeviceChecksum() const;
  void setPassesDeviceChecksum(bool passes);

 private:
  struct Channel {
    float value = 0.0f;
    float low = -20.0f;
    float high = 20.0f;
    float latchHigh = 0.0f;
    float latchLow = 0.0f;
    int zeroCalibrations = 0;
    int fullCalibrations = 0;
    std::optional<AnalogBehaviour> loop;
  };
  // One channel's HART master.
  struct HartChannel {
    enum class State { Idle, Waiting, NoAnswer };
    std::optional<HartFieldDevice> device;
    std::optional<HartRequest> header;  // "HT" received, data still to come
    std::optional<HartRequest> sent;
    State state = State::Idle;
    int pollsLeft = 0;
    std::string frame;  // the reply in hex pairs, ready when pollsLeft reaches 0
    int polls = 0;
  };

  // A command as its row of the command table took it: the lead character,
  // the row's text for the body, and the rest of the body after that text.
  struct MatchedCommand {
    char lead;
    std::string_view name;
    std::string_view rest;
  };
  enum class BodyMatch { Exact, Prefix };
  struct CommandRow {
    char lead;
    std::string_view name;  // what the body is (Exact) or starts with (Prefix)
    BodyMatch match;
    std::string (HartModule::*answer)(const MatchedCommand& command);
  };
  static std::span<const CommandRow> commands();

  std::string answerLocked(char lead, std::string_view body);
  void setValueLocked(Channel& channel, float value);
  // The commands, by the groups of docs/hart-module.md.
  std::string answerName(const MatchedCommand& command);
  std::string answerFirmware(const MatchedCommand& command);
  std::string answerConfiguration(const MatchedCommand& command);
  std::string setConfiguration(const MatchedCommand& command);
  std::string answerResetStatus(const MatchedCommand& command);
  std::string answerInitStatus(const MatchedCommand& command);
  std::string answerDbStatus(const MatchedCommand& command);
  std::string answerWatchdogStatus(const MatchedCommand& command);
  std::string resetWatchdogStatus(const MatchedCommand& command);
  std::string answerWatchdog(const MatchedCommand& command);
  std::string setWatchdog(const MatchedCommand& command);
  std::string answerValues(const MatchedCommand& command);
  std::string answerValue(const MatchedCommand& command);
  std::string readLatches(const MatchedCommand& command);
  std::string clearLatches(const MatchedCommand& command);
  std::string setCalibrationMode(const MatchedCommand& command);
  std::string calibrate(const MatchedCommand& command);
  std::string hartHeader(const MatchedCommand& command);
  std::string hartData(const MatchedCommand& command);
  std::string hartRead(const MatchedCommand& command);
  std::string formatValue(float value, const Channel& channel) const;
  std::string formatAll(bool latches, bool high) const;
  static std::string frameReply(const HartRequest& request, const HartFieldDevice& device,
                                const HartResponse& response, bool withChecksum);

  std::array<Channel, kChannels> channels_{};
  std::array<HartChannel, kChannels> hart_{};
  Markers markers_;
  int dataFormat_ = kEngineering;
  std::string name_ = "K780H";
  std::string firmware_ = "A1.00";
  uint8_t configuredAddress_;
  uint8_t baudCode_ = 0x09;
  bool checksumEnabled_ = false;
  int resetStatus_ = 1;
  int initStatus_ = 0;
  int dbStatus_ = 0;
  int watchdogStatus_ = 0;
  bool watchdogEnabled_ = false;
  uint8_t watchdogValue_ = 0;
  bool calibrationEnabled_ = false;
  bool passesDeviceChecksum_ = true;
};

}  // namespace varn::sim
