/*
 * Shows one list row per motor channel of each controller added, polls the ticked rows and sends
 * commands to every ticked row at once. m_rows runs parallel to the list's rows: AddControllerRows
 * appends to both together, so a list row index also indexes its controller and channel. The poll
 * timer runs only while auto update is on and refreshes six reading cells plus the state icon of
 * each ticked row; the button timer and tick changes enable the command buttons only while some
 * row is ticked. The auto update choice is read from the main window's settings on construction
 * and written back on destruction.
 */
#include "ui/pages/MotorControllerListTab.h"

#include "app/KestrovaDlg.h"
#include "ui/pages/BoxText.h"
#include "ui/pages/ControllerChannelList.h"

#include "KOVA/KOVA_Interface.h"
#include "comm/scan/ConnectionRegistry.h"
#include "monitor/TypedNumber.h"
#include "monitor/ValueFormat.h"
#include "objects/ObjectDictionary.h"
#include "settings/AppIni.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrova::gui {
namespace {

// Buttons of the motor commands come first, then those that send a typed set-point.
constexpr std::size_t kMotorCommandCount = 5;

// Cell text for a failed read.
QString NoValue() {
    return ToQString(kNoValueText);
}

} // namespace

CMotorControllerListTab::CMotorControllerListTab(CKestrovaDlg& mainWindow, QWidget* parent)
    : CPage(mainWindow, parent) {
    m_list = new CControllerChannelList(this);
    m_list->setObjectName(QStringLiteral("channelList"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(BuildCommandRow());

    m_pollTimer = new QTimer(this);
    m_pollTimer->setObjectName(QStringLiteral("pollTimer"));
    connect(m_pollTimer, &QTimer::timeout, this, &CMotorControllerListTab::OnPollTimer);
    m_buttonTimer = new QTimer(this);
    m_buttonTimer->setObjectName(QStringLiteral("buttonTimer"));
    connect(m_buttonTimer, &QTimer::timeout, this, &CMotorControllerListTab::OnButtonTimer);
    // Ticking a row need not wait for the next button check.
    connect(m_list, &CControllerChannelList::TicksChanged, this,
            &CMotorControllerListTab::UpdateButtons);

    // SetAutoUpdate starts or stops the poll timer, so it must come after that timer is created.
    SetAutoUpdate(mainWindow.Settings().autoUpdate != 0);
    UpdateButtons();
    // The button timer runs whether or not auto update is on.
    m_buttonTimer->start(kButtonPeriodMs);
}

// Saves the checkbox state before the rows go; ClearRows also empties the list and disables the
// buttons.
CMotorControllerListTab::~CMotorControllerListTab() {
    MainWindow().Settings().autoUpdate = AutoUpdate() ? 1 : 0;
    ClearRows();
}

QWidget* CMotorControllerListTab::BuildCommandRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_autoUpdate = new QCheckBox(QStringLiteral("Update Auto."), row);
    m_autoUpdate->setObjectName(QStringLiteral("autoUpdate"));
    connect(m_autoUpdate, &QCheckBox::toggled, this, &CMotorControllerListTab::SetAutoUpdate);
    layout->addWidget(m_autoUpdate);
    layout->addStretch(1);
    // Buttons are made in the order ChannelCommands gives; a 12-pixel gap goes before the first
    // set-point button, at index kMotorCommandCount.
    const auto commands = ChannelCommands();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const ChannelCommand& command = commands[i];
        if (i == kMotorCommandCount) {
            layout->addSpacing(12);
        }
        auto* button = new QPushButton(ToQString(command.label), row);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, &command] { SendCommand(command); });
        // UpdateButtons enables and disables every button kept here.
        m_commandButtons.push_back(button);
        layout->addWidget(button);
    }
    return row;
}

bool CMotorControllerListTab::AutoUpdate() const {
    return m_autoUpdate->isChecked();
}

// Keeps the checkbox and the poll timer in agreement: a call that would change the box only
// changes it, and the toggled signal then calls back with a matching state to start or stop the
// timer.
void CMotorControllerListTab::SetAutoUpdate(bool on) {
    if (m_autoUpdate->isChecked() != on) {
        m_autoUpdate->setChecked(on); // comes back here through toggled
        return;
    }
    if (on) {
        m_pollTimer->start(kPollPeriodMs);
    } else {
        m_pollTimer->stop();
    }
}

