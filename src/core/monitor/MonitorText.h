// Texts of the read-only value boxes of the monitoring pages.
#pragma once

#include <cstdint>
#include <string>

namespace kestrova {

std::string BatteryVoltageText(double volts);   // "%.1f"
std::string BatteryCurrentText(double amperes); // "%.3f"
std::string TemperatureText(double celsius);    // "%.1f"
// A sensor reading of -1 .. 1 shown in per mille: value x 1000 with "%.1f".
std::string PerMilleText(double fraction);

// "%7.3f (%5d)": the converted value with the raw one beside it.
std::string AnalogInputText(double converted, int32_t raw);
// "%7.3f (%5.0f)": the raw count as a real number.
std::string PulseInputText(double converted, int32_t raw);

} // namespace kestrova
