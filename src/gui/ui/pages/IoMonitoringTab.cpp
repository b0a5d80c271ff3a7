/*
 * Shows and drives the current controller's digital, analog and pulse channels and a list of
 * temporary values. The constructor builds one group per channel kind, each a stacked layout
 * holding either its rows or a "No ..." note. It then reads the channel counts and starts the poll
 * timer. LoadChannelCounts decides how many rows of each kind are shown and polled, and
 * LoadChannelFunctions relabels them. On each tick, while the page is visible, the enable and
 * value words are read and lamps and buttons are redrawn only when those words change. The output
 * buttons and the Write button send values back through SetVal.
 */
#include "ui/pages/IoMonitoringTab.h"

#include "app/KestrovaDlg.h"
#include "ui/pages/BoxText.h"
#include "ui/pages/SetpointRow.h"
#include "ui/pages/TempValuesList.h"
#include "widgets/LampIndicator.h"

#include "KOVA/KOVA_Interface.h"
#include "monitor/MonitorText.h"
#include "monitor/TypedNumber.h"
#include "objects/ObjectDictionary.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova::gui {
namespace {

// Ten ticks a second; each tick reads every kind that has channels.
constexpr int kPollPeriodMs = 100;

// The objects of one kind of channel; 0 where the kind has none.
struct KindObjects {
    int count;     // sub-index 0
    int function;  // per channel
    int enable;    // sub-index 0, one bit per channel
    int allValues; // sub-index 0, one bit per channel (digital kinds)
    int converted; // per channel (analog kinds)
    int raw;       // per channel (analog kinds)
};

// The object numbers each kind reads. Digital kinds have no converted or raw objects, and analog
// kinds have no all-values word; those fields stay 0.
KindObjects ObjectsOf(IoKind kind) {
    switch (kind) {
    case IoKind::DigitalInput:
        return {obj::kNumDigitalInputs, obj::kDiFunction, 61, obj::kDiAllValues, 0, 0};
    case IoKind::DigitalOutput:
        return {obj::kNumDigitalOutputs, obj::kDoFunction, 66, obj::kDoAllValues, 0, 0};
    case IoKind::AnalogInput:
        return {obj::kNumAnalogInputs, 224, 71, 0, obj::kAiConvertedValue, obj::kAiValue};
    case IoKind::PulseInput:
        return {obj::kNumPulseInputs, 235, 76, 0, obj::kPiConvertedValue, obj::kPiValue};
    }
    // A kind outside the enumeration gets all zeros.
    return {};
}

// The kinds walked in turn by LoadChannelCounts and LoadChannelFunctions.
constexpr std::array<IoKind, 4> kKinds = {IoKind::DigitalInput, IoKind::DigitalOutput,
                                          IoKind::AnalogInput, IoKind::PulseInput};

// The widest label a row of this kind can get, so the page keeps its size when labels change.
int WidestLabel(const QFontMetrics& metrics, IoKind kind) {
    int widest = 0;
    const int channel = MaxChannels(kind);
    // Each function code in the names list, with 0x100 set as IoChannelLabel is given it, is
    // labelled at channel MaxChannels(kind), and the widest result wins.
    for (std::size_t code = 0; code < IoFunctionNames(kind).size(); ++code) {
        const auto function = static_cast<int32_t>(0x100 | code);
        widest = std::max(
            widest, metrics.horizontalAdvance(ToQString(IoChannelLabel(kind, channel, function))));
    }
    return widest;
}

// Hidden rows keep their space: the window does not change size with the controller.
void KeepSpaceWhenHidden(QWidget* widget) {
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

} // namespace

CIoMonitoringTab::CIoMonitoringTab(CKestrovaDlg& mainWindow, QWidget* parent)
    : CPage(mainWindow, parent) {
    // Digital groups sit in the top row of the grid and analog and pulse groups below; the
    // temporary values group takes all spare width.
    auto* layout = new QHBoxLayout(this);
    auto* channels = new QGridLayout;
    channels->addWidget(BuildDigitalGroup(IoKind::DigitalInput), 0, 0);
    channels->addWidget(BuildDigitalGroup(IoKind::DigitalOutput), 0, 1);
    channels->addWidget(BuildAnalogGroup(IoKind::AnalogInput), 1, 0);
    channels->addWidget(BuildAnalogGroup(IoKind::PulseInput), 1, 1);
    layout->addLayout(channels);
    layout->addWidget(BuildTempValuesGroup(), 1);

    // Counts are read before the timer starts, so the first tick already knows how many rows of
    // each kind to poll.
    LoadChannelCounts();
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("pollTimer"));
    connect(m_timer, &QTimer::timeout, this, &CIoMonitoringTab::OnTimer);
    m_timer->start(kPollPeriodMs);
}

