#include "app/KestrovaApp.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "usage: kestrova [--screenshots DIR [--demo-motion]]\n"
    "  --screenshots DIR  scan the ports named in the settings (scanPorts), write a picture of\n"
    "                     every page and window to DIR/NN-name.png and exit; only reads from\n"
    "                     the controllers it finds\n"
    "  --demo-motion      with --screenshots: power motor 1 of the first controller, download\n"
    "                     and run a script that ramps it between -1000 and +1000 RPM, and put\n"
    "                     it back at the end (the script stays in the controller). For a\n"
    "                     virtual controller only: it moves a motor without asking\n"
    "Settings: Kestrova.ini beside the program, in ~/.config/kestrova, or in $KESTROVA_HOME.\n";

// Before the window system is reached, so the usage shows even without a display.
bool AsksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (AsksForHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrova"));
    // Lets a Wayland desktop match the window to a kestrova.desktop entry.
    QApplication::setDesktopFileName(QStringLiteral("kestrova"));
    kestrova::gui::StartOptions options;
    QString error;
    if (!kestrova::gui::CKestrovaApp::ParseOptions(QApplication::arguments(), options, error)) {
        std::fprintf(stderr, "kestrova: %s\n%s", qPrintable(error), kUsage);
        return 2;
    }
    kestrova::gui::CKestrovaApp app;
    return app.Run(options);
}
