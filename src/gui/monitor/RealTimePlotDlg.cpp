#include "monitor/RealTimePlotDlg.h"

namespace kestrova::gui {

CRealTimePlotDlg::CRealTimePlotDlg(CKestrovaDlg& mainWindow, QWidget* parent)
    : QDialog(parent), m_mainWindow(mainWindow) {
    setWindowTitle(QStringLiteral("Real-time Plot"));
}

} // namespace kestrova::gui