std::array<CIoMonitoringTab::DigitalRow, kMaxDigitalChannels>&
CIoMonitoringTab::DigitalRows(IoKind kind) {
    return kind == IoKind::DigitalInput ? m_inputRows : m_outputRows;
}

std::array<CIoMonitoringTab::AnalogRow, kMaxAnalogChannels>&
CIoMonitoringTab::AnalogRows(IoKind kind) {
    return kind == IoKind::AnalogInput ? m_analogRows : m_pulseRows;
}

// Builds all kMaxDigitalChannels rows up front; ShowRows later hides those past the controller's
// count. Output rows get a checkable button before the lamp, so their lamp and label sit one grid
// column further right.
QWidget* CIoMonitoringTab::BuildDigitalGroup(IoKind kind) {
    const bool outputs = kind == IoKind::DigitalOutput;
    QGroupBox* group = GroupWithRows(kind, outputs ? QStringLiteral("Digital Outputs")
                                                   : QStringLiteral("Digital Inputs"));
    // GroupWithRows has just stored this kind's rows widget, whose empty grid is filled here.
    QWidget* rowsWidget = m_rowsWidgets[Slot(kind)];
    auto* grid = static_cast<QGridLayout*>(rowsWidget->layout());
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    // Input rows as tall as output rows, so the two groups line up side by side.
    const int rowHeight = QPushButton(QStringLiteral("DO12")).sizeHint().height();
    // Labels get the width the widest function label can need, so relabelling never resizes the
    // group.
    const int labelWidth = WidestLabel(group->fontMetrics(), kind);
    const QString prefix = outputs ? QStringLiteral("DO") : QStringLiteral("DI");
    auto& rows = DigitalRows(kind);
    for (int i = 0; i < kMaxDigitalChannels; ++i) {
        DigitalRow& row = rows[static_cast<std::size_t>(i)];
        const QString number = QString::number(i + 1);
        int column = 0;
        if (outputs) {
            row.toggle = new QPushButton(QStringLiteral("DO") + number, rowsWidget);
            row.toggle->setObjectName(QStringLiteral("doToggle") + number);
            row.toggle->setCheckable(true);
            row.toggle->setAutoDefault(false);
            // Enabled by the first poll that finds the output enabled.
            row.toggle->setEnabled(false);
            KeepSpaceWhenHidden(row.toggle);
            // The lambda captures the 0-based index and passes the 1-based channel, so the button
            // DO3 writes channel 3.
            connect(row.toggle, &QPushButton::clicked, this,
                    [this, i](bool pressed) { OnOutputToggled(i + 1, pressed); });
            grid->addWidget(row.toggle, i, column++);
        }
        row.lamp = new CLampIndicator(rowsWidget);
        row.lamp->setObjectName(prefix.toLower() + QStringLiteral("Lamp") + number);
        KeepSpaceWhenHidden(row.lamp);
        grid->addWidget(row.lamp, i, column++, Qt::AlignVCenter);
        row.label = new QLabel((outputs ? QStringLiteral("DOut") : QStringLiteral("DIn")) + number,
                               rowsWidget);
        row.label->setObjectName(prefix.toLower() + QStringLiteral("Label") + number);
        row.label->setMinimumWidth(labelWidth);
        KeepSpaceWhenHidden(row.label);
        grid->addWidget(row.label, i, column++);
        // The label column, the last one filled, takes the spare width.
        grid->setColumnStretch(column - 1, 1);
        grid->setRowMinimumHeight(i, rowHeight);
    }
    // A stretching row below the last channel keeps the rows at the top when the group is taller
    // than they are.
    grid->setRowStretch(kMaxDigitalChannels, 1);
    return group;
}

