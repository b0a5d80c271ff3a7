// Wizard page 1: the controller that is about to be updated.
#pragma once

#include <QWidget>

class QLineEdit;

namespace kestrova {
class CKOVA_Interface;
}

namespace kestrova::gui {

class CUpdateTargetDlg : public QWidget {
    Q_OBJECT
public:
    // Shows the controller's identity as the scan read it; "---" everywhere without one.
    explicit CUpdateTargetDlg(const CKOVA_Interface* controller, QWidget* parent = nullptr);

    QString DeviceIdText() const;
    QString VendorText() const;
    QString ProductText() const;
    QString HardwareVersionText() const;
    QString SoftwareVersionText() const;

private:
    QLineEdit* m_deviceId;
    QLineEdit* m_vendor;
    QLineEdit* m_product;
    QLineEdit* m_hardwareVersion;
    QLineEdit* m_softwareVersion;
};

} // namespace kestrova::gui
