// Front-panel devices of the controller: backlight, LEDs and buzzer. A
// controller without a panel (or no controller) fails them with
// QOR_ERR_DEVICE.
#include "qorsdk.h"
#include "sdk_state.h"
#include "varn/sim/controller/controller_registry.h"

namespace varn::qorsdk {
namespace {

// Runs action on the panel; action returns a qor_errors.h code.
template <class Action>
int onPanel(Action action) {
  return guarded(
      [&] {
        const auto controller = sim::installedController();
        if (!controller || !controller->panel().fitted()) return fail(QOR_ERR_DEVICE);
        return result(action(controller->panel()));
      },
      0);
}

}  // namespace
}  // namespace varn::qorsdk

using namespace varn::qorsdk;
using varn::sim::Panel;

extern "C" {

int qor_EnableLEDs(int led, int on) {
  return onPanel([&](Panel& panel) {
    return panel.setLed(led, on != 0) ? int{QOR_OK} : int{QOR_ERR_ARGUMENT};
  });
}

int qor_SetBackLight(int on) {
  return onPanel([&](Panel& panel) {
    panel.setBacklight(on != 0);
    return int{QOR_OK};
  });
}

int qor_BuzzerBeep(uint16_t onTimeMs, uint16_t count) {
  return onPanel([&](Panel& panel) {
    panel.beep({onTimeMs, count});
    return int{QOR_OK};
  });
}

int qor_StopBuzzer(void) {
  return onPanel([](Panel& panel) {
    panel.stopBuzzer();
    return int{QOR_OK};
  });
}

int qor_GetBuzzerFreqDuty(int* frequencyHz, int* dutyPercent) {
  if (frequencyHz == nullptr || dutyPercent == nullptr) return fail(QOR_ERR_ARGUMENT);
  return onPanel([&](Panel& panel) {
    *frequencyHz = panel.frequencyHz();
    *dutyPercent = panel.dutyPercent();
    return int{QOR_OK};
  });
}

int qor_SetBuzzerFreqDuty(int frequencyHz, int dutyPercent) {
  return onPanel([&](Panel& panel) {
    return panel.setFrequencyDuty(frequencyHz, dutyPercent) ? int{QOR_OK} : int{QOR_ERR_ARGUMENT};
  });
}

}  // extern "C"
