// `kestrova --screenshots DIR`: pictures of every page and window, for reviews and the README.
#pragma once

#include <QString>

namespace kestrova::gui {

class CKestrovaDlg;

struct ScreenshotOptions {
    // Power motor 1 and run a ramp script on the first controller found, put back at the end.
    // Without it the pictures only read: no object is written and no script touched.
    bool demoMotion = false;
};

// Shows the main window, lets the pages poll for a moment, and writes DIR/NN-name.png for every
// tab, the plot window and every dialog that opens without input. 0 on success.
int RunScreenshots(CKestrovaDlg& mainWindow, const QString& directory,
                   const ScreenshotOptions& options = {});

} // namespace kestrova::gui
