// Wizard page 2: the image file and what its information block says.
#pragma once

#include "firmware/FirmwareInfo.h"

#include <QWidget>

class QLineEdit;

namespace kestrova::gui {

class CUpdateFileDlg : public QWidget {
    Q_OBJECT
public:
    explicit CUpdateFileDlg(QWidget* parent = nullptr);

    // Puts the name into the name box, reads the file's information and shows it.
    void Refresh(const QString& fileName);
    // A file picked with "...": kept relative to the current directory when it lies inside.
    void ChooseFile(const QString& fullPath);

    // The name box as the user left it (possibly typed by hand).
    QString FileNameText() const;
    // The information last read.
    const FirmwareInfo& Info() const { return m_info; }

    QString VendorText() const;
    QString ProductText() const;
    QString HardwareVersionText() const;
    QString SoftwareVersionText() const;

private:
    void Browse();

    FirmwareInfo m_info;
    QLineEdit* m_fileName;
    QLineEdit* m_vendor;
    QLineEdit* m_product;
    QLineEdit* m_hardwareVersion;
    QLineEdit* m_softwareVersion;
};

} // namespace kestrova::gui
