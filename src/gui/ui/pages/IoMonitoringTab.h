// The "IO Monitoring" page: digital inputs and outputs, analog and pulse inputs of the current
// controller, output switching and the 32 temporary values.
#pragma once

#include "app/Page.h"

#include "monitor/IoChannelLabels.h"
#include "monitor/LampRule.h"

#include <array>
#include <cstdint>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace kestrova {
class CKOVA_Interface;
}

namespace kestrova::gui {

class CLampIndicator;
class CTempValuesList;

class CIoMonitoringTab : public CPage {
    Q_OBJECT
public:
    explicit CIoMonitoringTab(CKestrovaDlg& mainWindow, QWidget* parent = nullptr);

    // Reads the four channel counts and shows as many rows of each kind.
    void LoadChannelCounts();
    // Labels every shown row with its channel's function and target motor.
    void LoadChannelFunctions();

    // One poll of the 100 ms timer. Does nothing while the page is not shown.
    void OnTimer();

    int32_t ChannelCount(IoKind kind) const { return m_counts[Slot(kind)]; }

private:
    struct DigitalRow {
        CLampIndicator* lamp = nullptr;
        QLabel* label = nullptr;
        QPushButton* toggle = nullptr; // outputs only
    };
    struct AnalogRow {
        QLineEdit* box = nullptr;
        QLabel* label = nullptr;
    };

    static std::size_t Slot(IoKind kind) { return static_cast<std::size_t>(kind); }

    QWidget* BuildDigitalGroup(IoKind kind);
    QWidget* BuildAnalogGroup(IoKind kind);
    QWidget* BuildTempValuesGroup();
    // A titled group holding a grid of rows, or a note while there are none.
    QGroupBox* GroupWithRows(IoKind kind, const QString& title);
    std::array<DigitalRow, kMaxDigitalChannels>& DigitalRows(IoKind kind);
    std::array<AnalogRow, kMaxAnalogChannels>& AnalogRows(IoKind kind);

    CKOVA_Interface* Controller() const;
    void ShowRows(IoKind kind, int count);
    void ShowDigitalInputs();
    void ShowDigitalOutputs();
    void ShowAnalogInputs(IoKind kind);
    void ShowTempValues();

    void OnOutputToggled(int channel, bool pressed);
    void WriteTempValues();

    std::array<int32_t, 4> m_counts{};
    // -1 so the first use always shows or hides the rows and draws the lamps.
    std::array<int32_t, 4> m_shownCounts{-1, -1, -1, -1};
    ShownWords m_shownInputs{-1, -1};
    ShownWords m_shownOutputs{-1, -1};
    int32_t m_shownAnalogEnable = -1;
    int32_t m_shownPulseEnable = -1;

    std::array<DigitalRow, kMaxDigitalChannels> m_inputRows{};
    std::array<DigitalRow, kMaxDigitalChannels> m_outputRows{};
    std::array<AnalogRow, kMaxAnalogChannels> m_analogRows{};
    std::array<AnalogRow, kMaxAnalogChannels> m_pulseRows{};
    // Per kind: the widget holding the rows, and "No digital inputs" and the like in its place
    // while there are none.
    std::array<QWidget*, 4> m_rowsWidgets{};
    std::array<QLabel*, 4> m_emptyNotes{};
    CTempValuesList* m_tempValues = nullptr;
    QTimer* m_timer = nullptr;
};

} // namespace kestrova::gui
