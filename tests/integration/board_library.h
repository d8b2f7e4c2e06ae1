// The three board libraries behind one interface, for tests that run the same
// table against each board. The libraries share export names (usWait, Cslow,
// Test_EEPROM), so a test loads each with dlopen into a scope of its own and
// reaches its exports with dlsym. Their platform calls bind to whatever the
// process already has: the recording fake in the unit tests, the real
// platform libraries (with a simulated controller) in the integration tests.
//
// A library stays loaded for the rest of the process, with its state.
#pragma once

#include <dlfcn.h>

#include <map>
#include <ostream>
#include <stdexcept>
#include <string>

namespace varn::test {

enum class Board { ZB302K, ZB302, ZB301 };

inline const char* boardName(Board board) {
  switch (board) {
    case Board::ZB302K:
      return "ZB302K";
    case Board::ZB302:
      return "ZB302";
    case Board::ZB301:
      return "ZB301";
  }
  return "";
}

class BoardLibrary {
 public:
  // The loaded library of a board (loaded on first use).
  static BoardLibrary& of(Board board) {
    static std::map<Board, BoardLibrary> loaded;
    auto found = loaded.find(board);
    if (found == loaded.end()) found = loaded.emplace(board, BoardLibrary(board)).first;
    return found->second;
  }

  // Any export by its full name, for the board-specific ones.
  template <class F>
  F* plain(const std::string& name) const {
    void* found = ::dlsym(handle_, name.c_str());
    if (found == nullptr) throw std::runtime_error(name + " is not exported");
    return reinterpret_cast<F*>(found);
  }

  // The board's own export NAME_suffix.
  template <class F, class... Args>
  auto call(const std::string& suffix, Args... args) const {
    return plain<F>(std::string(boardName(board_)) + "_" + suffix)(args...);
  }

  Board board() const { return board_; }
  int analogOutputs() const { return board_ == Board::ZB301 ? 1 : 2; }

  int init() const { return call<int()>("Init"); }
  int libVersion() const { return call<int()>("GetLibVersion"); }
  void setDelay(int delay) const { call<void(int)>("SetDelay", delay); }
  int delay() const { return call<int()>("GetDelay"); }

  // Calibration readers: ZB302K by record 0 to 11, ZB301 by input mode, ZB302
  // has one input record (index ignored); outputs by channel (ZB301: one).
  float inputGain(int index) const { return inputField("Read_AD_CalibrationGain", index); }
  float inputOffset(int index) const { return inputField("Read_AD_CalibrationOffset", index); }
  float outputGain(int channel) const { return outputField("Read_DA_CalibrationGain", channel); }
  float outputOffset(int channel) const {
    return outputField("Read_DA_CalibrationOffset", channel);
  }

  // Volts at channel; set is ZB301's input mode, ignored by the others.
  float analogIn(int channel, int set = 0) const {
    if (board_ == Board::ZB301) return call<float(int, int)>("AnalogIn", channel, set);
    return call<float(int)>("AnalogIn", channel);
  }
  // One conversion; ZB302K takes its lead-in wait as an argument.
  int analogInHex(int wait = 120) const {
    if (board_ == Board::ZB302K) return call<int(int)>("AnalogInHex", wait);
    return call<int()>("AnalogInHex");
  }
  void selectChannel(int channel) const { call<void(int)>("AnanlogInSetChannel", channel); }
  // ZB301 has one output and takes no channel.
  void analogOut(int channel, float volts) const {
    if (board_ == Board::ZB301) {
      call<void(float)>("AnalogOut", volts);
    } else {
      call<void(int, float)>("AnalogOut", channel, volts);
    }
  }

  int readAllDi() const { return call<int()>("Read_All_DI"); }
  int readOneDi(int channel) const { return call<int(int)>("Read_One_DI", channel); }
  void writeAllDo(int value) const { call<void(int)>("Write_All_DO", value); }
  void writeOneDo(int channel, int on) const { call<void(int, int)>("Write_One_DO", channel, on); }
  int readAllDo() const { return call<int()>("Read_All_DO"); }
  int readOneDo(int channel) const { return call<int(int)>("Read_One_DO", channel); }

  void usWait(unsigned microseconds) const { plain<void(unsigned)>("usWait")(microseconds); }
  // ZB302 and ZB301 only.
  void testEeprom() const { plain<void()>("Test_EEPROM")(); }

 private:
  explicit BoardLibrary(Board board) : board_(board) {
    const std::string path =
        std::string(VARN_BOARD_LIBRARY_DIR) + "/lib" + boardName(board) + ".so";
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + ::dlerror());
  }

  float inputField(const std::string& suffix, int index) const {
    if (board_ == Board::ZB302) return call<float()>(suffix);
    return call<float(int)>(suffix, index);
  }
  float outputField(const std::string& suffix, int channel) const {
    if (board_ == Board::ZB301) return call<float()>(suffix);
    return call<float(int)>(suffix, channel);
  }

  Board board_;
  void* handle_ = nullptr;
};

inline void PrintTo(Board board, std::ostream* os) {
  *os << boardName(board);
}

}  // namespace varn::test
