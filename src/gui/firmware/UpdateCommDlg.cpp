/*
 * Third wizard page: port, speed and timeout fields, filled from the arguments and the fixed
 * boot-loader speed, and read back as text cut to length or as unsigned numbers.
 */
#include "firmware/UpdateCommDlg.h"

#include "firmware/UpdatePageLayout.h"

namespace kestrova::gui {
namespace {

// Limits both what can be typed and what PortName returns.
constexpr int kMaxPortName = 260;
constexpr uint32_t kBootLoaderSpeed = 115200;

// Trims the text and reads it in base 10: " 9600 " gives 9600, while "-5", "12ms", an empty field
// or a value too large for the type gives 0.
uint32_t UnsignedOf(const QString& text) {
    bool ok = false;
    const uint value = text.trimmed().toUInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

CUpdateCommDlg::CUpdateCommDlg(const QString& portName, uint32_t timeoutMs, QWidget* parent)
    : QWidget(parent) {
    UpdatePageLayout layout(
        this, tr("Select the communication port and set settings. Click Next to proceed download."),
        tr("Communication port settings"));
    m_port = layout.AddBox(tr("Serial Port:"), false);
    m_port->setMaxLength(kMaxPortName);
    // The boot loader speaks at one speed only.
    m_speed = layout.AddBox(tr("Serial Speed"), true, tr("bps"));
    m_timeout = layout.AddBox(tr("Timeout:"), false, tr("ms"));
    m_port->setText(portName);
    m_speed->setText(QString::number(kBootLoaderSpeed));
    m_timeout->setText(QString::number(timeoutMs));
}

QString CUpdateCommDlg::PortName() const {
    return m_port->text().left(kMaxPortName);
}

uint32_t CUpdateCommDlg::Speed() const {
    return UnsignedOf(m_speed->text());
}

uint32_t CUpdateCommDlg::TimeoutMs() const {
    return UnsignedOf(m_timeout->text());
}

} // namespace kestrova::gui
