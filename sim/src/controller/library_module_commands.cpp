// The command registers of the library modules (qor_module_registers.h): a
// parameter block of little-endian words, a command register that runs the
// command when written, and a status word.
#include <bit>
#include <mutex>

#include "qor_errors.h"
#include "varn/sim/controller/library_modules.h"

namespace varn::sim {

// The register window each module exposes. The parameter words and status word live here under
// their own mutex, and a write to the command register calls back into the owning module's
// command.
class CommandRegisters final : public RegisterModel {
 public:
  explicit CommandRegisters(LibraryModule* owner) : owner_(owner) {}

  uint8_t read(uint32_t offset) override {
    std::lock_guard lock(mutex_);
    // Words are little-endian: offset 5 reads bits 8 to 15 of word 1. Offsets outside the
    // parameter block and status word, the command register included, read as 0.
    if (const uint32_t* word = wordAt(offset, words_.data())) return byteOf(*word, offset);
    if (offset >= QOR_MODULE_REG_STATUS && offset < QOR_MODULE_REG_STATUS + 4) {
      return byteOf(status_, offset);
    }
    return 0;
  }

  void write(uint32_t offset, uint8_t value) override {
    std::lock_guard lock(mutex_);
    if (uint32_t* word = wordAt(offset, words_.data())) {
      // A byte write patches one byte of a word: writing 0xAB at offset 6 replaces bits 16 to 23
      // of word 1.
      const uint32_t shift = 8 * (offset % 4);
      *word = (*word & ~(0xFFu << shift)) | (uint32_t{value} << shift);
      return;
    }
    // Writing the command register runs command number value. Writes to the status word or other
    // offsets are ignored.
    if (offset == QOR_MODULE_REG_COMMAND) run(value);
  }

  // The module is going: later commands fail.
  void detach() {
    // Called from the module destructor, because registers() hands out shared ownership and this
    // object can outlive its module.
    std::lock_guard lock(mutex_);
    owner_ = nullptr;
  }

 private:
  // The parameter word an offset falls in, null outside the block.
  static uint32_t* wordAt(uint32_t offset, uint32_t* words) {
    static_assert(QOR_MODULE_REG_PARAMETERS == 0, "the parameter block starts the window");
    if (offset >= 4 * QOR_MODULE_PARAMETER_WORDS) return nullptr;
    return words + offset / 4;
  }
  static uint8_t byteOf(uint32_t word, uint32_t offset) {
    return static_cast<uint8_t>(word >> (8 * (offset % 4)));
  }

  // The whole command runs under mutex_, taken in write, so reads never see half-updated words or
  // status. The command works on a copy of the words.
  void run(uint8_t number) {
    if (owner_ == nullptr) {
      status_ = QOR_ERR_DEVICE;
      return;
    }
    LibraryModule::CommandWords words = words_;
    const int code = owner_->command(number, words);
    status_ = static_cast<uint32_t>(code);
    // A failed command changes nothing, its results included.
    if (code == QOR_OK) words_ = words;
  }

