#pragma once

#include "app/Page.h"

namespace kestrova::gui {

class CMotorControlTab : public CPage {
    Q_OBJECT
public:
    explicit CMotorControlTab(CKestrovaDlg& mainWindow, QWidget* parent = nullptr);

    void ReloadFromController();
    void UpdateControlStates();
};

} // namespace kestrova::gui
