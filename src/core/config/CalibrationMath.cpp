/*
 * Computes the calibration curve. A raw reading becomes a normalized output by its distance past
 * the deadband edges around the center, and the linearity exponent then shapes it. The plot
 * helpers map these values to pixels. Raw differences are worked out in int64 so that extreme
 * int32 values cannot overflow. The capture helpers change CalibrationValues in place as readings
 * arrive.
 */
#include "config/CalibrationMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kestrova {

namespace {

// The exponents are single-precision constants; the published curves were made with them.
constexpr std::array<float, 6> kLinearityExponents = {1.4f,        2.0f, 3.0f,
                                                      0.71428573f, 0.5f, 0.33333334f};

struct DeadbandEdges {
    int64_t low;
    int64_t high;
};

// 64-bit so that extreme values typed into the dialog cannot overflow.
DeadbandEdges EdgesOf(const CalibrationValues& values) {
    // Integer division: a deadband of 21 gives a half of 10, so center 1500 has edges 1490 and
    // 1510.
    const int64_t half = values.deadband / 2;
    return {int64_t{values.inputCenter} - half, int64_t{values.inputCenter} + half};
}

// Half away from zero; a value a hair below a half (0.15 * 150 in binary) counts as the half, so
// the decimal scales put the plot where their decimal values say.
int RoundToPixel(double value) {
    constexpr double kNudge = 1e-9;
    // The nudge follows the sign, so negative values round away from zero just as positive ones
    // do.
    return static_cast<int>(std::round(value + std::copysign(kNudge, value)));
}

int32_t RawAt(float t, const CalibrationValues& values) {
    // Single precision like the loop variable t.
    const float span = static_cast<float>(int64_t{values.inputMax} - values.inputMin);
    const float raw = static_cast<float>(values.inputMin) + t * span;
    constexpr float kLow = static_cast<float>(std::numeric_limits<int32_t>::min());
    constexpr float kHigh = 2147483520.0f; // the largest float below 2^31
    // Clamping before the cast keeps the float-to-int conversion in range; a raw value beyond
    // int32 maps to the nearer end.
    return static_cast<int32_t>(std::clamp(raw, kLow, kHigh));
}

} // namespace

// With the defaults (min 1000, center 1500, max 2000, deadband 20) the edges are 1490 and 1510.
// Raw 1755 gives (1755-1510)/(2000-1510) = 0.5, and raw 1245 gives (1245-1490)/(1490-1000) = -0.5.
float NormalizedOutput(int32_t raw, const CalibrationValues& values) {
    const DeadbandEdges edges = EdgesOf(values);
    const int64_t r = raw;
    if (r >= edges.low && r <= edges.high) {
        return 0.0f;
    }
    if (r > edges.high) {
        // A max at or inside the upper edge leaves nothing to divide by, so this whole side reads
        // 0.
        if (values.inputMax <= edges.high) {
            return 0.0f;
        }
        return static_cast<float>(static_cast<double>(r - edges.high) /
                                  static_cast<double>(values.inputMax - edges.high));
    }
    // The same guard for the lower side: a min at or above the lower edge gives 0.
    if (values.inputMin >= edges.low) {
        return 0.0f;
    }
    return static_cast<float>(static_cast<double>(r - edges.low) /
                              static_cast<double>(edges.low - values.inputMin));
}

float ShapeLinearity(float x, int linearity) {
    // Linearity 1 to 6 picks an exponent; 0, -1 or anything above 6 leaves x unchanged.
    if (linearity < 1 || linearity > static_cast<int>(kLinearityExponents.size())) {
        return x;
    }
    const double exponent = kLinearityExponents[static_cast<size_t>(linearity - 1)];
    // The sign is kept: -0.5 with exponent 2 gives -0.25.
    if (x >= 0.0f) {
        return static_cast<float>(std::pow(static_cast<double>(x), exponent));
    }
    return static_cast<float>(-std::pow(-static_cast<double>(x), exponent));
}

int CalibrationPlotScale::Px(double x) const {
    return RoundToPixel((x - xOrigin) * xScale);
}

int CalibrationPlotScale::Py(double y) const {
    // Screen y grows downward, so the value is negated and counted from the bottom edge. With
    // height 400, y = -1 gives 400 - 23 = 377 and y = +1 gives 400 - 323 = 77.
    return height + RoundToPixel(-(y - yOrigin) * yScale);
}

std::optional<DeadbandMarker> DeadbandOnPlot(const CalibrationValues& values) {
    if (values.inputMin >= values.inputMax) {
        return std::nullopt;
    }
    const double span = static_cast<double>(int64_t{values.inputMax} - values.inputMin);
    const auto position = [&](int64_t raw) {
        return static_cast<double>(raw - values.inputMin) / span;
    };
    // A deadband of 0 or 1 halves to 0 in EdgesOf, so it is drawn as a line at the center.
    if (values.deadband < 2) {
        const double center = position(values.inputCenter);
        return DeadbandMarker{true, center, center};
    }
    const DeadbandEdges edges = EdgesOf(values);
    return DeadbandMarker{false, position(edges.low), position(edges.high)};
}

std::vector<CalibrationCurvePoint> CalibrationCurve(const CalibrationValues& values) {
    std::vector<CalibrationCurvePoint> points;
    points.reserve(101);
    // t is added up in float, so its values drift slightly from exact hundredths; RawAt works in
    // float too, so each raw value matches its t.
    for (float t = 0.0f; t < 1.0f; t += 0.01f) {
        CalibrationCurvePoint point;
        point.t = t;
        point.raw = RawAt(t, values);
        point.normalized = NormalizedOutput(point.raw, values);
        point.shaped = ShapeLinearity(point.normalized, values.linearity);
        points.push_back(point);
    }
    return points;
}

void StartCapture(CalibrationValues& values, int32_t reading) {
    values.inputCenter = reading;
    values.inputMin = reading;
    values.inputMax = reading;
}

bool ApplyCaptureReading(CalibrationValues& values, int32_t reading) {
    // Rejected before any field changes, so the captured range stays as it was.
    if (reading < 0) {
        return false;
    }
    // The center follows the latest reading, while min and max only move outward. After
    // StartCapture(1500), readings 1200 and then 1800 give min 1200, center 1800 and max 1800.
    values.inputCenter = reading;
    values.inputMin = std::min(values.inputMin, reading);
    values.inputMax = std::max(values.inputMax, reading);
    return true;
}

} // namespace kestrova
