/*
 * Simulates a module that reports one temperature and one humidity value, each of which can be
 * driven over plant time by an analog behaviour. settle samples the behaviours into the stored
 * values. answer serves the three '#' read commands from those stored values in the chosen number
 * format, and any other parsed command gets reject(). One mutex guards all state, so readers,
 * setters, settle and answer may run on different threads.
 */
#include "varn/sim/line/temperature_humidity_module.h"

#include <cstdio>

namespace varn::sim {
namespace {

// Signed uses the protocol's real format; otherwise plain two-decimal text, so 21.456 becomes
// "21.46". If snprintf fails or would truncate, as for a huge value, "0.00" is sent instead.
std::string formatValue(double value, TemperatureHumidityModule::ValueFormat format) {
  if (format == TemperatureHumidityModule::ValueFormat::Signed) return protocol::formatReal(value);
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return n > 0 && static_cast<size_t>(n) < sizeof buffer ? buffer : "0.00";
}

}  // namespace

TemperatureHumidityModule::TemperatureHumidityModule(uint8_t address) : Module(address) {}

std::optional<std::string> TemperatureHumidityModule::answer(std::string_view command) {
  const auto parsed = parse(command);
  if (!parsed) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (parsed->lead == '#') {
    if (parsed->body == "C0TC") return accept('#') + "C" + formatValue(celsius_, format_);
    if (parsed->body == "C0TF") {
      // Fahrenheit is worked out from the stored Celsius when asked: 25 °C gives 25*9/5+32 = 77.
      return accept('#') + "F" +
             formatValue(static_cast<double>(celsius_) * 9.0 / 5.0 + 32.0, format_);
    }
    if (parsed->body == "C0H") return accept('#') + "H" + formatValue(humidity_, format_);
  }
  return reject();
}

void TemperatureHumidityModule::setCelsiusBehaviour(std::optional<AnalogBehaviour> behaviour) {
  std::lock_guard lock(mutex_);
  celsiusBehaviour_ = std::move(behaviour);
}

void TemperatureHumidityModule::setHumidityBehaviour(std::optional<AnalogBehaviour> behaviour) {
  std::lock_guard lock(mutex_);
  humidityBehaviour_ = std::move(behaviour);
}

// Only a value with a behaviour is overwritten; a value without one keeps whatever setCelsius or
// setHumidity last stored.
void TemperatureHumidityModule::settle(PlantTime now) {
  std::lock_guard lock(mutex_);
  if (celsiusBehaviour_) celsius_ = static_cast<float>(valueAt(*celsiusBehaviour_, now));
  if (humidityBehaviour_) humidity_ = static_cast<float>(valueAt(*humidityBehaviour_, now));
}

float TemperatureHumidityModule::celsius() const {
  std::lock_guard lock(mutex_);
  return celsius_;
}

void TemperatureHumidityModule::setCelsius(float celsius) {
  std::lock_guard lock(mutex_);
  celsius_ = celsius;
}

double TemperatureHumidityModule::fahrenheit() const {
  std::lock_guard lock(mutex_);
  return static_cast<double>(celsius_) * 9.0 / 5.0 + 32.0;
}

float TemperatureHumidityModule::humidity() const {
  std::lock_guard lock(mutex_);
  return humidity_;
}

void TemperatureHumidityModule::setHumidity(float percent) {
  std::lock_guard lock(mutex_);
  humidity_ = percent;
}

void TemperatureHumidityModule::setValueFormat(ValueFormat format) {
  std::lock_guard lock(mutex_);
  format_ = format;
}

}  // namespace varn::sim
