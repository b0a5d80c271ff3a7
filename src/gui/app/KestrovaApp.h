// The application object: prepares the process and runs the main window.
#pragma once

#include <QString>

namespace kestrova::gui {

struct StartOptions {
    QString screenshotDirectory; // non-empty: write pictures of every window there and exit
};

class CKestrovaApp {
public:
    // Parses the program's own options; false with a message on a usage error.
    static bool ParseOptions(const QStringList& arguments, StartOptions& options, QString& error);
    int Run(const StartOptions& options);
};

} // namespace kestrova::gui