// Each row is a label and a value box in the system fixed-width font; rows past the controller's
// count are hidden later by ShowRows.
QWidget* CIoMonitoringTab::BuildAnalogGroup(IoKind kind) {
    const bool pulses = kind == IoKind::PulseInput;
    QGroupBox* group = GroupWithRows(kind, pulses ? QStringLiteral("Pulse Inputs")
                                                  : QStringLiteral("Analog Inputs"));
    QWidget* rowsWidget = m_rowsWidgets[Slot(kind)];
    auto* grid = static_cast<QGridLayout*>(rowsWidget->layout());
    const int labelWidth = WidestLabel(group->fontMetrics(), kind);
    const QString prefix = pulses ? QStringLiteral("pi") : QStringLiteral("ai");
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    auto& rows = AnalogRows(kind);
    for (int i = 0; i < kMaxAnalogChannels; ++i) {
        AnalogRow& row = rows[static_cast<std::size_t>(i)];
        const QString number = QString::number(i + 1);
        row.label = new QLabel((pulses ? QStringLiteral("PIn") : QStringLiteral("AIn")) + number +
                                   QStringLiteral(" :"),
                               rowsWidget);
        row.label->setObjectName(prefix + QStringLiteral("Label") + number);
        row.label->setMinimumWidth(labelWidth);
        KeepSpaceWhenHidden(row.label);
        // The %7.3f (%5d) columns line up only in a fixed-width font.
        row.box = MakeValueBox(0, prefix + QStringLiteral("Box") + number, rowsWidget);
        row.box->setFont(fixed);
        row.box->setText(QString());
        // The box fits the sample text plus 16 pixels, so its width does not change with the
        // values shown.
        row.box->setFixedWidth(
            QFontMetrics(fixed).horizontalAdvance(QStringLiteral("-0000.000 (-000000)")) + 16);
        KeepSpaceWhenHidden(row.box);
        grid->addWidget(row.label, i, 0);
        grid->addWidget(row.box, i, 1);
    }
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(kMaxAnalogChannels, 1);
    return group;
}

// Creates the group, its stacked layout, a rows widget with an empty grid, and a disabled note,
// and stores the rows widget and the note under Slot(kind) for the builders and ShowRows. kNotes
// is indexed by Slot(kind), so its order has to follow Slot's.
QGroupBox* CIoMonitoringTab::GroupWithRows(IoKind kind, const QString& title) {
    constexpr std::array<const char*, 4> kNotes = {"No digital inputs", "No digital outputs",
                                                   "No analog inputs", "No pulse inputs"};
    auto* group = new QGroupBox(title, this);
    // The rows and the note share one place; the group is as large as the rows either way.
    auto* stack = new QStackedLayout(group);
    auto* rows = new QWidget(group);
    auto* grid = new QGridLayout(rows);
    // Inside the group's frame as far as a layout set directly on the group would be.
    const QStyle* look = style();
    grid->setContentsMargins(look->pixelMetric(QStyle::PM_LayoutLeftMargin),
                             look->pixelMetric(QStyle::PM_LayoutTopMargin),
                             look->pixelMetric(QStyle::PM_LayoutRightMargin),
                             look->pixelMetric(QStyle::PM_LayoutBottomMargin));
    stack->addWidget(rows);
    auto* note = new QLabel(QString::fromUtf8(kNotes[Slot(kind)]), group);
    note->setEnabled(false);
    note->setAlignment(Qt::AlignCenter);
    stack->addWidget(note);
    m_rowsWidgets[Slot(kind)] = rows;
    m_emptyNotes[Slot(kind)] = note;
    return group;
}

