// The "Motor Control" page: drives one motor channel of the current controller by hand and shows
// its status, faults and actual values.
#pragma once

#include "app/Page.h"
#include "ui/pages/SetpointRow.h"

#include "monitor/LampRule.h"
#include "monitor/MotorSetpoints.h"

#include <array>
#include <cstdint>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace kestrova {
class CKOVA_Interface;
}

namespace kestrova::gui {

class CLampGroup;

class CMotorControlTab : public CPage {
    Q_OBJECT
public:
    explicit CMotorControlTab(CKestrovaDlg& mainWindow, QWidget* parent = nullptr);

    // Reads the channel's limits and set-points from the current controller (or takes the
    // defaults without one) and puts the sliders and command boxes there; sends nothing.
    void ReloadFromController();
    // Enables the controls that need a controller, and "Channel 2" only for two motors.
    void UpdateControlStates();

    // One poll of the 100 ms timer: lamps, sliders, actual values. Does nothing while the page
    // is not shown.
    void OnTimer();

    int Channel() const { return m_channel; }
    const MotorLimits& Limits() const { return m_limits; }
    const MotorCommands& Commands() const { return m_commands; }

private:
    QWidget* BuildSelectionGroup();
    QWidget* BuildControlGroup();
    QWidget* BuildMonitoringGroup();
    QWidget* BuildSensorGroup();
    QPushButton* AddCommandButton(const QString& text, const QString& objectName, QWidget* parent);

    CKOVA_Interface* Controller() const;
    void ReadLimitsAndCommands(CKOVA_Interface& controller);
    void SetUpSliders();

    void OnChannelClicked();
    void ShowStatusLamps();
    void ShowFaultLamps();
    void CheckSliders();
    void ShowActualValues();
    void ShowControllerValues();
    void ShowSensorValues();

    void SendSetpoint(SetpointAxis axis);
    void OnTypedSetpoint(SetpointAxis axis);
    void SendMotorCommand(int32_t command);
    void StopMotor(int32_t command);

    SetpointRow& Row(SetpointAxis axis) { return m_rows[static_cast<std::size_t>(axis)]; }

    int32_t m_channel = 1;
    MotorLimits m_limits;
    MotorCommands m_commands;
    // Set by a reload or a stop so the next slider check only catches up with the sliders.
    bool m_suppressSend = true;
    // The words the lamps were last drawn from, with the read's success as the second word.
    ShownWords m_shownStatus{-2, 0};
    ShownWords m_shownFault{-2, 0};

    QRadioButton* m_channel1 = nullptr;
    QRadioButton* m_channel2 = nullptr;
    CLampGroup* m_statusLamps = nullptr;
    CLampGroup* m_faultLamps = nullptr;
    std::array<SetpointRow, 4> m_rows{};
    std::array<QPushButton*, 5> m_motorButtons{};
    QLineEdit* m_batteryVoltage = nullptr;
    QLineEdit* m_batteryCurrent = nullptr;
    QLineEdit* m_temperature = nullptr;
    QLineEdit* m_potentiometer = nullptr;
    QLineEdit* m_tachometer = nullptr;
    QTimer* m_timer = nullptr;
};

} // namespace kestrova::gui
