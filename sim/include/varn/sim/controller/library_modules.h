// Behavioural models of the slot modules that have outside libraries of
// their own: analog inputs K610, K620 and K620F, analog outputs K630, counter
// K640, PWM K650, QLINK master K670. The libraries (libqor_k6xx) reach them
// through their command registers in the slot's I/O window
// (qor_module_registers.h), which run the operations of the library side;
// each returns QOR_OK or a qor_errors.h code and changes nothing when it
// fails. Tests set inputs, read outputs, and read
// the requests the libraries made, oldest first, as texts in the form of the
// library call without its prefix and slot ("ReadAI(3, 2)",
// "VoltageOut(1, 2.5)").
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "qor_module_registers.h"
#include "varn/sim/controller/slot_module.h"
#include "varn/sim/export.h"

namespace varn::sim {

class CommandRegisters;

class VARN_SIM_API LibraryModule : public SlotModule {
 public:
  static constexpr size_t kRequestLogCapacity = 1024;
  using CommandWords = std::array<uint32_t, QOR_MODULE_PARAMETER_WORDS>;

  explicit LibraryModule(std::string name);
  ~LibraryModule() override;

  // The command registers, at the slot base.
  std::shared_ptr<RegisterModel> registers() const override;

  std::vector<std::string> requests() const;
  void clearRequests();
  // The next count requests (-1: every one until failWith(QOR_OK)) fail with
  // code and change nothing. The request is still recorded.
  void failWith(int code, int count = 1);
  // Init calls so far.
  int initCount() const;

 protected:
  // Records request; returns the injected code or QOR_OK. Caller holds mutex_.
  int beginLocked(std::string request);
  // Records an Init request.
  int initLocked(std::string request);

  // Runs command number (a QorModuleCommand) from the registers with its
  // argument words; results go back into words. QOR_ERR_WRONG_MODULE for a
  // command the module does not have.
  virtual int command(int number, CommandWords& words) = 0;
  friend class CommandRegisters;

  mutable std::mutex mutex_;

 private:
  std::shared_ptr<CommandRegisters> registers_;
  std::deque<std::string> requests_;
  int failCode_ = 0;
  int failCount_ = 0;
  int inits_ = 0;
};

// Analog input modules K610, K620 and K620F: one value per channel, read
// with an input type code 0 to 4.
enum class AnalogInputFamily { K610, K620, K620F };

class VARN_SIM_API AnalogInputSlotModule : public LibraryModule {
 public:
  static constexpr int kMaxChannels = 16;
  static constexpr int kDefaultChannels = 8;
  static constexpr int kTypeCodeMax = 4;

  // The name is the family's ("K610", "K620", "K620F"); channels 1 to 16,
  // std::invalid_argument otherwise.
  explicit AnalogInputSlotModule(AnalogInputFamily family, int channels = kDefaultChannels);

  AnalogInputFamily family() const { return family_; }
  int channelCount() const { return static_cast<int>(values_.size()); }

  // Library side.
  int init();
  // QOR_ERR_CHANNEL_RANGE, QOR_ERR_ARGUMENT for a type code outside 0 to 4.
  int read(int channel, int typeCode, float& value);

  // Test side; channels outside the module are ignored or read 0.
  void setValue(int channel, float value);
  float value(int channel) const;
  // Type code of the channel's latest read, -1 before the first.
  int lastTypeCode(int channel) const;

 protected:
  int command(int number, CommandWords& words) override;

 private:
  AnalogInputFamily family_;
  std::vector<float> values_;
  std::vector<int> lastTypes_;
};

// Analog output module K630: four channels, each driven as a voltage
// (-10 to +10 V) or current (0 to 20 mA) output.
class VARN_SIM_API AnalogOutputSlotModule : public LibraryModule {
 public:
  static constexpr int kChannels = 4;
  static constexpr float kMinVolts = -10.0f;
  static constexpr float kMaxVolts = 10.0f;
  static constexpr float kMinMilliamps = 0.0f;
  static constexpr float kMaxMilliamps = 20.0f;

  enum class Mode { Off, Voltage, Current };
  struct Output {
    Mode mode = Mode::Off;
    float value = 0.0f;  // volts or milliamperes
  };

  AnalogOutputSlotModule();

  int init();
  // QOR_ERR_CHANNEL_RANGE; QOR_ERR_ARGUMENT for a value outside the range
  // (or not a number).
  int voltageOut(int channel, float volts);
  int currentOut(int channel, float milliamps);

  Output output(int channel) const;

 protected:
  int command(int number, CommandWords& words) override;

 private:
  int drive(const char* request, int channel, Mode mode, float value, float low, float high);
  std::array<Output, kChannels> outputs_{};
};

// Counter/frequency module K640: eight channels, each in one of five modes.
// A channel's count is 32 bits (modulo 2^32); the reads hand it over split in
// two words whose weights depend on the mode (qor_k640.h).
class VARN_SIM_API CounterSlotModule : public LibraryModule {
 public:
  static constexpr int kChannels = 8;
  enum class Mode { PulseDir = 0, UpDown = 1, Frequency = 2, Up = 3, ABPhase = 4 };
  static constexpr Mode kDefaultMode = Mode::Up;

