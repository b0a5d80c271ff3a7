#pragma once

#include "app/Page.h"

namespace kestrova::gui {

class CScriptEditorTab : public CPage {
    Q_OBJECT
public:
    explicit CScriptEditorTab(CKestrovaDlg& mainWindow, QWidget* parent = nullptr);

    // A controller became current: "Download" and "Script Run/Stop" can be used.
    void EnableControllerButtons();
};

} // namespace kestrova::gui
