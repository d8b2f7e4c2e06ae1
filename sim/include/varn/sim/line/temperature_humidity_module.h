// Temperature/humidity module ("th"): temperature in Celsius (Fahrenheit is
// computed as C * 9 / 5 + 32) and relative humidity in percent. Replies are
// ">", the quantity letter and the value, written in one of two formats.
#pragma once

#include <optional>

#include "varn/sim/export.h"
#include "varn/sim/line/behaviour.h"
#include "varn/sim/line/module.h"

namespace varn::sim {

class VARN_SIM_API TemperatureHumidityModule : public Module {
 public:
  // How a reply writes the value.
  enum class ValueFormat {
    Signed,  // sign and four decimals: ">C+23.5000" (the default)
    Plain,   // two decimals, a sign only when negative: ">C23.50", ">C-9.95"
  };

  explicit TemperatureHumidityModule(uint8_t address);

  std::optional<std::string> answer(std::string_view command) override;
  std::string_view kind() const override { return "th"; }

  float celsius() const;
  void setCelsius(float celsius);
  double fahrenheit() const;
  float humidity() const;
  void setHumidity(float percent);
  void setValueFormat(ValueFormat format);

  // Temperature (Celsius) and humidity (percent) over plant time; nullopt:
  // the value stays as set.
  void setCelsiusBehaviour(std::optional<AnalogBehaviour> behaviour);
  void setHumidityBehaviour(std::optional<AnalogBehaviour> behaviour);
  void settle(PlantTime now) override;

 private:
  float celsius_ = 0.0f;
  float humidity_ = 0.0f;
  ValueFormat format_ = ValueFormat::Signed;
  std::optional<AnalogBehaviour> celsiusBehaviour_;
  std::optional<AnalogBehaviour> humidityBehaviour_;
};

}  // namespace varn::sim
