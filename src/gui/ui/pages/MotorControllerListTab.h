// The "Controller List" page: every motor channel of every controller the last scan found, one
// row each. Ticked rows are polled and take the command buttons, each through its own
// controller's connection.
#pragma once

#include "app/Page.h"

#include "monitor/ControllerListRules.h"

#include <vector>

class QCheckBox;
class QPushButton;
class QTimer;

namespace kestrova {
class CKOVA_Interface;
struct ControllerEntry;
} // namespace kestrova

namespace kestrova::gui {

class CControllerChannelList;

class CMotorControllerListTab : public CPage {
    Q_OBJECT
public:
    static constexpr int kPollPeriodMs = 100;
    static constexpr int kButtonPeriodMs = 500;

    explicit CMotorControllerListTab(CKestrovaDlg& mainWindow, QWidget* parent = nullptr);
    // Keeps "Update Auto." for the next start.
    ~CMotorControllerListTab() override;

    // One row per motor of the controller; none for a controller that reports no motors.
    void AddControllerRows(const ControllerEntry& entry);
    // Before the connections the rows refer to go away.
    void ClearRows();
    // The command buttons work only with at least one row ticked.
    void UpdateButtons();
    // Reads status, fault, current, velocity, position and voltage of every ticked row.
    void PollRows();
    // Sends one of the nine commands to every ticked row, in row order.
    void SendCommand(const ChannelCommand& command);

    CControllerChannelList& List() { return *m_list; }
    int RowCount() const;
    bool AutoUpdate() const;
    void SetAutoUpdate(bool on);

private:
    struct ChannelRow {
        CKOVA_Interface* connection; // owned by the registry
        int channel;                 // sub-index of every per-motor object
    };

    QWidget* BuildCommandRow();
    void OnPollTimer();
    void OnButtonTimer();
    void PollRow(int row);

    CControllerChannelList* m_list = nullptr;
    QCheckBox* m_autoUpdate = nullptr;
    std::vector<QPushButton*> m_commandButtons;
    std::vector<ChannelRow> m_rows;
    QTimer* m_pollTimer = nullptr;
    QTimer* m_buttonTimer = nullptr;
};

} // namespace kestrova::gui
