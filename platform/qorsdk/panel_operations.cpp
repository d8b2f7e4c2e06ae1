// Front-panel devices of the controller: backlight, LEDs and buzzer. A
// controller without a panel fails them with QOR_ERR_DEVICE, a process
// without a controller with QOR_ERR_NO_CONTROLLER.
#include "qorsdk.h"
#include "sdk_state.h"
#include "varn/controller/registry.h"

using namespace varn::qorsdk;
using varn::controller::backend;

extern "C" {

int qor_EnableLEDs(int led, int on) {
  return guarded([&] { return result(backend()->setLed(led, on != 0)); }, 0);
}

int qor_SetBackLight(int on) {
  return guarded([&] { return result(backend()->setBacklight(on != 0)); }, 0);
}

int qor_BuzzerBeep(uint16_t onTimeMs, uint16_t count) {
  return guarded([&] { return result(backend()->beep(onTimeMs, count)); }, 0);
}

int qor_StopBuzzer(void) {
  return guarded([] { return result(backend()->stopBuzzer()); }, 0);
}

int qor_GetBuzzerFreqDuty(int* frequencyHz, int* dutyPercent) {
  if (frequencyHz == nullptr || dutyPercent == nullptr) return fail(QOR_ERR_ARGUMENT);
  return guarded([&] { return result(backend()->buzzerTone(*frequencyHz, *dutyPercent)); }, 0);
}

int qor_SetBuzzerFreqDuty(int frequencyHz, int dutyPercent) {
  return guarded([&] { return result(backend()->setBuzzerTone(frequencyHz, dutyPercent)); }, 0);
}

}  // extern "C"
