// Wizard page 3: the serial port the boot loader answers on, its speed and the time-out.
#pragma once

#include <QWidget>

#include <cstdint>

class QLineEdit;

namespace kestrova::gui {

class CUpdateCommDlg : public QWidget {
    Q_OBJECT
public:
    CUpdateCommDlg(const QString& portName, uint32_t timeoutMs, QWidget* parent = nullptr);

    // Cut to the longest name the settings keep.
    QString PortName() const;
    // Unsigned decimal numbers; anything else reads as 0.
    uint32_t Speed() const;
    uint32_t TimeoutMs() const;

private:
    QLineEdit* m_port;
    QLineEdit* m_speed;
    QLineEdit* m_timeout;
};

} // namespace kestrova::gui
