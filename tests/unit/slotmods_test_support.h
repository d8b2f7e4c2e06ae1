// Shared by the unit tests of the slot-module libraries, which run against
// the recording platform fake: texts of the calls the libraries make, and
// scripting of the bytes the registers read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform_fake.h"

namespace varn::slotmods::test {

inline fake::Recorder& fakePlatform() {
  return fake::recorder();
}

inline std::string call(const std::string& name, std::initializer_list<long long> args) {
  std::string text = name + "(";
  bool first = true;
  for (const long long value : args) {
    if (!first) text += ", ";
    text += std::to_string(value);
    first = false;
  }
  return text + ")";
}

inline std::string inp(uint32_t offset) {
  return call("_qor_inp", {offset});
}
inline std::string outp(uint32_t offset, int value) {
  return call("_qor_outp", {offset, value});
}
inline std::string slotInp(int slot, int reg) {
  return call("_qor_slot_inp", {slot, reg});
}
inline std::string slotOutp(int slot, int reg, int value) {
  return call("_qor_slot_outp", {slot, reg, value});
}

// Queues what the next reads of a register function give, in order.
inline void answer(const std::string& function, std::initializer_list<int> bytes) {
  for (const int byte : bytes) {
    fake::Response response;
    response.result = byte;
    fakePlatform().script(function, response);
  }
}

inline void setDefault(const std::string& function, int result) {
  fake::Response response;
  response.result = result;
  fakePlatform().setDefault(function, response);
}

// The calls so far, optionally only those of the named functions.
inline std::vector<std::string> calls(const std::vector<std::string>& names = {}) {
  return fakePlatform().callTexts(names);
}

}  // namespace varn::slotmods::test
