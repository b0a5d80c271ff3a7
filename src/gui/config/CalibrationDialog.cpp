/*
 * Runs the calibration dialog of one input. A 100 ms timer shows the raw reading and redraws the
 * plot, taking the calibration values from the edit boxes or, while the checkable Calibration
 * button is down, from CalibrationCapture sampling the input's sweep. Values start from the
 * configuration page and go back to it only through accept. Both accept and reject end a running
 * capture, and done stops the timer so no tick runs once the dialog has closed.
 */
#include "config/CalibrationDialog.h"

#include "app/KestrovaDlg.h"
#include "config/CalibrationPlot.h"
#include "config/ConfigurationTab.h"

#include "config/ValueText.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrova::gui {
namespace {

// The boxes take at most this many characters into account.
constexpr int kBoxTextLimit = 31;

// Only the first kBoxTextLimit (31) characters are parsed, so a pasted 40-character text is read
// as its first 31.
int32_t BoxValue(const QLineEdit& box) {
    return ParseDecimalInteger(box.text().left(kBoxTextLimit).toStdString());
}

QLineEdit* NumberBox(QWidget* parent, const QString& name, bool readOnly) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setAlignment(Qt::AlignRight);
    box->setReadOnly(readOnly);
    // Room for every 32-bit value.
    box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("-2147483648")) + 12);
    return box;
}

} // namespace

CCalibrationDialog::CCalibrationDialog(CKestrovaDlg& mainWindow, int channelCode, QWidget* parent)
    : QDialog(parent), m_mainWindow(mainWindow), m_channelCode(channelCode),
      m_capture(channelCode) {
    setWindowTitle(QStringLiteral("Calibration"));
    auto* layout = new QHBoxLayout(this);
    m_plot = new CCalibrationPlot(this);
    layout->addWidget(m_plot, 0, Qt::AlignTop);
    layout->addWidget(BuildControls());
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The title reads, for example, "Analog Input Ch.3" when the capture reports a non-pulse input
    // on channel 3.
    const QString kind = m_capture.IsPulseInput() ? QStringLiteral("Pulse Input Ch.%1")
                                                  : QStringLiteral("Analog Input Ch.%1");
    m_title->setText(kind.arg(m_capture.Channel()));
    // When the page has no values for this channel, m_values keeps its defaults and the boxes show
    // those.
    if (const std::optional<CalibrationValues> shown =
            m_mainWindow.ConfigurationPage().GetCalibrationValues(channelCode)) {
        m_values = *shown;
    }
    ShowValues();

    // Ticks every kTimerPeriodMs (100 ms) until done stops it.
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &CCalibrationDialog::OnTimer);
    m_timer->start(kTimerPeriodMs);
}

QWidget* CCalibrationDialog::BuildControls() {
    auto* controls = new QWidget(this);
    auto* column = new QVBoxLayout(controls);
    column->setContentsMargins(0, 0, 0, 0);
    m_title = new QLineEdit(controls);
    m_title->setReadOnly(true);
    m_title->setAlignment(Qt::AlignCenter);
    // The display-only title box, like the raw box below, takes no focus, so Tab moves only
    // between the fields that can be changed and the buttons.
    m_title->setFocusPolicy(Qt::NoFocus);
    column->addWidget(m_title);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_raw = NumberBox(controls, QStringLiteral("rawValue"), true);
    m_raw->setFocusPolicy(Qt::NoFocus);
    m_min = NumberBox(controls, QStringLiteral("inputMin"), false);
    m_center = NumberBox(controls, QStringLiteral("inputCenter"), false);
    m_max = NumberBox(controls, QStringLiteral("inputMax"), false);
    m_deadband = NumberBox(controls, QStringLiteral("deadband"), false);
    m_linearity = new QComboBox(controls);
    // The list order is the linearity value: entry i stands for linearity i, as ShowValues,
    // OnTimer and accept use currentIndex directly.
    for (std::string_view name : CalibrationLinearityNames()) {
        m_linearity->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    }
    form->addRow(QStringLiteral("Raw Value :"), m_raw);
    form->addRow(QStringLiteral("Input Min :"), m_min);
    form->addRow(QStringLiteral("Input Center :"), m_center);
    form->addRow(QStringLiteral("Input Max :"), m_max);
    form->addRow(QStringLiteral("Deadband :"), m_deadband);
    form->addRow(QStringLiteral("Linearity :"), m_linearity);
    column->addLayout(form);

    m_calibrate = new QPushButton(QStringLiteral("Calibration"), controls);
    m_calibrate->setCheckable(true);
    // With autoDefault off, this button does not take Enter when it has focus; Enter stays with
    // the OK default button.
    m_calibrate->setAutoDefault(false);
    m_calibrate->setToolTip(tr("While down, move the input through its whole range and let it "
                               "come to rest; the safety check is off meanwhile."));
    connect(m_calibrate, &QPushButton::toggled, this, &CCalibrationDialog::OnCalibrationToggled);
    column->addWidget(m_calibrate);
    column->addStretch(1);

    auto* ok = new QPushButton(QStringLiteral("OK"), controls);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), controls);
    ok->setDefault(true);
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &CCalibrationDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &CCalibrationDialog::reject);
    column->addWidget(ok);
    column->addWidget(cancel);
    return controls;
}

