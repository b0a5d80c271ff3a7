#include "ui/pages/MotorControlTab.h"

namespace kestrova::gui {

CMotorControlTab::CMotorControlTab(CKestrovaDlg& mainWindow, QWidget* parent)
    : CPage(mainWindow, parent) {}

void CMotorControlTab::ReloadFromController() {}
void CMotorControlTab::UpdateControlStates() {}

} // namespace kestrova::gui
