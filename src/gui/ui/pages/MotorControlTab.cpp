/*
 * Builds the motor control page and keeps it in step with one motor channel of the main window's
 * current controller. The constructor lays out the selection, set-point, monitoring and sensor
 * groups and the two lamp groups, loads limits and set-points, then starts a 100 ms poll. Each
 * poll redraws lamps only when their word changes, turns slider moves into stored commands sent to
 * the controller, and refreshes the read-only value boxes. Typed set-points, the five command
 * buttons and the channel radio buttons act at once; m_suppressSend lets a reload or a stop move
 * the sliders without the next poll sending set-points.
 */
#include "ui/pages/MotorControlTab.h"

#include "app/KestrovaDlg.h"
#include "ui/pages/BoxText.h"
#include "widgets/LampGroup.h"
#include "widgets/LampIndicator.h"

#include "KOVA/KOVA_Interface.h"
#include "monitor/MonitorText.h"
#include "monitor/MotorLampLabels.h"
#include "monitor/ValueFormat.h"
#include "objects/ObjectDictionary.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <string>

namespace kestrova::gui {
namespace {

// Period of m_timer, which starts at the end of the constructor.
constexpr int kPollPeriodMs = 100;

// Object indices of one axis: the set-point written by SendSetpoint and the reading shown by
// ShowActualValues.
struct AxisObjects {
    int command;
    int actual;
};

// Maps an axis to its object pair; the {0, 0} fallback is reached only for a value outside the
// four enumerators.
AxisObjects ObjectsOf(SetpointAxis axis) {
    switch (axis) {
    case SetpointAxis::Position:
        return {obj::kPositionCommand, obj::kPosition};
    case SetpointAxis::Velocity:
        return {obj::kVelocityCommand, obj::kVelocity};
    case SetpointAxis::Current:
        return {obj::kCurrentCommand, obj::kCurrent};
    case SetpointAxis::Voltage:
        return {obj::kVoltageCommand, obj::kVoltage};
    }
    return {0, 0};
}

// Limits of the position slider and of the three symmetric ones.
constexpr int kMinPosition = 141;
constexpr int kMaxPosition = 142;
constexpr int kMaxCurrent = 151;
constexpr int kMaxVoltage = 152;
constexpr int kMaxVelocity = 153;
constexpr int kPotentiometer = 131;
constexpr int kTachometer = 132;

// Text shown in a value box when there is no controller or its read fails.
QString NoValue() {
    return ToQString(kNoValueText);
}

// Reads one float object and formats it with the given function; without a controller or on a
// failed read it yields the no-value text instead, so callers need no checks of their own.
QString ReadFloatText(CKOVA_Interface* controller, int index, int subIndex,
                      std::string (*format)(double)) {
    float value = 0.0f;
    // The null test comes first, so GetVal is never called on a missing controller.
    if (controller == nullptr || !controller->GetVal(value, index, subIndex)) {
        return NoValue();
    }
    // The float widens to double for the formatter.
    return QString::fromStdString(format(value));
}

} // namespace

CMotorControlTab::CMotorControlTab(CKestrovaDlg& mainWindow, QWidget* parent)
    : CPage(mainWindow, parent) {
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(BuildSelectionGroup());
    m_statusLamps = new CLampGroup(QStringLiteral("Motor Control Status"), StatusLampLabels(), 1,
                                   QStringLiteral("statusLamp"), this);
    left->addWidget(m_statusLamps);
    left->addStretch(1);

    auto* right = new QVBoxLayout;
    right->addWidget(BuildControlGroup());
    auto* monitoring = new QHBoxLayout;
    monitoring->addWidget(BuildMonitoringGroup());
    monitoring->addWidget(BuildSensorGroup());
    right->addLayout(monitoring);
    m_faultLamps = new CLampGroup(QStringLiteral("Motor Fault Flags"), FaultLampLabels(), 4,
                                  QStringLiteral("faultLamp"), this);
    right->addWidget(m_faultLamps);
    right->addStretch(1);

    layout->addLayout(left);
    layout->addLayout(right, 1);

    // Loading limits and commands before the timer starts means the first poll compares the
    // sliders with values already read, and m_suppressSend, true after the reload, keeps that poll
    // from sending them back.
    ReloadFromController();
    // Sets which controls are enabled for the controller present at construction.
    UpdateControlStates();
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("pollTimer"));
    connect(m_timer, &QTimer::timeout, this, &CMotorControlTab::OnTimer);
    m_timer->start(kPollPeriodMs);
}

