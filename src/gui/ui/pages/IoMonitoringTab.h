#pragma once

#include "app/Page.h"

namespace kestrova::gui {

class CIoMonitoringTab : public CPage {
    Q_OBJECT
public:
    explicit CIoMonitoringTab(CKestrovaDlg& mainWindow, QWidget* parent = nullptr);

    void LoadChannelCounts();
    void LoadChannelFunctions();
};

} // namespace kestrova::gui
