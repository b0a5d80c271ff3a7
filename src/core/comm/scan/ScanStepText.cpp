/*
 * Turns a scan step into one progress line: a serial port by name and rate, a CAN interface by
 * name, and an adapter by its kind and link, with the device id added when the step has one.
 */
#include "comm/scan/ScanStepText.h"

namespace kestrova {

std::string_view ScanStageKind(ScanStep::Stage stage) {
    switch (stage) {
    case ScanStep::Stage::FtdiAdapter:
    case ScanStep::Stage::SerialAdapter:
        return "USB-CAN adapter";
    case ScanStep::Stage::SlcanAdapter:
        return "serial-line CAN adapter";
    case ScanStep::Stage::CanInterface:
        return "CAN interface";
    case ScanStep::Stage::SerialPort:
        break;
    }
    return {};
}

std::string ScanStepText(const ScanStep& step) {
    std::string text;
    if (step.stage == ScanStep::Stage::SerialPort) {
        text = step.linkName;
        // 0: a network port whose server keeps its own rate.
        if (step.baudRate != 0) {
            text += " at " + std::to_string(step.baudRate) + " baud";
        }
    } else if (step.stage == ScanStep::Stage::CanInterface) {
        text = "CAN interface " + step.linkName;
    } else {
        text = std::string(ScanStageKind(step.stage)) + " on " + step.linkName;
    }
    // A device id of 0 is still shown, because only an empty optional marks an adapter that is
    // being brought up.
    if (step.deviceId) {
        text += ", device ID " + std::to_string(*step.deviceId);
    }
    return text;
}

} // namespace kestrova
