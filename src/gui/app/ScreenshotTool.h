// `kestrova --screenshots DIR`: pictures of every page and window, for reviews and the README.
#pragma once

#include <QString>

namespace kestrova::gui {

class CKestrovaDlg;

// Shows the main window, lets the pages poll for a moment, and writes DIR/NN-name.png for every
// tab, the plot window and every dialog that opens without input. 0 on success.
int RunScreenshots(CKestrovaDlg& mainWindow, const QString& directory);

} // namespace kestrova::gui