// Temporary values are read on each tick by ShowTempValues and written only when the Write button
// calls WriteTempValues.
QWidget* CIoMonitoringTab::BuildTempValuesGroup() {
    auto* group = new QGroupBox(QStringLiteral("Temporary Values"), this);
    auto* column = new QVBoxLayout(group);
    m_tempValues = new CTempValuesList(group);
    m_tempValues->setObjectName(QStringLiteral("tempValues"));
    column->addWidget(m_tempValues, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* write = new QPushButton(QStringLiteral("Write"), group);
    write->setObjectName(QStringLiteral("tempWrite"));
    write->setAutoDefault(false);
    write->setToolTip(QStringLiteral("Write the \"Write\" value of every ticked row"));
    connect(write, &QPushButton::clicked, this, &CIoMonitoringTab::WriteTempValues);
    buttons->addWidget(write);
    column->addLayout(buttons);
    return group;
}

// Asked anew on each call rather than kept, so a change of current controller shows on the next
// call. May be null.
CKOVA_Interface* CIoMonitoringTab::Controller() const {
    return MainWindow().CurrentController();
}

void CIoMonitoringTab::LoadChannelCounts() {
    CKOVA_Interface* controller = Controller();
    for (IoKind kind : kKinds) {
        int32_t& count = m_counts[Slot(kind)];
        if (controller != nullptr) {
            // A failed read keeps the count it had.
            controller->GetVal(count, ObjectsOf(kind).count, 0);
        } else {
            // No controller, no channels: the page looks as before the first scan, not like
            // one whose outputs could still be switched.
            count = 0;
        }
        // The count goes through LimitChannelCount before it decides how many rows are shown and
        // polled.
        count = LimitChannelCount(kind, count);
        // Rows are shown or hidden only when the count differs from the one last shown.
        if (count != m_shownCounts[Slot(kind)]) {
            m_shownCounts[Slot(kind)] = count;
            ShowRows(kind, count);
        }
    }
}

void CIoMonitoringTab::ShowRows(IoKind kind, int count) {
    // The stacked layout is the layout of the note's parent, which is the group, as GroupWithRows
    // set it up.
    auto* stack = static_cast<QStackedLayout*>(m_emptyNotes[Slot(kind)]->parentWidget()->layout());
    // A count of zero shows the note instead of the rows. Otherwise rows from index count onward
    // are hidden but keep their space.
    stack->setCurrentWidget(count == 0 ? static_cast<QWidget*>(m_emptyNotes[Slot(kind)])
                                       : m_rowsWidgets[Slot(kind)]);
    if (kind == IoKind::DigitalInput || kind == IoKind::DigitalOutput) {
        auto& rows = DigitalRows(kind);
        for (int i = 0; i < kMaxDigitalChannels; ++i) {
            const DigitalRow& row = rows[static_cast<std::size_t>(i)];
            const bool shown = i < count;
            row.lamp->setVisible(shown);
            row.label->setVisible(shown);
            // Input rows have no toggle button.
            if (row.toggle != nullptr) {
                row.toggle->setVisible(shown);
            }
        }
        return;
    }
    auto& rows = AnalogRows(kind);
    for (int i = 0; i < kMaxAnalogChannels; ++i) {
        const AnalogRow& row = rows[static_cast<std::size_t>(i)];
        row.box->setVisible(i < count);
        row.label->setVisible(i < count);
    }
}

// Relabels each channel within the current count from its function object. With no controller or a
// failed read, the label is made for function 0.
void CIoMonitoringTab::LoadChannelFunctions() {
    CKOVA_Interface* controller = Controller();
    for (IoKind kind : kKinds) {
        const int count = m_counts[Slot(kind)];
        for (int channel = 1; channel <= count; ++channel) {
            int32_t function = 0;
            if (controller != nullptr &&
                !controller->GetVal(function, ObjectsOf(kind).function, channel)) {
                function = 0;
            }
            const QString label = ToQString(IoChannelLabel(kind, channel, function));
            const auto row = static_cast<std::size_t>(channel - 1);
            if (kind == IoKind::DigitalInput || kind == IoKind::DigitalOutput) {
                DigitalRows(kind)[row].label->setText(label);
            } else {
                AnalogRows(kind)[row].label->setText(label);
            }
        }
    }
}

void CIoMonitoringTab::OnTimer() {
    // A hidden page makes no reads.
    if (!isVisible()) {
        return;
    }
    ShowDigitalInputs();
    ShowDigitalOutputs();
    ShowAnalogInputs(IoKind::AnalogInput);
    ShowAnalogInputs(IoKind::PulseInput);
    ShowTempValues();
}

void CIoMonitoringTab::ShowDigitalInputs() {
    const int count = m_counts[Slot(IoKind::DigitalInput)];
    if (count <= 0) {
        return;
    }
    int32_t enable = 0;
    int32_t values = 0;
    // With no controller both words stay 0, and the lamps are redrawn from that pair whenever it
    // differs from the one last shown.
    if (CKOVA_Interface* controller = Controller()) {
        controller->GetVal(enable, ObjectsOf(IoKind::DigitalInput).enable, 0);
        controller->GetVal(values, ObjectsOf(IoKind::DigitalInput).allValues, 0);
    }
    if (!m_shownInputs.TakeIfChanged(enable, values)) {
        return;
    }
    // Channel i+1 takes bit i of both words; only the first count lamps are set.
    for (int i = 0; i < count; ++i) {
        m_inputRows[static_cast<std::size_t>(i)].lamp->SetLamp(
            GreenLamp(ChannelLampShade(enable, values, i)));
    }
}

void CIoMonitoringTab::ShowDigitalOutputs() {
    const int count = m_counts[Slot(IoKind::DigitalOutput)];
    if (count <= 0) {
        return;
    }
    int32_t enable = 0;
    int32_t values = 0;
    if (CKOVA_Interface* controller = Controller()) {
        controller->GetVal(enable, ObjectsOf(IoKind::DigitalOutput).enable, 0);
        controller->GetVal(values, ObjectsOf(IoKind::DigitalOutput).allValues, 0);
    }
    if (!m_shownOutputs.TakeIfChanged(enable, values)) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        const DigitalRow& row = m_outputRows[static_cast<std::size_t>(i)];
        row.lamp->SetLamp(GreenLamp(ChannelLampShade(enable, values, i)));
        // A button can be pressed only while its enable bit is set, and its pressed state follows
        // the value bit. Enable 0b101 with values 0b100 enables DO1 and DO3 and presses only DO3.
        // setChecked emits no clicked signal, so this writes nothing back.
        row.toggle->setEnabled(BitIsSet(enable, i));
        row.toggle->setChecked(BitIsSet(values, i));
    }
}