  std::mutex mutex_;
  LibraryModule* owner_;
  LibraryModule::CommandWords words_{};
  uint32_t status_ = QOR_OK;
};

// The registers point back at this module through a raw pointer, which the destructor clears
// through detach.
LibraryModule::LibraryModule(std::string name)
    : SlotModule(std::move(name)), registers_(std::make_shared<CommandRegisters>(this)) {}

LibraryModule::~LibraryModule() {
  registers_->detach();
}

std::shared_ptr<RegisterModel> LibraryModule::registers() const {
  return registers_;
}

namespace {

// asInt converts modulo 2^32 (0xFFFFFFFF gives -1). asReal and bitsOf pass the IEEE-754 bits of a
// float unchanged.
int asInt(uint32_t word) {
  return static_cast<int>(word);
}
float asReal(uint32_t word) {
  return std::bit_cast<float>(word);
}
uint32_t bitsOf(float value) {
  return std::bit_cast<uint32_t>(value);
}

}  // namespace

int AnalogInputSlotModule::command(int number, CommandWords& words) {
  switch (number) {
    case QOR_MODULE_INIT:
      return init();
    // Word 0 carries the channel and word 1 the type code. The float result comes back as raw bits
    // in word 0, and run discards it if the code is not QOR_OK.
    case QOR_MODULE_READ_AI: {
      float value = 0.0f;
      const int code = read(asInt(words[0]), asInt(words[1]), value);
      words[0] = bitsOf(value);
      return code;
    }
    default:
      return QOR_ERR_WRONG_MODULE;
  }
}

int AnalogOutputSlotModule::command(int number, CommandWords& words) {
  switch (number) {
    case QOR_MODULE_INIT:
      return init();
    case QOR_MODULE_VOLTAGE_OUT:
      // Word 0 is the channel and word 1 the raw bits of a float volt or milliamp value.
      return voltageOut(asInt(words[0]), asReal(words[1]));
    case QOR_MODULE_CURRENT_OUT:
      return currentOut(asInt(words[0]), asReal(words[1]));
    default:
      return QOR_ERR_WRONG_MODULE;
  }
}

int CounterSlotModule::command(int number, CommandWords& words) {
  switch (number) {
    case QOR_MODULE_INIT:
      return init();
    case QOR_MODULE_SET_CHANNEL_MODE:
      return setChannelMode(asInt(words[0]), asInt(words[1]));
    case QOR_MODULE_READ_COUNT: {
      // The mode is checked before the cast to Mode. Frequency is refused because it has its own
      // command.
      const int mode = asInt(words[1]);
      if (mode < 0 || mode > static_cast<int>(Mode::ABPhase) ||
          mode == static_cast<int>(Mode::Frequency)) {
        return QOR_ERR_ARGUMENT;
      }
      uint32_t low = 0;
      uint32_t high = 0;
      const int code = readSplit(static_cast<Mode>(mode), asInt(words[0]), low, high);
      // The low and high parts return in words 0 and 1.
      words[0] = low;
      words[1] = high;
      return code;
    }
    case QOR_MODULE_READ_FREQUENCY: {
      uint32_t hertz = 0;
      const int code = readFrequency(asInt(words[0]), hertz);
      words[0] = hertz;
      return code;
    }
    case QOR_MODULE_CLEAR_COUNT:
      return clear(asInt(words[0]));
    default:
      return QOR_ERR_WRONG_MODULE;
  }
}

int PwmSlotModule::command(int number, CommandWords& words) {
  // Every command reads word 0 as the channel, even those that ignore it.
  const int channel = asInt(words[0]);
  switch (number) {
    case QOR_MODULE_INIT:
      return init();
    case QOR_MODULE_PWM_GET_DI: {
      uint32_t inputs = 0;
      uint32_t running = 0;
      const int code = getDI(inputs, running);
      words[0] = inputs;
      words[1] = running;
      return code;
    }
    case QOR_MODULE_PWM_SET_DUTY_DECI:
      return setDutyDeci(channel, words[1], words[2]);
    case QOR_MODULE_PWM_SET_DUTY_COUNT:
      return setDutyCount(channel, words[1], words[2]);
    case QOR_MODULE_PWM_SET_COUNT_MODE:
      // The count mode must fit a byte before narrowing, so 0x101 is refused rather than cut down
      // to 1.
      if (words[1] > 0xFFu) return QOR_ERR_ARGUMENT;
      return setCountMode(channel, static_cast<uint8_t>(words[1]));
    case QOR_MODULE_PWM_SET_BURST_COUNT:
      return setBurstCount(channel, words[1]);
    case QOR_MODULE_PWM_START:
      return start(channel);
    case QOR_MODULE_PWM_STOP:
      return stop(channel);
    case QOR_MODULE_PWM_SET_SYNC:
      return setSync(channel, words[1]);
    case QOR_MODULE_PWM_SYNC_START:
      return syncStart();
    case QOR_MODULE_PWM_SYNC_STOP:
      return syncStop();
    case QOR_MODULE_PWM_SET_HW_TRIGGER:
      return setHardwareTrigger(channel, words[1]);
    default:
      return QOR_ERR_WRONG_MODULE;
  }
}

int QlinkSlotModule::command(int number, CommandWords& words) {
  switch (number) {
    case QOR_MODULE_INIT:
      return init();
    case QOR_MODULE_QLINK_READ_BIT:
      // The read bit is the only result. The status is always QOR_OK, so a failed read shows up
      // only as a 0 bit.
      words[0] = static_cast<uint32_t>(readBit(asInt(words[0]), asInt(words[1]), asInt(words[2])));
      return QOR_OK;
    case QOR_MODULE_QLINK_WRITE_BIT:
      return writeBit(asInt(words[0]), asInt(words[1]), asInt(words[2]), asInt(words[3]));
    default:
      return QOR_ERR_WRONG_MODULE;
  }
}

}  // namespace varn::sim
