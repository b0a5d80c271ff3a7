#include "ui/pages/ScriptEditorTab.h"

namespace kestrova::gui {

CScriptEditorTab::CScriptEditorTab(CKestrovaDlg& mainWindow, QWidget* parent)
    : CPage(mainWindow, parent) {}

void CScriptEditorTab::EnableControllerButtons() {}

} // namespace kestrova::gui