// Enable bits are applied to all kMaxAnalogChannels rows, hidden ones too, and only when the word
// changes. The values of the count channels are read and formatted on every tick.
void CIoMonitoringTab::ShowAnalogInputs(IoKind kind) {
    const int count = m_counts[Slot(kind)];
    if (count < 1) {
        return;
    }
    const KindObjects objects = ObjectsOf(kind);
    CKOVA_Interface* controller = Controller();
    int32_t enable = 0;
    if (controller != nullptr) {
        controller->GetVal(enable, objects.enable, 0);
    }
    // Each analog kind keeps its own last enable word.
    int32_t& shownEnable = kind == IoKind::AnalogInput ? m_shownAnalogEnable : m_shownPulseEnable;
    auto& rows = AnalogRows(kind);
    if (enable != shownEnable) {
        shownEnable = enable;
        for (int i = 0; i < kMaxAnalogChannels; ++i) {
            const AnalogRow& row = rows[static_cast<std::size_t>(i)];
            row.box->setEnabled(BitIsSet(enable, i));
            row.label->setEnabled(BitIsSet(enable, i));
        }
    }
    for (int channel = 1; channel <= count; ++channel) {
        float converted = 0.0f;
        int32_t raw = 0;
        if (controller != nullptr) {
            controller->GetVal(converted, objects.converted, channel);
            controller->GetVal(raw, objects.raw, channel);
        }
        const std::string text = kind == IoKind::AnalogInput ? AnalogInputText(converted, raw)
                                                             : PulseInputText(converted, raw);
        // ShowText leaves an unchanged box alone, so a selection in it survives the tick.
        ShowText(*rows[static_cast<std::size_t>(channel - 1)].box, QString::fromStdString(text));
    }
}

void CIoMonitoringTab::ShowTempValues() {
    CKOVA_Interface* controller = Controller();
    if (controller == nullptr) {
        return;
    }
    // Rows are 1-based and double as the sub-index of the temporary value. Only ticked rows are
    // read, and a failed read leaves the last shown value.
    for (int row = 1; row <= CTempValuesList::kRows; ++row) {
        if (!m_tempValues->IsTicked(row)) {
            continue;
        }
        int32_t value = 0;
        if (controller->GetVal(value, obj::kTempValue, row)) {
            m_tempValues->ShowReadValue(row, QString::number(value));
        }
    }
}

void CIoMonitoringTab::OnOutputToggled(int channel, bool pressed) {
    if (CKOVA_Interface* controller = Controller()) {
        // The channel is 1-based, as the lambda built it, and is used as the sub-index of the
        // output value object.
        int32_t value = pressed ? 1 : 0;
        controller->SetVal(value, obj::kDoValue, channel);
    }
    // The next poll must show the output as the controller has it, even when the write failed
    // and the words it reads are the ones already shown.
    m_shownOutputs.Forget();
}

void CIoMonitoringTab::WriteTempValues() {
    CKOVA_Interface* controller = Controller();
    for (int row = 1; row <= CTempValuesList::kRows; ++row) {
        if (!m_tempValues->IsTicked(row)) {
            continue;
        }
        // Each ticked row's Write text is parsed with ParseTypedInteger and written to the
        // temporary value at sub-index row. With no controller the texts are parsed but nothing is
        // sent.
        int32_t value = ParseTypedInteger(m_tempValues->WriteText(row).toStdString());
        if (controller != nullptr) {
            controller->SetVal(value, obj::kTempValue, row);
        }
    }
}

} // namespace kestrova::gui
