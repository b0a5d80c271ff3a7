// "Comm. Port Configuration": the scan's id range, CAN bit rate, serial baud rate, response
// time-out and the other ports it tries (`scanPorts`, one per line). "Save" stores and writes them
// and leaves the window open; "Close" drops what was not saved. New values take effect at the next
// scan.
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace kestrova {
class CAppIni;
}

namespace kestrova::gui {

class CCommPortCfgDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCommPortCfgDlg(CAppIni& settings, QWidget* parent = nullptr);

    // Reads every control into the settings and writes the settings file. An other-ports entry
    // the file cannot hold is named in a message, and nothing is stored.
    void Save();

private:
    QLineEdit* NumberBox(const char* objectName, int value);

    CAppIni& m_settings;
    QLineEdit* m_scanBegin = nullptr;
    QLineEdit* m_scanEnd = nullptr;
    QComboBox* m_canBitrate = nullptr;
    QComboBox* m_serialBaudrate = nullptr;
    QLineEdit* m_timeout = nullptr;
    QPlainTextEdit* m_otherPorts = nullptr;
};

} // namespace kestrova::gui
