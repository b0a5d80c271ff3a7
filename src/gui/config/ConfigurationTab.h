#pragma once

#include "app/Page.h"

namespace kestrova::gui {

class CConfigurationTab : public CPage {
    Q_OBJECT
public:
    explicit CConfigurationTab(CKestrovaDlg& mainWindow, QWidget* parent = nullptr);

    void OnControllerChanged();
};

} // namespace kestrova::gui
