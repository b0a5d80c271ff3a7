// The real-time plot window: a modeless top-level window owned by the main window.
#pragma once

#include <QDialog>

namespace kestrova::gui {

class CKestrovaDlg;

class CRealTimePlotDlg : public QDialog {
    Q_OBJECT
public:
    explicit CRealTimePlotDlg(CKestrovaDlg& mainWindow, QWidget* parent = nullptr);

private:
    CKestrovaDlg& m_mainWindow;
};

} // namespace kestrova::gui