  CounterSlotModule();

  // Library side. Reads fail with QOR_ERR_CHANNEL_MODE when the channel is in
  // another mode, QOR_ERR_CHANNEL_RANGE for a channel outside 0 to 7.
  int init();
  // Modes 0 to 4 (QOR_ERR_ARGUMENT otherwise); clears the count.
  int setChannelMode(int channel, int mode);
  // The split reads of modes 0, 1, 3 and 4.
  int readSplit(Mode mode, int channel, uint32_t& low, uint32_t& high);
  int readFrequency(int channel, uint32_t& hertz);
  int clear(int channel);

  // Test side.
  Mode mode(int channel) const;
  void setMode(int channel, Mode mode);
  uint32_t count(int channel) const;
  void setCount(int channel, uint32_t count);
  // Pulses on the input: positive counts up (forwards), negative down
  // (backwards, which the A/B phase read reports).
  void addPulses(int channel, int64_t pulses);
  void setFrequency(int channel, uint32_t hertz);

 protected:
  int command(int number, CommandWords& words) override;

 private:
  struct Channel {
    Mode mode = kDefaultMode;
    uint32_t count = 0;
    bool backwards = false;
    uint32_t hertz = 0;
  };
  bool validChannel(int channel) const { return channel >= 0 && channel < kChannels; }
  std::array<Channel, kChannels> channels_{};
};

// PWM module K650: eight PWM outputs and eight digital inputs.
class VARN_SIM_API PwmSlotModule : public LibraryModule {
 public:
  static constexpr int kChannels = 8;
  static constexpr int kInputs = 8;
  static constexpr uint32_t kMaxFrequencyHz = 500000;  // 1 us module clock
  static constexpr uint32_t kMaxDutyDeci = 1000;

  struct Channel {
    uint32_t frequencyHz = 0;
    uint32_t dutyDeci = 0;
    uint32_t highCount = 0;  // module clock counts of 1 us
    uint32_t lowCount = 0;
    uint8_t countMode = 0;  // 0 continuous, 1 burst
    uint32_t burstCount = 1;
    bool running = false;
    bool sync = false;
    bool hardwareTrigger = false;
  };

  PwmSlotModule();

  // Library side. Channels outside 0 to 7 fail with QOR_ERR_CHANNEL_RANGE,
  // values outside their range with QOR_ERR_ARGUMENT.
  int init();  // stops every output
  int getDI(uint32_t& inputs, uint32_t& running);
  // Frequency 1 to kMaxFrequencyHz, duty 0 to kMaxDutyDeci; sets the counts.
  int setDutyDeci(int channel, uint32_t frequencyHz, uint32_t dutyDeci);
  // High and low count, not both 0; sets frequency and duty.
  int setDutyCount(int channel, uint32_t highCount, uint32_t lowCount);
  int setCountMode(int channel, uint8_t mode);       // 0 or 1
  int setBurstCount(int channel, uint32_t periods);  // 1 or more
  int start(int channel);
  int stop(int channel);
  int setSync(int channel, uint32_t enable);
  int syncStart();
  int syncStop();
  int setHardwareTrigger(int channel, uint32_t enable);

  // Test side. A burst runs until stopped: the model keeps no clock.
  void setInputs(uint32_t inputs);
  Channel channel(int channel) const;

 protected:
  int command(int number, CommandWords& words) override;

 private:
  int withChannel(const std::string& request, int channel, auto change);
  std::array<Channel, kChannels> channels_{};
  uint32_t inputs_ = 0;
};

// QLINK master module K670: stations named by two address parts, each with
// 16 input bits and 16 output bits.
class VARN_SIM_API QlinkSlotModule : public LibraryModule {
 public:
  static constexpr int kBits = 16;
  static constexpr int kMaxAddressPart = 255;

  QlinkSlotModule();

  // Library side. readBit gives the bit (0 for a station that is not on the
  // line or a bad argument). writeBit: QOR_ERR_ARGUMENT for a bit outside 0
  // to 15 or an address part outside 0 to 255; QOR_ERR_TIMEOUT when no
  // station answers at the address.
  int init();
  int readBit(int part1, int part2, int bit);
  int writeBit(int part1, int part2, int bit, int value);

  // Test side. std::invalid_argument for address parts outside 0 to 255.
  void addStation(int part1, int part2, uint16_t inputs = 0);
  bool hasStation(int part1, int part2) const;
  void setStationInputs(int part1, int part2, uint16_t inputs);
  uint16_t stationOutputs(int part1, int part2) const;

 protected:
  int command(int number, CommandWords& words) override;

 private:
  struct Station {
    uint16_t inputs = 0;
    uint16_t outputs = 0;
  };
  std::map<std::pair<int, int>, Station> stations_;
};

}  // namespace varn::sim
