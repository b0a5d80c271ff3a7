#include "comm/scan/ScanStepText.h"

namespace kestrova {

std::string ScanStepText(const ScanStep& step) {
    std::string text;
    if (step.stage == ScanStep::Stage::SerialPort) {
        text = step.linkName;
        // 0: a network port whose server keeps its own rate.
        if (step.baudRate != 0) {
            text += " at " + std::to_string(step.baudRate) + " baud";
        }
    } else {
        text = "USB-CAN adapter on " + step.linkName;
    }
    if (step.deviceId) {
        text += ", device ID " + std::to_string(*step.deviceId);
    }
    return text;
}

} // namespace kestrova
