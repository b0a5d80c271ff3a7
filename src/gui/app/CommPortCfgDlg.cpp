/*
 * Builds the "Comm. Port Configuration" dialog from the CAppIni it is given and writes edited
 * values back into it when Save is clicked. The constructor loads each control from the settings:
 * three number boxes, two choice lists whose selected indices are the stored canBitrate and
 * comBaudrate, and a text box with one scan port per line. Save hands the port lines to
 * SetScanPortList first, and copies and writes the other fields only if no entry is refused. The
 * dialog keeps a reference to the settings, so they must outlive it.
 */
#include "app/CommPortCfgDlg.h"

#include "ui/pages/BoxText.h"

#include "config/OptionLists.h"
#include "monitor/TypedNumber.h"
#include "settings/AppIni.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova::gui {
namespace {

// The baud-rate list ends with the choice that makes the scan try every rate.
constexpr const char* kAutoDetect = "Auto detect";

// Items follow the order of list.choices, so a list index equals the index stored in the settings.
QComboBox* ChoiceList(const OptionList& list, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    for (std::string_view choice : list.choices) {
        combo->addItem(ToQString(choice));
    }
    return combo;
}

// An index the list does not have selects nothing, as the settings file may hold anything.
void SelectIndex(QComboBox& combo, int index) {
    // For example, a stored 7 for a five-entry list shows no selection. Save then stores
    // currentIndex, which is -1.
    combo.setCurrentIndex(index >= 0 && index < combo.count() ? index : -1);
}

int NumberIn(const QLineEdit& box) {
    // The box's text goes unchanged to ParseTypedInteger. The box itself does not restrict what is
    // typed.
    return ParseTypedInteger(box.text().toStdString());
}

// Visible lines of the other-ports box. It fixes that box's height.
constexpr int kOtherPortsLines = 4;
constexpr const char* kOtherPortsHint =
    "One per line: /dev/ttyX, tcp://HOST:PORT, rfc2217://HOST:PORT,\n"
    "slcan:/dev/ttyACM0, socketcan:can0";

// Splits on '\n' only and keeps empty lines. A trailing newline gives an empty last entry, and
// SetScanPortList receives every line as it stands.
std::vector<std::string> LinesOf(const QString& text) {
    std::vector<std::string> lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        lines.push_back(line.toStdString());
    }
    return lines;
}

} // namespace

