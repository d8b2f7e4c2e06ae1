// Recording stand-ins of the expansion-board library exports the driver
// calls (the board libraries are deliverables of their own, not part of the
// platform fake). Each call is recorded in the fake's recorder, in order with
// the platform calls; AnalogIn answers the first real of its scripted
// response (0 by default).
#include "board_libraries.h"
#include "platform_fake.h"

namespace {

using varn::fake::arg;
using varn::fake::recorder;

std::string a(int value) {
  return arg(static_cast<long long>(value));
}
std::string a(float value) {
  return arg(static_cast<double>(value));
}

int result(const char* name, std::vector<std::string> args) {
  return recorder().take(name, std::move(args)).result;
}
float reading(const char* name, std::vector<std::string> args) {
  const auto response = recorder().take(name, std::move(args));
  return response.reals.empty() ? 0.0f : response.reals.front();
}

}  // namespace

extern "C" {
int ZB301_Init(void) {
  return result("ZB301_Init", {});
}
int ZB302_Init(void) {
  return result("ZB302_Init", {});
}
int ZB302K_Init(void) {
  return result("ZB302K_Init", {});
}
void ZB302_SetDelay(int delay) {
  result("ZB302_SetDelay", {a(delay)});
}
void ZB302K_SetDelay(int delay) {
  result("ZB302K_SetDelay", {a(delay)});
}
float ZB301_AnalogIn(int channel, int mode) {
  return reading("ZB301_AnalogIn", {a(channel), a(mode)});
}
float ZB302_AnalogIn(int channel) {
  return reading("ZB302_AnalogIn", {a(channel)});
}
float ZB302K_AnalogIn(int channel) {
  return reading("ZB302K_AnalogIn", {a(channel)});
}
void ZB301_AnalogOut(float volts) {
  result("ZB301_AnalogOut", {a(volts)});
}
void ZB302_AnalogOut(int channel, float volts) {
  result("ZB302_AnalogOut", {a(channel), a(volts)});
}
void ZB302K_AnalogOut(int channel, float volts) {
  result("ZB302K_AnalogOut", {a(channel), a(volts)});
}
}
