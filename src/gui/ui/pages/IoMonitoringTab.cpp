#include "ui/pages/IoMonitoringTab.h"

namespace kestrova::gui {

CIoMonitoringTab::CIoMonitoringTab(CKestrovaDlg& mainWindow, QWidget* parent)
    : CPage(mainWindow, parent) {}

void CIoMonitoringTab::LoadChannelCounts() {}
void CIoMonitoringTab::LoadChannelFunctions() {}

} // namespace kestrova::gui