CKOVA_Interface* CCalibrationDialog::Controller() const {
    return m_mainWindow.CurrentController();
}

void CCalibrationDialog::ShowValues() {
    // A stored linearity outside the list, e.g. 7 with fewer entries, clears the selection to -1
    // instead of showing a wrong entry.
    m_linearity->setCurrentIndex(
        m_values.linearity >= 0 && m_values.linearity < m_linearity->count() ? m_values.linearity
                                                                             : -1);
    m_min->setText(QString::number(m_values.inputMin));
    m_center->setText(QString::number(m_values.inputCenter));
    m_max->setText(QString::number(m_values.inputMax));
    m_deadband->setText(QString::number(m_values.deadband));
}

void CCalibrationDialog::ReadEditBoxes() {
    m_values.inputMin = BoxValue(*m_min);
    m_values.inputCenter = BoxValue(*m_center);
    m_values.inputMax = BoxValue(*m_max);
    m_values.deadband = BoxValue(*m_deadband);
}

void CCalibrationDialog::OnTimer() {
    CKOVA_Interface* controller = Controller();
    // When ReadRaw gives no value the raw box shows 0.
    m_raw->setText(QString::number(m_capture.ReadRaw(controller).value_or(0)));
    if (m_calibrate->isChecked()) {
        // The min, center and max boxes follow m_values only when Sample returns true; the
        // deadband box is neither captured nor read while capturing.
        if (m_capture.Sample(controller, m_values)) {
            m_min->setText(QString::number(m_values.inputMin));
            m_center->setText(QString::number(m_values.inputCenter));
            m_max->setText(QString::number(m_values.inputMax));
        }
    } else {
        // Not capturing, the typed values are read on every tick, so the plot follows the keyboard
        // within one 100 ms tick.
        ReadEditBoxes();
    }
    // Linearity comes from the list in both modes; a cleared list gives -1.
    m_values.linearity = m_linearity->currentIndex();
    m_plot->Draw(m_values);
}

void CCalibrationDialog::OnCalibrationToggled(bool down) {
    if (down) {
        // ShowValues then shows whatever m_values holds once Begin has run, so the boxes start
        // from the values the capture works on.
        m_capture.Begin(Controller(), m_values);
        ShowValues();
    } else {
        // Releasing the button ends capture; the boxes keep the captured numbers and are read back
        // from the next tick on.
        m_capture.End(Controller());
    }
}

void CCalibrationDialog::EndCaptureIfDown() {
    if (m_calibrate->isChecked()) {
        m_capture.End(Controller());
    }
}

void CCalibrationDialog::accept() {
    // What the boxes show counts even when no tick has read them since the last keystroke.
    if (!m_calibrate->isChecked()) {
        ReadEditBoxes();
    }
    m_values.linearity = m_linearity->currentIndex();
    // The values go into the tree before a running capture ends, so what is stored is the last
    // captured or typed set.
    m_mainWindow.ConfigurationPage().SetCalibrationValues(m_channelCode, m_values);
    EndCaptureIfDown();
    QDialog::accept();
}

void CCalibrationDialog::reject() {
    EndCaptureIfDown();
    QDialog::reject();
}

void CCalibrationDialog::done(int result) {
    // Every close path ends here, so stopping the timer covers OK, Cancel, Escape and the close
    // box alike.
    m_timer->stop();
    QDialog::done(result);
}

} // namespace kestrova::gui