int CMotorControllerListTab::RowCount() const {
    return static_cast<int>(m_rows.size());
}

// A controller reporting zero motors adds no rows; each row stores only entry.connection.get(),
// leaving ownership with entry.connection.
void CMotorControllerListTab::AddControllerRows(const ControllerEntry& entry) {
    const int motors = entry.connection->Identity().motors;
    for (int channel = 1; channel <= motors; ++channel) {
        m_list->AppendRow(
            QString::fromStdString(ChannelRowName(entry.displayName, channel, motors)));
        // Pushed right after AppendRow, so the list row index and the m_rows index stay equal.
        m_rows.push_back({entry.connection.get(), channel});
    }
}

void CMotorControllerListTab::ClearRows() {
    m_list->RemoveAllRows();
    m_rows.clear();
    // With no rows, none can be ticked, so the buttons are disabled here.
    UpdateButtons();
}

void CMotorControllerListTab::UpdateButtons() {
    const bool anyTicked = m_list->AnyTicked();
    for (QPushButton* button : m_commandButtons) {
        button->setEnabled(anyTicked);
    }
}

void CMotorControllerListTab::OnButtonTimer() {
    if (isVisible()) {
        UpdateButtons();
    }
}

void CMotorControllerListTab::OnPollTimer() {
    if (!isVisible()) {
        return;
    }
    // One repaint for the whole poll instead of one per changed cell.
    m_list->setUpdatesEnabled(false);
    PollRows();
    m_list->setUpdatesEnabled(true);
}

void CMotorControllerListTab::PollRows() {
    for (int row = 0; row < RowCount(); ++row) {
        if (m_list->IsTicked(row)) {
            PollRow(row);
        }
    }
}

// Reads six objects for the row's channel and shows each, or the no-value text where its read
// fails.
void CMotorControllerListTab::PollRow(int row) {
    CKOVA_Interface& controller = *m_rows[static_cast<std::size_t>(row)].connection;
    const int channel = m_rows[static_cast<std::size_t>(row)].channel;
    auto show = [this, row](int column, bool ok, const std::string& text) {
        m_list->ShowCellText(row, column, ok ? QString::fromStdString(text) : NoValue());
    };

    // A failed status read leaves 0, which is what the state icon then goes by.
    int32_t status = 0;
    bool ok = controller.GetVal(status, obj::kStatus, channel);
    show(kStatusColumn, ok, StatusCellText(status));
    int32_t fault = 0;
    ok = controller.GetVal(fault, obj::kFault, channel);
    show(kFaultColumn, ok, FaultCellText(fault));
    float current = 0.0f;
    ok = controller.GetVal(current, obj::kCurrent, channel);
    show(kCurrentColumn, ok, CurrentCellText(current));
    float velocity = 0.0f;
    ok = controller.GetVal(velocity, obj::kVelocity, channel);
    show(kVelocityColumn, ok, VelocityCellText(velocity));
    int32_t position = 0;
    ok = controller.GetVal(position, obj::kPosition, channel);
    show(kPositionColumn, ok, PositionCellText(position));
    float voltage = 0.0f;
    ok = controller.GetVal(voltage, obj::kVoltage, channel);
    show(kVoltageColumn, ok, VoltageCellText(voltage));
    // At this point ok holds the voltage read's result, and status is 0 if its own read failed.
    m_list->ShowState(row, ChannelStateOf(status, ok));
}

void CMotorControllerListTab::SendCommand(const ChannelCommand& command) {
    // Committing first makes a value still being edited in a cell the one that is sent.
    m_list->CommitPendingEdit();
    for (int row = 0; row < RowCount(); ++row) {
        if (!m_list->IsTicked(row)) {
            continue;
        }
        const ChannelRow& target = m_rows[static_cast<std::size_t>(row)];
        // Results are not looked at: every ticked row gets its command.
        if (command.valueColumn < 0) {
            int32_t value = command.fixedValue;
            target.connection->SetVal(value, command.object, target.channel);
            continue;
        }
        const std::string typed = m_list->CellText(row, command.valueColumn).toStdString();
        if (command.isFloat) {
            float value = ParseTypedReal(typed);
            target.connection->SetVal(value, command.object, target.channel);
        } else {
            int32_t value = ParseTypedInteger(typed);
            target.connection->SetVal(value, command.object, target.channel);
        }
    }
}

} // namespace kestrova::gui
