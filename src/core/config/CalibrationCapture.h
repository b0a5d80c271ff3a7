// The calibration dialog's exchanges with the controller: the live raw reading of one input and
// the "Min/Max Safety Check" that stays off while the user sweeps the input through its range.
#pragma once

#include "config/CalibrationMath.h"

#include <cstdint>
#include <optional>

namespace kestrova {

class CKOVA_Interface;

class CalibrationCapture {
public:
    // Bits 0-7 of the code are the channel; bit 8 chooses a pulse input over an analog input.
    explicit CalibrationCapture(int channelCode);

    int Channel() const { return m_channel; }
    bool IsPulseInput() const;

    // The input's raw value; nothing without a controller or when the read fails.
    std::optional<int32_t> ReadRaw(CKOVA_Interface* controller) const;

    // "Calibration" pressed down: the resting reading becomes min, center and max, and the
    // safety check is switched off once its setting is known, so that it can be put back.
    void Begin(CKOVA_Interface* controller, CalibrationValues& values);
    // One tick while down: a new reading widens the range. True when the values changed.
    bool Sample(CKOVA_Interface* controller, CalibrationValues& values);
    // "Calibration" released, or the dialog closing while it is down: the saved setting of the
    // safety check goes back to the controller.
    void End(CKOVA_Interface* controller);

    // The safety setting saved by Begin; below 0 while none was ever read.
    int32_t SavedSafety() const { return m_savedSafety; }

private:
    int m_rawObject;
    int m_channel;
    int32_t m_savedSafety = -1;
};

} // namespace kestrova
