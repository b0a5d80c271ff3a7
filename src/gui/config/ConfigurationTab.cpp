#include "config/ConfigurationTab.h"

namespace kestrova::gui {

CConfigurationTab::CConfigurationTab(CKestrovaDlg& mainWindow, QWidget* parent)
    : CPage(mainWindow, parent) {}

void CConfigurationTab::OnControllerChanged() {}

} // namespace kestrova::gui
