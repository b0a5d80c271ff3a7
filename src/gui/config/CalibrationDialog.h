// The "Calibration" dialog of one analog or pulse input: its raw value live, the calibration
// values to edit or capture by sweeping the input, and a plot of what they make of the range.
// "OK" puts the values into the configuration page's tree; they reach the controller with
// "Write Configurations".
#pragma once

#include "config/CalibrationCapture.h"
#include "config/CalibrationMath.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTimer;

namespace kestrova {
class CKOVA_Interface;
}

namespace kestrova::gui {

class CKestrovaDlg;
class CCalibrationPlot;

class CCalibrationDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTimerPeriodMs = 100;

    // Starts from the values the configuration page shows for the input of channelCode.
    CCalibrationDialog(CKestrovaDlg& mainWindow, int channelCode, QWidget* parent = nullptr);

    // One tick of the 100 ms timer: raw value, capture or the edit boxes, and the plot.
    void OnTimer();

    const CalibrationValues& Values() const { return m_values; }
    QLineEdit& TitleBox() { return *m_title; }
    QLineEdit& RawBox() { return *m_raw; }
    QLineEdit& MinBox() { return *m_min; }
    QLineEdit& CenterBox() { return *m_center; }
    QLineEdit& MaxBox() { return *m_max; }
    QLineEdit& DeadbandBox() { return *m_deadband; }
    QComboBox& LinearityList() { return *m_linearity; }
    QPushButton& CalibrationButton() { return *m_calibrate; }
    CCalibrationPlot& Plot() { return *m_plot; }

public slots:
    // "OK": the values go into the tree.
    void accept() override;
    // "Cancel", Escape and the close box: the tree stays as it was.
    void reject() override;
    void done(int result) override;

private:
    QWidget* BuildControls();
    CKOVA_Interface* Controller() const;
    void OnCalibrationToggled(bool down);
    void ShowValues();
    void ReadEditBoxes();
    // While "Calibration" is down the safety check is off; every way out puts it back.
    void EndCaptureIfDown();

    CKestrovaDlg& m_mainWindow;
    int m_channelCode;
    CalibrationCapture m_capture;
    CalibrationValues m_values;

    CCalibrationPlot* m_plot = nullptr;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_raw = nullptr;
    QLineEdit* m_min = nullptr;
    QLineEdit* m_center = nullptr;
    QLineEdit* m_max = nullptr;
    QLineEdit* m_deadband = nullptr;
    QComboBox* m_linearity = nullptr;
    QPushButton* m_calibrate = nullptr;
    QTimer* m_timer = nullptr;
};

} // namespace kestrova::gui
