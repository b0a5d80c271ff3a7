/*
 * Turns monitored readings into the texts of the read-only value boxes, each one a fixed-decimal
 * format built from the shared formatting helpers.
 */
#include "monitor/MonitorText.h"

#include "monitor/ValueFormat.h"

namespace kestrova {

std::string BatteryVoltageText(double volts) {
    return FormatFixed(volts, 1);
}

std::string BatteryCurrentText(double amperes) {
    return FormatFixed(amperes, 3);
}

std::string TemperatureText(double celsius) {
    return FormatFixed(celsius, 1);
}

std::string PerMilleText(double fraction) {
    // The fraction is scaled before formatting, so 0.0123 becomes 12.3.
    return FormatFixed(fraction * 1000.0, 1);
}

std::string AnalogInputText(double converted, int32_t raw) {
    return FormatFixed(converted, 3, 7) + " (" + FormatInteger(raw, 5) + ")";
}

std::string PulseInputText(double converted, int32_t raw) {
    // The raw count goes through the real-number formatter with no decimals and width 5, not
    // through the integer formatter the analog text uses.
    return FormatFixed(converted, 3, 7) + " (" + FormatFixed(static_cast<double>(raw), 0, 5) + ")";
}

} // namespace kestrova
