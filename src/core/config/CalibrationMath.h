// The calibration of an analog or pulse input: how a raw reading becomes an output between -1 and
// +1, how the linearity choice shapes it, and where the calibration plot puts both.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrova {

struct CalibrationValues {
    int linearity = 0; // position in CLinearity; -1 for none
    int32_t inputMin = 1000;
    int32_t inputCenter = 1500;
    int32_t inputMax = 2000;
    int32_t deadband = 20;

    bool operator==(const CalibrationValues&) const = default;
};

// Zero inside the deadband around the center, +1 at max and -1 at min, straight lines between;
// not limited, so readings beyond min or max give values beyond -1 or +1.
float NormalizedOutput(int32_t raw, const CalibrationValues& values);
// x^e on each side of zero, with the exponent of the linearity position; any other position
// leaves x as it is.
float ShapeLinearity(float x, int linearity);

// The plot's fixed scales: input 0 .. 1 at pixels 30 .. 330, output -1 .. +1 at 23 .. 323 pixels
// above the bottom edge, whatever the size of the drawing area.
struct CalibrationPlotScale {
    int height = 0; // of the drawing area
    double xScale = 300.0;
    double xOrigin = -0.1;
    double yScale = 150.0;
    double yOrigin = -1.15;

    int Px(double x) const;
    int Py(double y) const;
};

// Where the deadband sits on the input axis (0 = min, 1 = max): a line at `from` when the band is
// narrower than 2 raw units, else the band from `from` to `to`. Nothing when min is not below max.
struct DeadbandMarker {
    bool isLine = false;
    double from = 0.0;
    double to = 0.0;
};
std::optional<DeadbandMarker> DeadbandOnPlot(const CalibrationValues& values);

struct CalibrationCurvePoint {
    float t = 0.0f;  // input axis position, 0 .. 0.99
    int32_t raw = 0; // the raw reading at t
    float normalized = 0.0f;
    float shaped = 0.0f;
};
// The 101 points of both curves, for t = 0, 0.01, ... while t < 1.
std::vector<CalibrationCurvePoint> CalibrationCurve(const CalibrationValues& values);

// Capturing the range while the user moves the input: the first reading sets min, center and max;
// each later one becomes the center and widens min and max. Negative readings are ignored (false).
void StartCapture(CalibrationValues& values, int32_t reading);
bool ApplyCaptureReading(CalibrationValues& values, int32_t reading);

} // namespace kestrova
