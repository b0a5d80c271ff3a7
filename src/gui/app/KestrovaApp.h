// The application object: prepares the process and runs the main window.
#pragma once

#include <QString>

namespace kestrova::gui {

struct StartOptions {
    QString screenshotDirectory; // non-empty: write pictures of every window there and exit
    bool demoMotion = false;     // the pictures may power and drive motor 1 (demo simulator only)
};

class CKestrovaApp {
public:
    // Parses the program's own options; false with a message on a usage error.
    static bool ParseOptions(const QStringList& arguments, StartOptions& options, QString& error);
    // Prepares the process, runs the main window until it closes, and ends in order.
    int Run(const StartOptions& options);

private:
    static void EnterProgramHome();
};

} // namespace kestrova::gui