CCommPortCfgDlg::CCommPortCfgDlg(CAppIni& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings) {
    setWindowTitle(QStringLiteral("Comm. Port Configuration"));

    auto* range = new QGroupBox(QStringLiteral("Scanning range of device ID"), this);
    auto* rangeLayout = new QHBoxLayout(range);
    // Created with the dialog as parent. Adding them to the group box's layout reparents them to
    // the group box.
    m_scanBegin = NumberBox("scanBegin", settings.scanBegin);
    m_scanEnd = NumberBox("scanEnd", settings.scanEnd);
    auto* fromLabel = new QLabel(QStringLiteral("From :"), range);
    auto* toLabel = new QLabel(QStringLiteral("To :"), range);
    fromLabel->setBuddy(m_scanBegin);
    toLabel->setBuddy(m_scanEnd);
    rangeLayout->addWidget(fromLabel);
    rangeLayout->addWidget(m_scanBegin);
    rangeLayout->addSpacing(12);
    rangeLayout->addWidget(toLabel);
    rangeLayout->addWidget(m_scanEnd);
    rangeLayout->addStretch(1);

    m_canBitrate = ChoiceList(CbCanBitrate, this);
    m_canBitrate->setObjectName(QStringLiteral("canBitrate"));
    SelectIndex(*m_canBitrate, settings.canBitrate);
    m_serialBaudrate = ChoiceList(CbSerialBaudrate, this);
    // Appended after the list's own choices, so the auto-detect index equals the number of
    // CbSerialBaudrate choices. That is the comBaudrate value that selects it.
    m_serialBaudrate->addItem(QString::fromLatin1(kAutoDetect));
    m_serialBaudrate->setObjectName(QStringLiteral("serialBaudrate"));
    SelectIndex(*m_serialBaudrate, settings.comBaudrate);
    m_timeout = NumberBox("trTimeout", settings.trTimeout);
    auto* timeoutRow = new QHBoxLayout;
    timeoutRow->addWidget(m_timeout);
    timeoutRow->addWidget(new QLabel(QStringLiteral("ms"), this));
    timeoutRow->addStretch(1);

    // The two lists line up as one column.
    const int listWidth =
        qMax(m_canBitrate->sizeHint().width(), m_serialBaudrate->sizeHint().width());
    // Both lists get the wider of the two size hints as their minimum, so they match.
    m_canBitrate->setMinimumWidth(listWidth);
    m_serialBaudrate->setMinimumWidth(listWidth);

    m_otherPorts = new QPlainTextEdit(this);
    m_otherPorts->setObjectName(QStringLiteral("otherPorts"));
    // Tab moves to the next control instead of typing a tab. With no wrapping, each port stays on
    // one visual line.
    m_otherPorts->setTabChangesFocus(true);
    m_otherPorts->setLineWrapMode(QPlainTextEdit::NoWrap);
    QStringList entries;
    for (const std::string& entry : settings.ScanPortList()) {
        entries << QString::fromStdString(entry);
    }
    m_otherPorts->setPlainText(entries.join(QLatin1Char('\n')));
    const QFontMetrics metrics = m_otherPorts->fontMetrics();
    // Four text lines plus 12 pixels for the frame and margins. The width is at least the hint
    // label's width, so both hint lines fit above the box edges.
    m_otherPorts->setFixedHeight(metrics.lineSpacing() * kOtherPortsLines + 12);
    auto* hint = new QLabel(QString::fromLatin1(kOtherPortsHint), this);
    hint->setEnabled(false);
    auto* otherPorts = new QVBoxLayout;
    otherPorts->addWidget(m_otherPorts);
    otherPorts->addWidget(hint);
    m_otherPorts->setMinimumWidth(hint->sizeHint().width());

    auto* form = new QFormLayout;
    // Fields keep their size hints instead of stretching across the dialog.
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->addRow(QStringLiteral("CAN Bitrate :"), m_canBitrate);
    form->addRow(QStringLiteral("Serial Baudrate :"), m_serialBaudrate);
    form->addRow(QStringLiteral("Response Timeout :"), timeoutRow);
    form->addRow(QStringLiteral("Other ports :"), otherPorts);

    auto* save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("save"));
    // Enter presses Save. Close is taken out of auto-default so it never becomes the Enter button.
    save->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("close"));
    close->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &CCommPortCfgDlg::Save);
    // Close rejects without touching the settings, so only values already saved stay.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    // The dialog's size is fixed to what the layout needs, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(range);
    layout->addLayout(form);
    layout->addSpacing(6);
    layout->addLayout(buttons);
}

QLineEdit* CCommPortCfgDlg::NumberBox(const char* objectName, int value) {
    auto* box = new QLineEdit(QString::number(value), this);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setAlignment(Qt::AlignRight);
    // Seven digits show without scrolling; longer numbers still fit in the box.
    box->setMaximumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("-0000000")) + 16);
    return box;
}

void CCommPortCfgDlg::Save() {
    // A refused entry comes back and is shown by name. Then Save returns before any other field is
    // copied, leaving the dialog open with the cursor in the ports box.
    if (const auto refused = m_settings.SetScanPortList(LinesOf(m_otherPorts->toPlainText()))) {
        QMessageBox::warning(this, windowTitle(),
                             tr("Other ports: %1.").arg(QString::fromStdString(*refused)));
        m_otherPorts->setFocus();
        return;
    }
    m_settings.scanBegin = NumberIn(*m_scanBegin);
    m_settings.scanEnd = NumberIn(*m_scanEnd);
    m_settings.trTimeout = NumberIn(*m_timeout);
    // Indices are stored as they are, and -1 when nothing is selected.
    m_settings.canBitrate = m_canBitrate->currentIndex();
    m_settings.comBaudrate = m_serialBaudrate->currentIndex();
    // The values are kept for the next scan either way; only the file failed.
    if (!m_settings.Save()) {
        QMessageBox::warning(this, windowTitle(),
                             tr("The settings could not be written to %1.")
                                 .arg(QString::fromStdString(m_settings.Path().string())));
    }
}

} // namespace kestrova::gui
