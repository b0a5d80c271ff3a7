#include "ui/pages/MotorControllerListTab.h"

namespace kestrova::gui {

CMotorControllerListTab::CMotorControllerListTab(CKestrovaDlg& mainWindow, QWidget* parent)
    : CPage(mainWindow, parent) {}

void CMotorControllerListTab::UpdateButtons() {}
void CMotorControllerListTab::ClearRows() {}

} // namespace kestrova::gui
