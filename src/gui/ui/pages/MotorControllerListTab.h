#pragma once

#include "app/Page.h"

namespace kestrova::gui {

class CMotorControllerListTab : public CPage {
    Q_OBJECT
public:
    explicit CMotorControllerListTab(CKestrovaDlg& mainWindow, QWidget* parent = nullptr);

    void UpdateButtons();
    void ClearRows();
};

} // namespace kestrova::gui
