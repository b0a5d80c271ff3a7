// The configuration page's content without a window: two trees laid out for one controller, the
// controller they show, and the page operations that touch only the trees.
#pragma once

#include "config/CalibrationMath.h"
#include "config/ConfigTree.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

class CKOVA_Interface;

// What the scan learned of a controller; the page lays its trees out from these and does not
// read them again.
struct ControllerFacts {
    std::string portName;
    int32_t controllerNumber = 0; // the device id
    std::string modelName;
    int32_t motorType = 0; // 1: brushless, with Hall sensors
    int32_t motors = 0;
    int32_t digitalInputs = 0;
    int32_t digitalOutputs = 0;
    int32_t analogInputs = 0;
    int32_t pulseInputs = 0;
};

ControllerFacts FactsOf(const CKOVA_Interface& controller, std::string_view modelName);

// The controller a model was built for; writes go only to that one.
struct ShownController {
    std::string portName;
    int32_t deviceId = 0;
};

// The "Copy Config. Mot.1-->Mot.2" button is offered for product ids of two-motor models.
bool OffersMotorCopy(int32_t productId);

class ConfigModel {
public:
    ConfigTree& Left() { return m_left; }
    ConfigTree& Right() { return m_right; }
    const ConfigTree& Left() const { return m_left; }
    const ConfigTree& Right() const { return m_right; }

    // Empties both trees and forgets the shown controller.
    void Clear();
    // Lays both trees out for a controller, with empty values; nothing is read. Counts beyond the
    // room of the page are cut to it.
    void LayOut(const ControllerFacts& facts);
    const ControllerFacts& Facts() const { return m_facts; }

    const std::optional<ShownController>& Shown() const { return m_shown; }
    void SetShown(const ShownController& shown) { m_shown = shown; }

    // The calibration dialog's view of one input: bits 0-7 of the code are the channel, bit 8
    // chooses a pulse input. Nothing when the trees have no such channel.
    std::optional<CalibrationValues> GetCalibrationValues(int channelCode) const;
    bool SetCalibrationValues(int channelCode, const CalibrationValues& values);

    // Gives motor 2's items the values motor 1's items show. False, changing nothing, when there
    // is no motor 2 section.
    bool CopyMotor1ToMotor2();

private:
    ControllerFacts m_facts;
    std::optional<ShownController> m_shown;
    ConfigTree m_left;
    ConfigTree m_right;
};

} // namespace kestrova
