// Helpers the families share, and the stand-ins of the families of later work.
#include <limits>
#include <string_view>

#include "families.h"
#include "qorsdk.h"

namespace varn::driver {

Outcome readNotServedYet(const ReadTag&) {
  return Outcome::success();
}
Outcome writeNotServedYet(const WriteTag&) {
  return Outcome::success();
}

int sendCommand(int handle) {
  DriverState& st = state();
  st.reply.front() = '\0';
  const int result = uart_SendCmd(handle, st.command.data(), st.reply.data());
  st.reply.back() = '\0';
  return result;
}

void storeText(std::size_t position, const char* reply) {
  auto& texts = state().texts;
  if (position >= texts.size()) return;  // the finishing call reports the missing text
  TextEntry& entry = texts[position];
  entry.cut =
      copyBounded(std::string_view(reply), entry.text.data(), entry.text.size(), toHostChar);
}

float narrowToFloat(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

}  // namespace varn::driver
