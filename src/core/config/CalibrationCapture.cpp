#include "config/CalibrationCapture.h"

#include "KOVA/KOVA_Interface.h"
#include "config/ConfigItemTable.h"
#include "objects/ObjectDictionary.h"

namespace kestrova {

CalibrationCapture::CalibrationCapture(int channelCode)
    : m_rawObject((channelCode & kPulseInputCalibrationFlag) != 0 ? obj::kPiValue : obj::kAiValue),
      m_channel(channelCode & 0xFF) {}

bool CalibrationCapture::IsPulseInput() const {
    return m_rawObject == obj::kPiValue;
}

std::optional<int32_t> CalibrationCapture::ReadRaw(CKOVA_Interface* controller) const {
    int32_t raw = 0;
    if (controller == nullptr || !controller->GetVal(raw, m_rawObject, m_channel)) {
        return std::nullopt;
    }
    return raw;
}

void CalibrationCapture::Begin(CKOVA_Interface* controller, CalibrationValues& values) {
    if (controller == nullptr) {
        return;
    }
    // A failed reading leaves the range alone rather than collapsing it onto an old center.
    if (const std::optional<int32_t> raw = ReadRaw(controller)) {
        StartCapture(values, *raw);
    }
    int32_t safety = 0;
    if (controller->GetVal(safety, obj::kMinMaxSafety, 0)) {
        m_savedSafety = safety;
    }
    // Switched off only when there is a setting to put back: a check that cannot be restored
    // would stay off after the dialog closes without the user knowing.
    if (m_savedSafety >= 0) {
        int32_t off = 0;
        controller->SetVal(off, obj::kMinMaxSafety, 0);
    }
}

bool CalibrationCapture::Sample(CKOVA_Interface* controller, CalibrationValues& values) {
    const std::optional<int32_t> raw = ReadRaw(controller);
    return raw && ApplyCaptureReading(values, *raw);
}

void CalibrationCapture::End(CKOVA_Interface* controller) {
    if (controller == nullptr || m_savedSafety < 0) {
        return;
    }
    int32_t saved = m_savedSafety;
    controller->SetVal(saved, obj::kMinMaxSafety, 0);
}

} // namespace kestrova