// Both radio buttons share a QButtonGroup, so only one of them can be checked; both click signals
// go to OnChannelClicked, which reads the checked state rather than which button sent the signal.
QWidget* CMotorControlTab::BuildSelectionGroup() {
    auto* group = new QGroupBox(QStringLiteral("Motor Selection"), this);
    auto* row = new QHBoxLayout(group);
    m_channel1 = new QRadioButton(QStringLiteral("Channel 1"), group);
    m_channel1->setObjectName(QStringLiteral("channel1"));
    m_channel2 = new QRadioButton(QStringLiteral("Channel 2"), group);
    m_channel2->setObjectName(QStringLiteral("channel2"));
    // Channel 1 starts checked to match m_channel's initial 1.
    m_channel1->setChecked(true);
    auto* buttons = new QButtonGroup(group);
    buttons->addButton(m_channel1);
    buttons->addButton(m_channel2);
    row->addWidget(m_channel1);
    row->addSpacing(16);
    row->addWidget(m_channel2);
    row->addStretch(1);
    connect(m_channel1, &QRadioButton::clicked, this, &CMotorControlTab::OnChannelClicked);
    connect(m_channel2, &QRadioButton::clicked, this, &CMotorControlTab::OnChannelClicked);
    return group;
}

QWidget* CMotorControlTab::BuildControlGroup() {
    auto* group = new QGroupBox(QStringLiteral("Motor Control"), this);
    auto* grid = new QGridLayout(group);
    grid->setColumnStretch(1, 1);
    const std::array<SetpointRowTexts, 4> texts = {{
        {QStringLiteral("Position :"), QStringLiteral("Go"), QStringLiteral("pulse"),
         QStringLiteral("position")},
        {QStringLiteral("Velocity :"), QStringLiteral("Go"), QStringLiteral("RPM"),
         QStringLiteral("velocity")},
        {QStringLiteral("Current :"), QStringLiteral("Go"), QStringLiteral("A"),
         QStringLiteral("current")},
        {QStringLiteral("Voltage :"), QStringLiteral("Out"), QStringLiteral("V"),
         QStringLiteral("voltage")},
    }};
    // Each axis's numeric value is its index in texts and m_rows and also its grid row, so grid
    // rows 0 to 3 hold the set-point rows.
    for (SetpointAxis axis : kSetpointAxes) {
        const auto row = static_cast<std::size_t>(axis);
        m_rows[row] = AddSetpointRow(*grid, static_cast<int>(row), texts[row], group);
        // The axis is captured by value, so each Go or Out button sends only its own row's typed
        // set-point.
        connect(m_rows[row].action, &QPushButton::clicked, this,
                [this, axis] { OnTypedSetpoint(axis); });
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Order matters: the connects below address these buttons by index 0 to 4.
    m_motorButtons = {
        AddCommandButton(QStringLiteral("Power ON"), QStringLiteral("powerOn"), group),
        AddCommandButton(QStringLiteral("Power OFF"), QStringLiteral("powerOff"), group),
        AddCommandButton(QStringLiteral("Clear Fault"), QStringLiteral("clearFault"), group),
        AddCommandButton(QStringLiteral("Quick Stop"), QStringLiteral("quickStop"), group),
        AddCommandButton(QStringLiteral("Slowdown Stop"), QStringLiteral("slowdownStop"), group),
    };
    for (QPushButton* button : m_motorButtons) {
        buttons->addWidget(button);
    }
    connect(m_motorButtons[0], &QPushButton::clicked, this,
            [this] { SendMotorCommand(motorcmd::kPowerOn); });
    connect(m_motorButtons[1], &QPushButton::clicked, this,
            [this] { SendMotorCommand(motorcmd::kPowerOff); });
    connect(m_motorButtons[2], &QPushButton::clicked, this,
            [this] { SendMotorCommand(motorcmd::kClearFault); });
    // Both stop buttons go through StopMotor, which also zeroes the velocity, current and voltage
    // set-points; the other three buttons only send their command.
    connect(m_motorButtons[3], &QPushButton::clicked, this,
            [this] { StopMotor(motorcmd::kQuickStop); });
    connect(m_motorButtons[4], &QPushButton::clicked, this,
            [this] { StopMotor(motorcmd::kSlowdownStop); });
    // Row 4 is an empty spacer at least 6 pixels high between the set-point rows and the button
    // row, which spans six columns at row 5.
    grid->setRowMinimumHeight(4, 6);
    grid->addLayout(buttons, 5, 0, 1, 6);
    return group;
}

QPushButton* CMotorControlTab::AddCommandButton(const QString& text, const QString& objectName,
                                                QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    // Without auto-default the button does not become the default button that pressing Enter would
    // click.
    button->setAutoDefault(false);
    return button;
}

QWidget* CMotorControlTab::BuildMonitoringGroup() {
    auto* group = new QGroupBox(QStringLiteral("Controller Monitoring"), this);
    auto* grid = new QGridLayout(group);
    // The boxes are made before the loop so each can be placed in its row between its label and
    // its unit.
    m_batteryVoltage = MakeValueBox(8, QStringLiteral("batteryVoltage"), group);
    m_batteryCurrent = MakeValueBox(8, QStringLiteral("batteryCurrent"), group);
    m_temperature = MakeValueBox(8, QStringLiteral("fetTemperature"), group);
    const std::array<std::pair<QString, QString>, 3> texts = {{
        {QStringLiteral("Battery Voltage :"), QStringLiteral("V")},
        {QStringLiteral("Battery Current :"), QStringLiteral("A")},
        {QStringLiteral("FET Temperature :"), QStringLiteral("'C")},
    }};
    const std::array<QLineEdit*, 3> boxes = {m_batteryVoltage, m_batteryCurrent, m_temperature};
    for (int row = 0; row < 3; ++row) {
        grid->addWidget(new QLabel(texts[row].first, group), row, 0);
        grid->addWidget(boxes[row], row, 1);
        grid->addWidget(new QLabel(texts[row].second, group), row, 2);
    }
    // The stretch column and row past the last used ones keep the boxes packed at the top left
    // when the group grows.
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(3, 1);
    return group;
}

QWidget* CMotorControlTab::BuildSensorGroup() {
    auto* group = new QGroupBox(QStringLiteral("External Sensor's Feedback Values"), this);
    auto* grid = new QGridLayout(group);
    m_potentiometer = MakeValueBox(8, QStringLiteral("potentiometer"), group);
    m_tachometer = MakeValueBox(8, QStringLiteral("tachometer"), group);
    // Both sensor readings are shown in per mille, formatted by PerMilleText.
    const QString perMille = QString::fromUtf8("\u2030");
    grid->addWidget(new QLabel(QStringLiteral("Position(Potentiometer) : "), group), 0, 0);
    grid->addWidget(m_potentiometer, 0, 1);
    grid->addWidget(new QLabel(perMille, group), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Velocity(Tachometer) : "), group), 1, 0);
    grid->addWidget(m_tachometer, 1, 1);
    grid->addWidget(new QLabel(perMille, group), 1, 2);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(2, 1);
    return group;
}

// May be null when no controller is current; every caller in this file checks for null before use.
CKOVA_Interface* CMotorControlTab::Controller() const {
    return MainWindow().CurrentController();
}

// Keeps m_channel between 1 and the motor count, so a controller with one motor forces channel 1;
// without a controller, limits and commands fall back to their defaults.
void CMotorControlTab::ReloadFromController() {
    CKOVA_Interface* controller = Controller();
    if (controller != nullptr) {
        // Upper bound first: a controller that reports no motors still leaves channel 1.
        const int32_t motors = controller->Identity().motors;
        // For motors = 0 and m_channel = 2, the upper bound gives 0 and the lower bound then gives
        // 1.
        if (m_channel > motors) {
            m_channel = motors;
        }
        if (m_channel < 1) {
            m_channel = 1;
        }
        // setChecked does not emit clicked, so this does not re-enter OnChannelClicked.
        m_channel1->setChecked(m_channel == 1);
        m_channel2->setChecked(m_channel == 2);
        ReadLimitsAndCommands(*controller);
    } else {
        m_limits = MotorLimits{};
        m_commands = MotorCommands{};
    }
    // Runs on both paths, before SetUpSliders places the sliders from m_limits and m_commands.
    ClampCommands(m_limits, m_commands);
    SetUpSliders();
    // The next CheckSliders stores any slider position that differs from the commands without
    // sending a set-point, so a reload itself never writes to the controller.
    m_suppressSend = true;
    for (SetpointAxis axis : kSetpointAxes) {
        // The command boxes are filled after the sliders, from the same commands the sliders were
        // set up from.
        Row(axis).command->setText(QString::fromStdString(CommandText(axis, m_commands)));
    }
}

void CMotorControlTab::ReadLimitsAndCommands(CKOVA_Interface& controller) {
    // A failed read leaves its field as it was.
    controller.GetVal(m_limits.minPosition, kMinPosition, m_channel);
    controller.GetVal(m_limits.maxPosition, kMaxPosition, m_channel);
    controller.GetVal(m_limits.maxVelocity, kMaxVelocity, m_channel);
    controller.GetVal(m_limits.maxCurrent, kMaxCurrent, m_channel);
    controller.GetVal(m_limits.maxVoltage, kMaxVoltage, m_channel);
    // The set-points are read for the same channel, so the sliders open at the controller's
    // present commands.
    controller.GetVal(m_commands.position, obj::kPositionCommand, m_channel);
    controller.GetVal(m_commands.velocity, obj::kVelocityCommand, m_channel);
    controller.GetVal(m_commands.current, obj::kCurrentCommand, m_channel);
    controller.GetVal(m_commands.voltage, obj::kVoltageCommand, m_channel);
}

// Range, page step, tick spacing and position all come from SetupSlider; the tick interval equals
// the page step, so each tick marks one page.
void CMotorControlTab::SetUpSliders() {
    for (SetpointAxis axis : kSetpointAxes) {
        const SliderSetup setup = SetupSlider(axis, m_limits, m_commands);
        QSlider& slider = *Row(axis).slider;
        slider.setRange(setup.minimum, setup.maximum);
        slider.setPageStep(setup.pageStep);
        slider.setTickInterval(setup.pageStep);
        slider.setValue(setup.position);
    }
}

// Only the radio buttons, sliders, action buttons and command buttons are switched; the command
// text boxes stay editable.
void CMotorControlTab::UpdateControlStates() {
    CKOVA_Interface* controller = Controller();
    const bool connected = controller != nullptr;
    m_channel1->setEnabled(connected);
    // The && keeps Identity from being called without a controller.
    m_channel2->setEnabled(connected && controller->Identity().motors > 1);
    for (SetpointAxis axis : kSetpointAxes) {
        Row(axis).slider->setEnabled(connected);
        Row(axis).action->setEnabled(connected);
    }
    for (QPushButton* button : m_motorButtons) {
        button->setEnabled(connected);
    }
}

// Takes whichever radio button is checked; if neither is, the channel stays as it was, and a
// reload happens only on a real change.
void CMotorControlTab::OnChannelClicked() {
    int32_t channel = m_channel;
    if (m_channel1->isChecked()) {
        channel = 1;
    } else if (m_channel2->isChecked()) {
        channel = 2;
    }
    if (channel != m_channel) {
        m_channel = channel;
        ReloadFromController();
    }
}

void CMotorControlTab::OnTimer() {
    // A hidden page reads nothing from the controller.
    if (!isVisible()) {
        return;
    }
    ShowStatusLamps();
    ShowFaultLamps();
    CheckSliders();
    ShowActualValues();
    ShowControllerValues();
    ShowSensorValues();
}

// Reads the status word of the current channel; a missing controller or a failed read makes ok
// false.
void CMotorControlTab::ShowStatusLamps() {
    int32_t word = -1;
    CKOVA_Interface* controller = Controller();
    const bool ok = controller != nullptr && controller->GetVal(word, obj::kStatus, m_channel);
    // The lamps are redrawn only when the word or the read's success differs from the pair last
    // drawn, so steady values cost no repaint.
    if (!m_shownStatus.TakeIfChanged(word, ok ? 1 : 0)) {
        return;
    }
    for (int bit = 0; bit < m_statusLamps->LampCount(); ++bit) {
        // Each lamp takes the shade WordLampShade picks for its bit, given whether the read
        // succeeded.
        m_statusLamps->LampAt(bit).SetLamp(RedLamp(WordLampShade(word, ok, bit)));
    }
}

// Same steps as the status lamps, with the fault word and the fault lamp group.
void CMotorControlTab::ShowFaultLamps() {
    int32_t word = -1;
    CKOVA_Interface* controller = Controller();
    const bool ok = controller != nullptr && controller->GetVal(word, obj::kFault, m_channel);
    if (!m_shownFault.TakeIfChanged(word, ok ? 1 : 0)) {
        return;
    }
    for (int bit = 0; bit < m_faultLamps->LampCount(); ++bit) {
        m_faultLamps->LampAt(bit).SetLamp(RedLamp(WordLampShade(word, ok, bit)));
    }
}

// Compares each slider with the position its stored command maps to; a difference means the slider
// moved, so the new position is stored, echoed in the command box and sent unless m_suppressSend
// is set.
void CMotorControlTab::CheckSliders() {
    // All four positions are taken before any is stored, so each comparison uses the sliders as
    // they stood when the check began.
    std::array<int32_t, 4> positions{};
    for (SetpointAxis axis : kSetpointAxes) {
        positions[static_cast<std::size_t>(axis)] = Row(axis).slider->value();
    }
    for (SetpointAxis axis : kSetpointAxes) {
        const int32_t position = positions[static_cast<std::size_t>(axis)];
        if (position == SliderPositionOf(axis, m_commands)) {
            continue;
        }
        StoreSliderPosition(axis, position, m_commands);
        Row(axis).command->setText(QString::fromStdString(CommandText(axis, m_commands)));
        if (!m_suppressSend) {
            SendSetpoint(axis);
        }
    }
    // The suppression lasts for one check only; later slider moves are sent.
    m_suppressSend = false;
}

// Position goes out as a 32-bit integer and the other axes as floats, each through a local copy,
// so whatever SetVal does with its argument leaves m_commands as it is.
void CMotorControlTab::SendSetpoint(SetpointAxis axis) {
    CKOVA_Interface* controller = Controller();
    // Without a controller nothing is sent, though m_commands has already changed.
    if (controller == nullptr) {
        return;
    }
    const int index = ObjectsOf(axis).command;
    switch (axis) {
    case SetpointAxis::Position: {
        int32_t value = m_commands.position;
        controller->SetVal(value, index, m_channel);
        break;
    }
    case SetpointAxis::Velocity: {
        float value = m_commands.velocity;
        controller->SetVal(value, index, m_channel);
        break;
    }
    case SetpointAxis::Current: {
        float value = m_commands.current;
        controller->SetVal(value, index, m_channel);
        break;
    }
    case SetpointAxis::Voltage: {
        float value = m_commands.voltage;
        controller->SetVal(value, index, m_channel);
        break;
    }
    }
}

// Position is read as a 32-bit integer and the rest as floats, then both go through a double to
// ActualValueText; without a controller ok stays false and the box shows the no-value text.
void CMotorControlTab::ShowActualValues() {
    CKOVA_Interface* controller = Controller();
    for (SetpointAxis axis : kSetpointAxes) {
        const int index = ObjectsOf(axis).actual;
        bool ok = false;
        double value = 0.0;
        if (controller != nullptr && axis == SetpointAxis::Position) {
            int32_t position = 0;
            ok = controller->GetVal(position, index, m_channel);
            value = position;
        } else if (controller != nullptr) {
            float reading = 0.0f;
            ok = controller->GetVal(reading, index, m_channel);
            value = reading;
        }
        ShowText(*Row(axis).actual,
                 ok ? QString::fromStdString(ActualValueText(axis, value)) : NoValue());
    }
}

// Battery values are read at sub-index 0, apart from any motor; the temperature is read per
// channel.
void CMotorControlTab::ShowControllerValues() {
    CKOVA_Interface* controller = Controller();
    ShowText(*m_batteryVoltage,
             ReadFloatText(controller, obj::kBatteryVoltage, 0, &BatteryVoltageText));
    ShowText(*m_batteryCurrent,
             ReadFloatText(controller, obj::kBatteryCurrent, 0, &BatteryCurrentText));
    ShowText(*m_temperature,
             ReadFloatText(controller, obj::kTemperature, m_channel, &TemperatureText));
}

// Both sensors are read at the current channel's sub-index.
void CMotorControlTab::ShowSensorValues() {
    CKOVA_Interface* controller = Controller();
    ShowText(*m_potentiometer, ReadFloatText(controller, kPotentiometer, m_channel, &PerMilleText));
    ShowText(*m_tachometer, ReadFloatText(controller, kTachometer, m_channel, &PerMilleText));
}

void CMotorControlTab::OnTypedSetpoint(SetpointAxis axis) {
    SetpointRow& row = Row(axis);
    StoreTypedCommand(axis, row.command->text().toStdString(), m_commands);
    // Moving the slider to the command's position keeps the next CheckSliders from treating the
    // typed value as a slider move.
    row.slider->setValue(SliderPositionOf(axis, m_commands));
    // Without a controller the typed value is kept locally and nothing is sent.
    CKOVA_Interface* controller = Controller();
    if (controller == nullptr) {
        return;
    }
    if (axis == SetpointAxis::Position) {
        // The acknowledgement carries the position the controller took; keep that one.
        controller->SetVal(m_commands.position, obj::kPositionCommand, m_channel);
        return;
    }
    // Velocity, current and voltage go out through SendSetpoint's local copies.
    SendSetpoint(axis);
}

// Writes one motor command word to the command object of the current channel; nothing happens
// without a controller.
void CMotorControlTab::SendMotorCommand(int32_t command) {
    CKOVA_Interface* controller = Controller();
    if (controller != nullptr) {
        controller->SetVal(command, obj::kCommand, m_channel);
    }
}

// Zeroes the velocity, current and voltage set-points with their sliders and boxes but leaves
// position alone, then sends the stop command.
void CMotorControlTab::StopMotor(int32_t command) {
    m_commands.velocity = 0.0f;
    m_commands.current = 0.0f;
    m_commands.voltage = 0.0f;
    for (SetpointAxis axis :
         {SetpointAxis::Velocity, SetpointAxis::Current, SetpointAxis::Voltage}) {
        Row(axis).slider->setValue(0);
        Row(axis).command->setText(QStringLiteral("0"));
    }
    // Any difference the next check finds between these zeroed sliders and the commands is stored
    // without being sent, so the stop command is the only write.
    m_suppressSend = true;
    SendMotorCommand(command);
}

} // namespace kestrova::gui
